#pragma once
// Whole-file reads and crash-safe whole-file replacement.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <time.h>

namespace lirabo {

// The settings file is input Lirabo did not make itself: anything larger than
// this is not read, and never replaced by a save.
inline constexpr std::size_t kMaxSettingsFileSize = std::size_t{64} << 20;

enum class ReadResult {
    Ok,
    Missing,    // it does not exist (or a parent folder does not)
    Failed,     // it could not be opened or read; errno in *error
    NotRegular, // a folder, FIFO, device or socket: nothing is read from it
    TooLarge,   // it holds more than the limit: it is not read whole
};

// What tells one state of a file from another without reading it: which file
// it is, its size and its times (to the nanosecond). Every save makes a new
// file, so another save in between always changes the stamp.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    bool operator==(const FileStamp& other) const;
};

// The stamp of what `path` finally names now; a missing file gives exists = false.
FileStamp StampOf(const std::string& path);

// Reads the whole of a regular file of at most `limit` bytes. The file is
// opened without blocking, so a FIFO or a device in its place is found out at
// once and never read from; a symlink is followed. `stamp`, when given, gets
// the stamp of the file read (exists = false when it is missing).
ReadResult ReadWholeFile(const std::string& path, std::string& bytes, int* error = nullptr,
                         std::size_t limit = kMaxSettingsFileSize, FileStamp* stamp = nullptr);

// The file a path finally names: symlinks are followed, relative ones from
// the folder of the link, until a name that is not a link (or does not exist).
// A chain of more than 40 links is left at the 40th.
std::string FinalTarget(const std::string& path);

// Replaces the file at `path` with `bytes` so that, whatever happens, the path
// holds either the old content or the new, never a mix: the bytes go to a
// temporary file in the same folder, are flushed to disk, and the temporary
// file is renamed over the old one. Missing parent folders are made (mode 0700).
// The file is created readable and writable by its owner only. When `path` is
// a symlink, the file it finally names is replaced (the temporary file goes
// beside that one), so the link stays; its folder must then exist. A hard
// link is not kept: the path gets a new file of its own. What the path leads
// to when it is not a regular file (a device, FIFO, socket or folder) is
// never replaced, and nothing is made beside it. Returns false,
// with errno in *error, and leaves the old file untouched, when any step fails.
bool ReplaceFileAtomically(const std::string& path, const std::string& bytes, int* error = nullptr);

enum class ReplaceResult { Replaced, Changed, Failed };

// A file's new content as pieces: it hands them in order to `write`, and
// returns false as soon as `write` does (a piece could not be written).
using FileContent = std::function<bool(const std::function<bool(std::string_view)>& write)>;

// ReplaceFileAtomically, but only while the file still has the stamp
// `expected` just before the rename: when another writer replaced or changed
// it since, nothing is replaced and the result is Changed.
ReplaceResult ReplaceFileIfUnchanged(const std::string& path, const std::string& bytes,
                                     const FileStamp& expected, int* error = nullptr);
// The same with the content in pieces, written out as they come, never made whole.
ReplaceResult ReplaceFileIfUnchanged(const std::string& path, const FileContent& content,
                                     const FileStamp& expected, int* error = nullptr);

// The folder a path names a file in: "." for a bare name, "/" for one at the root.
std::string ParentOf(const std::string& path);

// True when the folder exists (a link to one counts); false, with errno set, otherwise.
bool IsFolder(const std::string& folder);

// True when the folder exists, belongs to the user the process runs as, and
// no one else may write into it (its group and others have no write bit).
bool IsPrivateFolder(const std::string& folder);

// Makes the folder and its missing parents (mode 0700). False, with errno set,
// when a part of it is not a folder or cannot be made.
bool MakeFolders(const std::string& folder);

// When waits for a lock must end, whatever their own length: shared by the
// threads that wait and the one that may bring it forward (the process is
// ending). Never, until brought forward.
class LockWaitEnd {
public:
    using Clock = std::chrono::steady_clock;
    // The waits end by `when` at the latest; an earlier end stays.
    void EndBy(Clock::time_point when);
    [[nodiscard]] Clock::time_point When() const;

private:
    std::atomic<Clock::rep> when_{Clock::time_point::max().time_since_epoch().count()};
};

// An advisory lock (flock) on a lock file, held while the object lives. Taking
// it waits at most `wait`, and never past `end` when one is given; when another
// holder keeps it longer (or the lock file cannot be made, or something else
// than a regular file has its name, or the name is empty) the object holds
// nothing and the caller goes on without it. A lock dies with the process that
// held it.
class FileLock {
public:
    FileLock(const std::string& lockPath, std::chrono::milliseconds wait,
             const LockWaitEnd* end = nullptr);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    [[nodiscard]] bool Held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

} // namespace lirabo
