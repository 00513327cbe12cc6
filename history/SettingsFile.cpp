#include "history/SettingsFile.h"

#include "base/Exceptions.h"
#include "history/FileIO.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lirabo {

std::string DefaultSettingsPath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') {
            const passwd* pw = getpwuid(getuid());
            home = pw != nullptr ? pw->pw_dir : nullptr;
        }
        // No home: no folder of the user's own to fall back on (a shared one
        // such as /tmp can be made or linked first by anyone).
        if (home == nullptr || home[0] != '/')
            return {};
        base = std::string(home) + "/.config";
    }
    const std::string folder = base + "/lirabo";
    if (IsFolder(folder) && !IsPrivateFolder(folder))
        return {};
    return folder + "/tini.ini";
}

IniFile SettingsFile::Read() const {
    std::string bytes;
    if (ReadWholeFile(path_, bytes) != ReadResult::Ok)
        return {};
    return IniFile::ParseKeeping(std::move(bytes));
}

namespace {

// How often a save is made again when another writer keeps coming between its
// read and its rename.
constexpr int kSaveRounds = 20;
// The second lock is only ever held for the time of one save: it is waited
// for at least as long as a slow save may take.
constexpr std::chrono::milliseconds kFallbackWait(2000);

// ".<name>.lock" beside the file `path` names.
std::string LockBeside(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return (ParentOf(path) == "/" ? "" : ParentOf(path)) + "/." + name + ".lock";
}

} // namespace

std::string SettingsFile::LockPath() const {
    const std::string target = FinalTarget(path_);
    struct stat st {};
    if (lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return {}; // never saved into: nothing to lock, and nothing made beside it
    if (target == path_)
        return LockBeside(path_);
    // A link leads elsewhere: the lock goes there only into a folder of the
    // user's own, never beside a file in /dev or another user's folder.
    const bool own =
        stat(ParentOf(target).c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
    return LockBeside(own ? target : path_);
}

void SettingsFile::Write(const std::string& section, const Values& values) const {
    Update(section, [&](const IniFile&) { return values; });
}

void SettingsFile::Update(const std::string& section,
                          const std::function<Values(const IniFile& now)>& change) const {
    // Without the lock (another holder kept it too long, a stopped process
    // say) another save may come between this one's read and its rename: the
    // file is compared with what was read just before the rename, and when it
    // changed the save is made again from what it holds now, so that nothing
    // another reader wrote is lost. The savers that go without the lock take
    // a second one among themselves, which closes the short time between
    // that comparison and the rename unless it is stuck too.
    // The settings folder is made private, and a folder another user owns or
    // may write into is never written into.
    const std::string folder = ParentOf(path_);
    if (!MakeFolders(folder) || !IsPrivateFolder(folder))
        throw EIniFileException(fileName_);
    const std::string lockPath = LockPath();
    const FileLock lock(lockPath, lockWait_, lockWaitEnd_.get());
    std::optional<FileLock> fallback;
    if (!lock.Held() && !lockPath.empty())
        fallback.emplace(lockPath + "-fallback", std::max(lockWait_, kFallbackWait),
                         lockWaitEnd_.get());
    for (int round = 0; round < kSaveRounds; ++round) {
        // Keep what else the file holds; but if it exists and cannot be read,
        // writing would throw that content away, so refuse instead.
        std::string bytes;
        FileStamp read;
        switch (ReadWholeFile(path_, bytes, nullptr, kMaxSettingsFileSize, &read)) {
        case ReadResult::Ok:
        case ReadResult::Missing:
            break;
        case ReadResult::TooLarge:
            throw EIniFileException(
                fileName_, "The file is larger than " + std::to_string(kMaxSettingsFileSize >> 20) +
                               " MB, the most Lirabo reads, and is kept as it is");
        case ReadResult::Failed:
        case ReadResult::NotRegular:
            throw EIniFileException(fileName_);
        }
        IniFile ini = IniFile::ParseKeeping(std::move(bytes));
        // The values are written out from where they are, not copied into
        // the file's text: they live until this round ends.
        const Values values = change(ini);
        for (const auto& [key, value] : values) {
            if (!ini.WriteView(section, key, value))
                throw EIniFileException(fileName_);
        }
        const auto content = [&ini](const std::function<bool(std::string_view)>& write) {
            return ini.SerializeTo(write);
        };
        switch (ReplaceFileIfUnchanged(path_, content, read)) {
        case ReplaceResult::Replaced:
            return;
        case ReplaceResult::Changed:
            continue;
        case ReplaceResult::Failed:
            throw EIniFileException(fileName_);
        }
    }
    // Others kept writing all along: this save waits for the next one.
    throw EIniFileException(fileName_);
}

} // namespace lirabo
