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

void SettingsFile::Write(const std::string& section,
                         const std::vector<std::pair<std::string, std::string>>& values) const {
    // Keep what else the file holds; but if it exists and cannot be read, writing
    // would throw that content away, so refuse instead.
    std::string bytes;
    if (ReadWholeFile(path_, bytes) == ReadResult::Failed)
        throw EIniFileException(fileName_);
    IniFile ini = IniFile::Parse(bytes);
    for (const auto& [key, value] : values) {
        if (!ini.Write(section, key, value))
            throw EIniFileException(fileName_);
    }
    if (!ReplaceFileAtomically(path_, ini.Serialize()))
        throw EIniFileException(fileName_);
}

} // namespace lirabo
