#include "DocumentFile.h"

#include "Exceptions.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lirabo {
namespace {

// Readies a large buffer that is about to be filled: huge pages, taken in one
// call. Where page faults are dear (in a virtual machine one can cost 10–40 µs),
// faulting in a 10 MB buffer 4 KB at a time costs more than reading the file.
void PrepareLargeBuffer(char* data, qsizetype size) {
    constexpr qsizetype kWorthIt = 4 * 1024 * 1024;
    if (size < kWorthIt)
        return;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(data) & ~(page - 1);
    const auto end =
        (reinterpret_cast<std::uintptr_t>(data) + static_cast<std::uintptr_t>(size) + page - 1) &
        ~(page - 1);
    // Advice only: where the kernel lacks either, the pages come as they are touched.
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

} // namespace

std::string FullPathOf(const std::string& path) {
    if (!path.empty() && path.front() == '/')
        return path;
    std::string cwd(4096, '\0');
    if (getcwd(cwd.data(), cwd.size()) == nullptr)
        return path;
    cwd.resize(std::strlen(cwd.c_str()));
    return cwd + (cwd.back() == '/' ? "" : "/") + path;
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
    if (st.st_size > kMaxDocumentBytes)
        throw EOutOfResources();

    // Read what is there, even if the file changes size while it is read.
    QByteArray bytes;
    bytes.resize(static_cast<qsizetype>(st.st_size));
    PrepareLargeBuffer(bytes.data(), bytes.size());
    qsizetype got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (bytes.size() >= kMaxDocumentBytes)
                throw EOutOfResources();
            bytes.resize(std::min<qsizetype>(bytes.size() + 65536, kMaxDocumentBytes));
        }
        const ssize_t n = read(fd, bytes.data() + got, static_cast<size_t>(bytes.size() - got));
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EOutOfResources();
        }
        got += n;
    }
    bytes.truncate(got);
    return bytes;
}

} // namespace lirabo
