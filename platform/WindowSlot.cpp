/*
 * Finds a private per-user runtime folder, then tries window-0.lock to window-7.lock in order and
 * keeps the first one that is a regular file and takes an exclusive non-blocking flock. The locked
 * descriptor stays open in fd_ until destruction, and closing it releases the slot.
 */
#include "platform/WindowSlot.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lirabo {
namespace {

// Private means a directory owned by the effective user with neither group nor other write
// permission.
bool IsPrivateFolder(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The runtime folder's lirabo folder, made when missing; -1 when there is none of our own.
int OpenSlotFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Only an absolute path is accepted.
    if (runtime == nullptr || runtime[0] != '/')
        return -1;
    const int base = open(runtime, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (base < 0)
        return -1;
    int folder = -1;
    if (IsPrivateFolder(base)) {
        // EEXIST is accepted so a folder left from an earlier run is reused, but it is still
        // checked after opening.
        if (mkdirat(base, "lirabo", 0700) != 0 && errno != EEXIST) {
            close(base);
            return -1;
        }
        folder = openat(base, "lirabo", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder >= 0 && !IsPrivateFolder(folder)) {
            close(folder);
            folder = -1;
        }
    }
    close(base);
    return folder;
}

} // namespace

WindowSlot::WindowSlot() {
    const int folder = OpenSlotFolder();
    if (folder < 0)
        return;
    for (int i = 0; i < kSlots; ++i) {
        const std::string name = "window-" + std::to_string(i) + ".lock";
        // O_NONBLOCK keeps the open from waiting on a FIFO put in its place; O_NOFOLLOW makes it
        // fail on a symbolic link.
        const int fd = openat(folder, name.c_str(),
                              O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0)
            continue; // a link or something odd in its place: taken
        struct stat st {};
        // LOCK_NB: a slot another window holds fails at once and the next one is tried.
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0) {
            index_ = i;
            fd_ = fd;
            break;
        }
        close(fd);
    }
    if (fd_ < 0)
        index_ = 0; // every slot taken: as the first
    close(folder);
}

WindowSlot::~WindowSlot() {
    // Closing the descriptor drops the lock, freeing the slot.
    if (fd_ >= 0)
        close(fd_);
}

} // namespace lirabo
