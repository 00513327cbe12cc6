/*
 * Reads whole files and stamps them, makes folders, takes advisory locks, and replaces files
 * through a temporary file renamed over the target. A replacement runs through ReplaceFile: it
 * follows links with FinalTarget, refuses a target that is not a regular file, makes or checks the
 * folder, writes the content through BufferedWriter into a mkstemp file, syncs and closes it,
 * compares the stamp when one is expected, renames, syncs the folder and then removes stale
 * temporaries. ReadWholeFile and StampOf both build stamps with StampFrom, so a stamp taken at
 * read time can be compared with StampOf just before a later rename.
 */
#include "history/FileIO.h"

#include "base/ReadToEnd.h"
#include "history/LargeBuffers.h"

#include <cctype>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace lirabo {
namespace {

// Temporary files are named "<name>.saving-XXXXXX", a name no one else uses, so
// that removing stale ones never touches a file of the user's.
constexpr std::string_view kTemporaryInfix = ".saving-";

} // namespace

// Examples: "a/b/c" gives "a/b", "notes.ini" gives "." and "/x" gives "/".
std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

bool IsFolder(const std::string& folder) {
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0)
        return false;
    // The comma expression sets errno to ENOTDIR before yielding false, so a caller sees a reason
    // for a non-folder too; a failed stat has already set errno itself.
    return S_ISDIR(st.st_mode) || (errno = ENOTDIR, false);
}

bool IsPrivateFolder(const std::string& folder) {
    struct stat st {};
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Walks up until an existing part is found, then makes each missing folder on the way back down:
// for "a/b" with neither present, the call for "a" stats ".", makes "a", and then "a/b" is made.
bool MakeFolders(const std::string& folder) {
    struct stat st {};
    if (stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) || (errno = ENOTDIR, false);
    // Any stat failure other than a missing name, such as EACCES, stops here with that errno.
    if (errno != ENOENT)
        return false;
    const std::string parent = ParentOf(folder);
    // The check stops the recursion at names that are their own parent, such as "/".
    if (parent != folder && !MakeFolders(parent))
        return false;
    // A name that appeared meanwhile (EEXIST) counts as made.
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

namespace {

// A short write only advances the view and the rest is written again; EINTR retries; any other
// error returns false with errno left for the caller.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Writes pieces through a buffer, so that many short ones cost few writes
// and long ones go out straight from where they are.
class BufferedWriter {
public:
    explicit BufferedWriter(int fd) : fd_(fd) { buffer_.reserve(kBufferBytes); }
    // With 60 KiB buffered, a 10 KiB piece first flushes the buffer and is then buffered itself; a
    // 100 KiB piece flushes the buffer and is written straight from the caller's memory.
    bool Put(std::string_view piece) {
        if (buffer_.size() + piece.size() > kBufferBytes) {
            if (!Flush())
                return false;
            if (piece.size() >= kBufferBytes)
                return WriteAll(fd_, piece);
        }
        buffer_ += piece;
        return true;
    }
    // The buffer is emptied even when the write fails.
    bool Flush() {
        const bool ok = WriteAll(fd_, buffer_);
        buffer_.clear();
        return ok;
    }

private:
    static constexpr std::size_t kBufferBytes = 64 * 1024;
    int fd_;
    std::string buffer_;
};

// A save killed between making its temporary file and renaming it leaves
// "<name>.saving-XXXXXX" behind. Once such a file is a minute old no save can still be
// writing it, so the next successful save removes it.
void RemoveStaleTemporaries(const std::string& folder, const std::string& path) {
    // For "/d/notes.ini" the base is "notes.ini.saving-"; with no slash, npos + 1 wraps to 0 and
    // the whole path is the name.
    const std::string base = path.substr(path.find_last_of('/') + 1) + std::string(kTemporaryInfix);
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        // Six is the length of the "XXXXXX" that mkstemp replaces; only names of exactly that
        // shape are considered.
        if (name.size() != base.size() + 6 || name.substr(0, base.size()) != base)
            continue;
        bool pattern = true;
        for (char c : name.substr(base.size()))
            pattern = pattern && std::isalnum(static_cast<unsigned char>(c)) != 0;
        const std::string full = folder + "/" + std::string(name);
        struct stat st {};
        // lstat and S_ISREG keep a link or anything else with a matching name from being removed;
        // only regular files modified at least 60 seconds ago are unlinked.
        if (pattern && lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            now - st.st_mtime >= 60)
            unlink(full.c_str());
    }
    closedir(dir);
}

} // namespace

// Two stamps of missing files are equal whatever their other fields hold; two present ones must
// agree in device, inode, size and both times to the nanosecond.
bool FileStamp::operator==(const FileStamp& other) const {
    auto same = [](const timespec& a, const timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    if (exists != other.exists)
        return false;
    return !exists || (device == other.device && inode == other.inode && size == other.size &&
                       same(modified, other.modified) && same(changed, other.changed));
}

namespace {

FileStamp StampFrom(const struct stat& st) {
    FileStamp stamp;
    stamp.exists = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modified = st.st_mtim;
    stamp.changed = st.st_ctim;
    return stamp;
}

} // namespace

// stat follows links, and every failure, not only a missing name, gives exists = false.
FileStamp StampOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? StampFrom(st) : FileStamp{};
}

ReadResult ReadWholeFile(const std::string& path, std::string& bytes, int* error, std::size_t limit,
                         FileStamp* stamp) {
    bytes.clear();
    // The stamp is reset first, so a failure before fstat leaves it with exists = false; after
    // fstat it keeps the stamp even when the read then fails.
    if (stamp != nullptr)
        *stamp = {};
    auto failed = [&](int code, ReadResult result) {
        if (error != nullptr)
            *error = code;
        bytes.clear();
        return result;
    };
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer forever.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int code = errno;
        return failed(code,
                      code == ENOENT || code == ENOTDIR ? ReadResult::Missing : ReadResult::Failed);
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        const int code = errno;
        close(fd);
        return failed(code, ReadResult::Failed);
    }
    if (stamp != nullptr)
        *stamp = StampFrom(st);
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return failed(S_ISDIR(st.st_mode) ? EISDIR : ENODEV, ReadResult::NotRegular);
    }
    // The size is checked before any memory is taken, so a huge file costs nothing.
    if (st.st_size < 0 || static_cast<std::size_t>(st.st_size) > limit) {
        close(fd);
        return failed(EFBIG, ReadResult::TooLarge);
    }
    // One buffer of the file's size; the read still stops at the limit should
    // the file grow meanwhile.
    ReserveLarge(bytes, static_cast<std::size_t>(st.st_size));
    bytes.resize(static_cast<std::size_t>(st.st_size));
    const ReadEnd end = ReadToEnd(fd, bytes, limit);
    // errno is taken before close, which could change it.
    const int code = errno;
    close(fd);
    if (end == ReadEnd::TooLarge)
        return failed(EFBIG, ReadResult::TooLarge);
    if (end != ReadEnd::Done)
        return failed(code, ReadResult::Failed);
    return ReadResult::Ok;
}

