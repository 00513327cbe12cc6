#pragma once
// The settings object: one INI file, read whole at each load and replaced
// whole, atomically, at each save, so the keys of one save land together.

#include "history/IniFile.h"

#include <string>
#include <utility>
#include <vector>

namespace lirabo {

// Where the reader keeps "tini.ini": $XDG_CONFIG_HOME/lirabo/tini.ini, or
// ~/.config/lirabo/tini.ini when XDG_CONFIG_HOME is unset or not absolute.
std::string DefaultSettingsPath();

class SettingsFile {
public:
    // `fileName` is the name messages use ("tini.ini"); `path` is where it lives.
    SettingsFile(std::string fileName, std::string path)
        : fileName_(std::move(fileName)), path_(std::move(path)) {}

    [[nodiscard]] const std::string& FileName() const { return fileName_; }
    [[nodiscard]] const std::string& Path() const { return path_; }

    // The file as it is now. Never fails: a missing or unreadable file reads as empty.
    [[nodiscard]] IniFile Read() const;

    // Writes the given keys of one section together, keeping the rest of the file.
    // Throws EIniFileException ("Unable to write to <FileName()>") when the file
    // cannot be written, or a value holds a line break; the file is then unchanged.
    void Write(const std::string& section,
               const std::vector<std::pair<std::string, std::string>>& values) const;

private:
    std::string fileName_;
    std::string path_;
};

} // namespace lirabo
