#include "FileIO.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace lirabo {
namespace {

std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

bool MakeFolders(const std::string& folder) {
    struct stat st {};
    if (stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) || (errno = ENOTDIR, false);
    if (errno != ENOENT)
        return false;
    const std::string parent = ParentOf(folder);
    if (parent != folder && !MakeFolders(parent))
        return false;
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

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

} // namespace

ReadResult ReadWholeFile(const std::string& path, std::string& bytes, int* error) {
    bytes.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error != nullptr)
            *error = errno;
        return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (error != nullptr)
                *error = errno;
            close(fd);
            bytes.clear();
            return ReadResult::Failed;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return ReadResult::Ok;
}

bool ReplaceFileAtomically(const std::string& path, const std::string& bytes, int* error) {
    auto fail = [&](int code) {
        if (error != nullptr)
            *error = code;
        return false;
    };
    const std::string folder = ParentOf(path);
    if (!MakeFolders(folder))
        return fail(errno);

    std::string tmp = path + ".XXXXXX";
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
    if (!WriteAll(fd, bytes))
        return discard(errno);
    if (fsync(fd) != 0)
        return discard(errno);
    if (close(fd) != 0) {
        const int code = errno;
        unlink(tmp.c_str());
        return fail(code);
    }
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
    return true;
}

} // namespace lirabo
