#include "document/ByteSource.h"

#include "base/Exceptions.h"
#include "document/DocumentFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace lirabo {
namespace {

// Of the bytes at open, this much at the start and at the end is kept, to tell a
// file that only grew from one rewritten.
constexpr qint64 kKeptBytes = 4096;

ByteSource::Stamp StampOf(const struct stat& st) {
    return {static_cast<qint64>(st.st_size),
            static_cast<qint64>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
            static_cast<quint64>(st.st_ino), static_cast<quint64>(st.st_dev)};
}

bool InRange(qint64 offset, qint64 length, qint64 size) {
    return offset >= 0 && length >= 0 && offset <= size && length <= size - offset;
}

bool ReadFully(int fd, qint64 offset, qint64 length, char* out) {
    while (length > 0) {
        const ssize_t n = pread(fd, out, static_cast<std::size_t>(length), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) // an error, or the end of a file that shrank
            return false;
        out += n;
        offset += n;
        length -= n;
    }
    return true;
}

class FileSource final : public ByteSource {
public:
    // Takes `fd`.
    FileSource(int fd, const Stamp& stamp) : ByteSource(stamp), fd_(fd) {
        const qint64 head = std::min(stamp.size, kKeptBytes);
        const qint64 tail = std::min(stamp.size - head, kKeptBytes);
        kept_.resize(static_cast<qsizetype>(head + tail));
        keptOk_ = ReadFully(fd_, 0, head, kept_.data()) &&
                  ReadFully(fd_, stamp.size - tail, tail, kept_.data() + head);
    }
    ~FileSource() override { close(fd_); }

    bool Read(qint64 offset, qint64 length, char* out) const override {
        if (!InRange(offset, length, Size()) || Changed())
            return false;
        // A change while reading may have given a mixture of old and new bytes.
        return ReadFully(fd_, offset, length, out) && !Changed();
    }

    bool Changed() const override {
        struct stat st {};
        return fstat(fd_, &st) != 0 || !AsOpened(StampOf(st));
    }

    std::shared_ptr<const ByteSource> Grown() const override {
        struct stat st {};
        if (fstat(fd_, &st) != 0 || st.st_size <= Size() || !AsOpened(StampOf(st)))
            return nullptr;
        const int fd = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
        if (fd < 0)
            return nullptr;
        std::shared_ptr<FileSource> grown;
        try {
            grown = std::make_shared<FileSource>(fd, StampOf(st));
        } catch (...) {
            close(fd);
            throw;
        }
        // Its own first bytes must still be these: nothing changed in between.
        if (!grown->keptOk_ || !AsOpened(grown->StampAtOpen()))
            return nullptr;
        return grown;
    }

private:
    // Whether the file, now `now`, still holds the bytes as opened: the same size
    // and time, or longer with the kept bytes where they were (a file appended to).
    bool AsOpened(const Stamp& now) const {
        if (now.size == Size())
            return now.mtimeNs == StampAtOpen().mtimeNs;
        if (now.size < Size() || !keptOk_)
            return false;
        if (const std::lock_guard lock(checkedLock_); now == checkedGrown_)
            return true;
        const qint64 head = std::min(Size(), kKeptBytes);
        const qint64 tail = kept_.size() - head;
        QByteArray bytes(kept_.size(), Qt::Uninitialized);
        if (!ReadFully(fd_, 0, head, bytes.data()) ||
            !ReadFully(fd_, Size() - tail, tail, bytes.data() + head) || bytes != kept_)
            return false;
        const std::lock_guard lock(checkedLock_);
        checkedGrown_ = now;
        return true;
    }

    int fd_;
    QByteArray kept_; // the first and the last bytes at open
    bool keptOk_ = false;
    // The last grown state found as opened; the pass reads on several threads.
    mutable std::mutex checkedLock_;
    mutable Stamp checkedGrown_{-1};
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(QByteArray bytes)
        : ByteSource(Stamp{bytes.size()}), bytes_(std::move(bytes)) {}

    bool Read(qint64 offset, qint64 length, char* out) const override {
        if (!InRange(offset, length, Size()))
            return false;
        if (length > 0)
            std::memcpy(out, bytes_.constData() + offset, static_cast<std::size_t>(length));
        return true;
    }

    bool Changed() const override { return false; }

private:
    QByteArray bytes_;
};

} // namespace

std::shared_ptr<const ByteSource> ByteSource::OpenFile(const std::string& path) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        throw EFOpenError(FullPathOf(path), std::strerror(errno));
    struct stat st {};
    const char* problem = nullptr;
    if (fstat(fd, &st) != 0)
        problem = std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
        problem = std::strerror(EISDIR);
    else if (!S_ISREG(st.st_mode))
        problem = "Not a regular file";
    if (problem != nullptr) {
        const std::string reason = problem; // before close() can change errno's text
        close(fd);
        throw EFOpenError(FullPathOf(path), reason);
    }
    try {
        return std::make_shared<FileSource>(fd, StampOf(st));
    } catch (...) {
        close(fd);
        throw;
    }
}

std::shared_ptr<const ByteSource> ByteSource::FromBytes(QByteArray bytes) {
    return std::make_shared<MemorySource>(std::move(bytes));
}

} // namespace lirabo
