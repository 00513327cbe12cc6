#pragma once
// The settings object: one INI file, read whole at each load and replaced
// whole, atomically, at each save, so the keys of one save land together.
//
// The file is input like any other: only a regular file of at most
// kMaxSettingsFileSize bytes is read. A save holds an advisory lock on
// ".<name>.lock" beside the file (see LockPath), so that saves of several
// readers on one file come one after the other.

#include "history/IniFile.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lirabo {

class LockWaitEnd;

// Where the reader keeps "tini.ini": $XDG_CONFIG_HOME/lirabo/tini.ini, or
// ~/.config/lirabo/tini.ini when XDG_CONFIG_HOME is unset or not absolute (the
// home from HOME, else from the user's passwd entry). Empty when there is no
// home, or when the "lirabo" folder exists and is not the user's own or others
// may write into it: the history is then not stored.
std::string DefaultSettingsPath();

class SettingsFile {
public:
    // `fileName` is the name messages use ("tini.ini"); `path` is where it lives.
    SettingsFile(std::string fileName, std::string path)
        : fileName_(std::move(fileName)), path_(std::move(path)) {}

    [[nodiscard]] const std::string& FileName() const { return fileName_; }
    [[nodiscard]] const std::string& Path() const { return path_; }

    // Keys and values to write, as views: what they show must live until
    // Write or Update returns.
    using Values = std::vector<std::pair<std::string_view, std::string_view>>;

    // The file as it is now. Never fails: a missing or unreadable file, or one
    // that is not a regular file or is over the size limit, reads as empty.
    [[nodiscard]] IniFile Read() const;

    // Writes the given keys of one section together, keeping the rest of the file.
    // Throws EIniFileException ("Unable to write to <FileName()>") when the file
    // cannot be written, its folder is not the user's own or others may write
    // into it, or a value holds a line break; the file is then unchanged.
    void Write(const std::string& section, const Values& values) const;

    // One save as a step of several readers: under the lock, reads the file,
    // asks `change` which keys of `section` to write given what it holds now, and
    // writes them as Write does. When the file changed between the read and the
    // rename (another writer without the lock), nothing is replaced and it all
    // happens again: `change` may be asked more than once, each time for what
    // the file then holds. A file that cannot be read, is not a regular file
    // or is over the size limit is never replaced: the write error is raised
    // (naming the limit for the last) and `change` is not asked.
    void Update(const std::string& section,
                const std::function<Values(const IniFile& now)>& change) const;

    // How long a save waits for the lock before it saves without it.
    void SetLockWait(std::chrono::milliseconds wait) { lockWait_ = wait; }
    // An end shared with another thread, which may cut the waits of this
    // object and its copies short (see LockWaitEnd); none by default.
    void SetLockWaitEnd(std::shared_ptr<const LockWaitEnd> end) { lockWaitEnd_ = std::move(end); }
    // The lock file for this settings file: ".<name>.lock" beside the file the
    // path finally names when that file's folder is the user's own, else
    // beside the link. Empty when what the path finally names exists and is
    // not a regular file: that is never saved into, so no lock is taken and
    // nothing is made beside it.
    [[nodiscard]] std::string LockPath() const;

private:
    std::string fileName_;
    std::string path_;
    std::chrono::milliseconds lockWait_{2000};
    std::shared_ptr<const LockWaitEnd> lockWaitEnd_;
};

} // namespace lirabo
