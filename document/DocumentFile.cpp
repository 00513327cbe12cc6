#include "document/DocumentFile.h"

#include "base/Exceptions.h"
#include "base/ReadToEnd.h"
#include "document/LargeBuffer.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lirabo {
std::string FullPathOf(const std::string& path) {
    if (!path.empty() && path.front() == '/')
        return path;
    std::string cwd(4096, '\0');
    if (getcwd(cwd.data(), cwd.size()) == nullptr)
        return path;
    cwd.resize(std::strlen(cwd.c_str()));
    return cwd + (cwd.back() == '/' ? "" : "/") + path;
}

std::string RtfTooLargeMessage() {
    return "RTF documents larger than " + std::to_string(kMaxRtfBytes >> 20) + " MB are not opened";
}

QByteArray ReadDocumentFile(const std::string& path) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        throw EFOpenError(FullPathOf(path), std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};

    struct stat st {};
    if (fstat(fd, &st) != 0)
        throw EFOpenError(FullPathOf(path), std::strerror(errno));
    if (S_ISDIR(st.st_mode))
        throw EFOpenError(FullPathOf(path), std::strerror(EISDIR));
    if (!S_ISREG(st.st_mode))
        throw EFOpenError(FullPathOf(path), "Not a regular file");
    if (st.st_size > kMaxRtfBytes)
        throw EDocumentTooLarge(RtfTooLargeMessage());

    // Read what is there, even if the file changes size while it is read.
    QByteArray bytes;
    bytes.resize(static_cast<qsizetype>(st.st_size));
    if (bytes.size() >= kLargeBufferBytes) {
        AdviseHugePages(bytes.constData(), bytes.size());
        PopulatePages(bytes.constData(), bytes.size());
    }
    if (ReadToEnd(fd, bytes, static_cast<std::size_t>(kMaxRtfBytes)) != ReadEnd::Done)
        throw EOutOfResources();
    return bytes;
}

} // namespace lirabo
