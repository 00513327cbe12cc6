/*
 * Gives ReadToEnd's loop a single read() that is retried after EINTR.
 */
#include "base/ReadToEnd.h"

#include <cerrno>
#include <unistd.h>

namespace lirabo {

ssize_t ReadSome(int fd, char* data, std::size_t size) {
    for (;;) {
        const ssize_t n = read(fd, data, size);
        // Only EINTR loops; counts, including 0 at the end, and other errors return at once.
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

} // namespace lirabo
