#include "history/SettingsFile.h"

#include "base/Exceptions.h"
#include "history/FileIO.h"

#include <cstdlib>
#include <pwd.h>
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

std::string SettingsFile::LockPath() const {
    const std::string target = FinalTarget(path_);
    const std::size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    return folder + "/." + name + ".lock";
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
