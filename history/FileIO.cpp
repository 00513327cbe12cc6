#include "history/FileIO.h"

#include "base/ReadToEnd.h"

#include <cctype>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace lirabo {
namespace {

// Temporary files are named "<name>.saving-XXXXXX", a name no one else uses, so
// that removing stale ones never touches a file of the user's.
constexpr std::string_view kTemporaryInfix = ".saving-";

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

// A save killed between making its temporary file and renaming it leaves
// "<name>.saving-XXXXXX" behind. Once such a file is a minute old no save can still be
// writing it, so the next successful save removes it.
void RemoveStaleTemporaries(const std::string& folder, const std::string& path) {
    const std::string base = path.substr(path.find_last_of('/') + 1) + std::string(kTemporaryInfix);
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() != base.size() + 6 || name.substr(0, base.size()) != base)
            continue;
        bool pattern = true;
        for (char c : name.substr(base.size()))
            pattern = pattern && std::isalnum(static_cast<unsigned char>(c)) != 0;
        const std::string full = folder + "/" + std::string(name);
        struct stat st {};
        if (pattern && lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            now - st.st_mtime >= 60)
            unlink(full.c_str());
    }
    closedir(dir);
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
    const ReadEnd end = ReadToEnd(fd, bytes);
    const int code = errno;
    close(fd);
    if (end != ReadEnd::Done) {
        if (error != nullptr)
            *error = code;
        bytes.clear();
        return ReadResult::Failed;
    }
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

    std::string tmp = path + std::string(kTemporaryInfix) + "XXXXXX";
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
    RemoveStaleTemporaries(folder, path);
    return true;
}

} // namespace lirabo
