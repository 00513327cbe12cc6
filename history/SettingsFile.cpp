#include "history/SettingsFile.h"

#include "base/Exceptions.h"
#include "history/FileIO.h"

#include <cstdlib>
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
        if (home == nullptr || home[0] == '\0') {
            const passwd* pw = getpwuid(getuid());
            home = pw != nullptr ? pw->pw_dir : "/tmp";
        }
        base = std::string(home) + "/.config";
    }
    return base + "/lirabo/tini.ini";
}

IniFile SettingsFile::Read() const {
    std::string bytes;
    if (ReadWholeFile(path_, bytes) != ReadResult::Ok)
        return {};
    return IniFile::Parse(bytes);
}

namespace {

// ".<name>.lock" beside the file `path` names.
std::string LockBeside(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "/." + name + ".lock";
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
    const std::size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
    const bool own = stat(folder.empty() ? "/" : folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
                     st.st_uid == geteuid();
    return LockBeside(own ? target : path_);
}

void SettingsFile::Write(const std::string& section, const Values& values) const {
    Update(section, [&](const IniFile&) { return values; });
}

void SettingsFile::Update(const std::string& section,
                          const std::function<Values(const IniFile& now)>& change) const {
    const FileLock lock(LockPath(), lockWait_);
    // Keep what else the file holds; but if it exists and cannot be read,
    // writing would throw that content away, so refuse instead.
    std::string bytes;
    switch (ReadWholeFile(path_, bytes)) {
    case ReadResult::Ok:
    case ReadResult::Missing:
        break;
    case ReadResult::TooLarge:
        throw EIniFileException(fileName_, "The file is larger than " +
                                               std::to_string(kMaxSettingsFileSize >> 20) +
                                               " MB, the most Lirabo reads, and is kept as it is");
    case ReadResult::Failed:
    case ReadResult::NotRegular:
        throw EIniFileException(fileName_);
    }
    IniFile ini = IniFile::Parse(bytes);
    bytes = {};
    for (const auto& [key, value] : change(ini)) {
        if (!ini.Write(section, key, value))
            throw EIniFileException(fileName_);
    }
    if (!ReplaceFileAtomically(path_, ini.Serialize()))
        throw EIniFileException(fileName_);
}

} // namespace lirabo