// The lstat size of a link is the length of its target; when it is 0 a 255-byte guess is used. The
// buffer is one byte longer, so a readlink that fills it means the target was cut short and the
// walk stops at the current name. A relative target joins the link's folder: "/h/conf/s.ini"
// pointing to "../d/s.ini" continues at "/h/conf/../d/s.ini".
std::string FinalTarget(const std::string& path) {
    std::string current = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = readlink(current.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size())
            return current;
        target.resize(static_cast<std::size_t>(n));
        current = target.front() == '/' ? target : ParentOf(current) + "/" + target;
    }
    return current;
}

namespace {

ReplaceResult ReplaceFile(const std::string& linkOrPath, const FileContent& content,
                          const FileStamp* expected, int* error) {
    const std::string path = FinalTarget(linkOrPath);
    auto fail = [&](int code) {
        if (error != nullptr)
            *error = code;
        return ReplaceResult::Failed;
    };
    // Only a regular file is ever replaced: a device, FIFO, socket or folder
    // the path leads to stays as it is, and nothing is made beside it.
    struct stat st {};
    // A missing target passes, since lstat fails, and is then created by the rename.
    if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return fail(S_ISDIR(st.st_mode) ? EISDIR : ENODEV);
    // The folders are made on the path's own side only, never through a link.
    const std::string folder = ParentOf(path);
    // Reached through a link, the folder is only checked and never made; errno comes from IsFolder
    // or MakeFolders.
    if (path == linkOrPath ? !MakeFolders(folder) : !IsFolder(folder))
        return fail(errno);

    std::string tmp = path + std::string(kTemporaryInfix) + "XXXXXX";
    // mkstemp fills in the six X's, creates the file exclusively and returns it open. The
    // temporary file sits in the target's own folder, so the rename never has to cross file
    // systems.
    const int fd = mkstemp(tmp.data());
    if (fd < 0)
        return fail(errno);
    auto discard = [&](int code) {
        close(fd);
        unlink(tmp.c_str());
        return fail(code);
    };
    if (fchmod(fd, S_IRUSR | S_IWUSR) != 0)
        return discard(errno);
    BufferedWriter writer(fd);
    // A failed Put makes content return false, and errno then holds the failed write's error.
    if (!content([&](std::string_view piece) { return writer.Put(piece); }) || !writer.Flush())
        return discard(errno);
    // The data reaches the disk before the rename, so after a crash the name never leads to a file
    // whose content was lost.
    if (fsync(fd) != 0)
        return discard(errno);
    // close can report a delayed write error; the descriptor is gone either way, so only the
    // temporary name is removed here rather than calling discard.
    if (close(fd) != 0) {
        const int code = errno;
        unlink(tmp.c_str());
        return fail(code);
    }
    // When the file no longer has the expected stamp, the new content is dropped and error is left
    // untouched.
    if (expected != nullptr && !(StampOf(path) == *expected)) {
        unlink(tmp.c_str());
        return ReplaceResult::Changed;
    }
    // rename swaps the name over in one step; other hard links keep the old file.
    if (rename(tmp.c_str(), path.c_str()) != 0) {
        const int code = errno;
        unlink(tmp.c_str());
        return fail(code);
    }
    // Make the rename itself durable.
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    RemoveStaleTemporaries(folder, path);
    return ReplaceResult::Replaced;
}

// The lambda captures bytes by reference, so the FileContent must not outlive them; the wrappers
// use it only within their own call.
FileContent Whole(const std::string& bytes) {
    return [&bytes](const std::function<bool(std::string_view)>& write) { return write(bytes); };
}

} // namespace

