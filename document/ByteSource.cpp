#include "document/ByteSource.h"

#include "base/Exceptions.h"
#include "document/DocumentFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lirabo {
namespace {

ByteSource::Stamp StampOf(const struct stat& st) {
    return {static_cast<qint64>(st.st_size),
            static_cast<qint64>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
            static_cast<quint64>(st.st_ino), static_cast<quint64>(st.st_dev)};
}

bool InRange(qint64 offset, qint64 length, qint64 size) {
    return offset >= 0 && length >= 0 && offset <= size && length <= size - offset;
}

class FileSource final : public ByteSource {
public:
    FileSource(int fd, const Stamp& stamp) : ByteSource(stamp), fd_(fd) {}
    ~FileSource() override { close(fd_); }

    bool Read(qint64 offset, qint64 length, char* out) const override {
        if (!InRange(offset, length, Size()) || Changed())
            return false;
        while (length > 0) {
            const ssize_t n = pread(fd_, out, static_cast<std::size_t>(length), offset);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) // an error, or the end of a file that shrank
                return false;
            out += n;
            offset += n;
            length -= n;
        }
        // A change while reading may have given a mixture of old and new bytes.
        return !Changed();
    }

    bool Changed() const override {
        struct stat st {};
        if (fstat(fd_, &st) != 0)
            return true;
        const Stamp now = StampOf(st);
        return now.size != Size() || now.mtimeNs != StampAtOpen().mtimeNs;
    }

private:
    int fd_;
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