bool ReplaceFileAtomically(const std::string& path, const std::string& bytes, int* error) {
    // Without an expected stamp, ReplaceFile never returns Changed, so Replaced is the only
    // success.
    return ReplaceFile(path, Whole(bytes), nullptr, error) == ReplaceResult::Replaced;
}

ReplaceResult ReplaceFileIfUnchanged(const std::string& path, const std::string& bytes,
                                     const FileStamp& expected, int* error) {
    return ReplaceFile(path, Whole(bytes), &expected, error);
}

ReplaceResult ReplaceFileIfUnchanged(const std::string& path, const FileContent& content,
                                     const FileStamp& expected, int* error) {
    return ReplaceFile(path, content, &expected, error);
}

// The loop only ever lowers the stored end: compare_exchange_weak reloads now when it fails, and
// the loop stops once wanted is not earlier. From the initial maximum, EndBy(t) stores t; a later
// EndBy(t + 5 s) leaves t.
void LockWaitEnd::EndBy(Clock::time_point when) {
    const Clock::rep wanted = when.time_since_epoch().count();
    Clock::rep now = when_.load();
    while (wanted < now && !when_.compare_exchange_weak(now, wanted)) {
    }
}

LockWaitEnd::Clock::time_point LockWaitEnd::When() const {
    return Clock::time_point(Clock::duration(when_.load()));
}

// The lock file is opened read-only, which is enough for flock.
FileLock::FileLock(const std::string& lockPath, std::chrono::milliseconds wait,
                   const LockWaitEnd* end) {
    if (lockPath.empty() || !MakeFolders(ParentOf(lockPath)))
        return;
    // Whatever stands at the lock's name other than a regular file (a link, a
    // FIFO, a device) is never opened: there is then no lock.
    struct stat st {};
    if (lstat(lockPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return;
    // O_NOFOLLOW makes open fail on a link that appeared after the lstat, and O_NONBLOCK keeps a
    // FIFO at the name from blocking the open; the fstat then rejects any file that is not
    // regular.
    fd_ = open(lockPath.c_str(),
               O_RDONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd_ < 0)
        return;
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd_);
        fd_ = -1;
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            held_ = true;
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        // Any error other than a held lock or an interruption ends the wait at once. A zero wait
        // makes exactly one try; otherwise tries repeat every 10 ms until the wait or the shared
        // end passes.
        if ((errno != EWOULDBLOCK && errno != EINTR) || now >= deadline ||
            (end != nullptr && now >= end->When()))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The descriptor is closed whether or not the lock was taken.
FileLock::~FileLock() {
    if (fd_ >= 0)
        close(fd_); // releases the lock
}

} // namespace lirabo
