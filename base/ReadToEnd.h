#pragma once
// Reading an open file to its end: the one read loop behind Lirabo's
// whole-file reads (a document's bytes, the settings file).

#include <algorithm>
#include <cstddef>
#include <limits>
#include <sys/types.h>

namespace lirabo {

enum class ReadEnd {
    Done,     // read to the end of the file
    TooLarge, // the file holds more than the limit
    Failed,   // a read failed; errno tells why
};

// One read() into [data, data + size), repeated while a signal interrupts it:
// the count read, 0 at the end of the file, −1 with errno set when it fails.
ssize_t ReadSome(int fd, char* data, std::size_t size);

// Reads the open file `fd` from its offset to its end into `bytes` (a
// std::string or a QByteArray) and leaves `bytes` sized to what was read.
// Reading starts into `bytes` as the caller sized it (at most `limit`), so a
// caller that knows the file's size makes its buffer once and may prepare its
// pages; only when the file holds more does the buffer grow, 64 KiB at a time,
// never beyond `limit` bytes. A file that grows or shrinks while it is read is
// read as it is.
template <typename Bytes>
ReadEnd ReadToEnd(int fd, Bytes& bytes,
                  std::size_t limit = std::numeric_limits<std::size_t>::max()) {
    using Size = decltype(bytes.size());
    constexpr std::size_t kStep = 65536;
    std::size_t got = 0;
    for (;;) {
        // When the buffer is full, one byte more tells whether the file ends there.
        const bool full = got == static_cast<std::size_t>(bytes.size());
        char next = 0;
        const ssize_t n =
            full ? ReadSome(fd, &next, 1)
                 : ReadSome(fd, bytes.data() + got, static_cast<std::size_t>(bytes.size()) - got);
        if (n < 0)
            return ReadEnd::Failed;
        if (n == 0)
            break;
        if (full) {
            if (got >= limit)
                return ReadEnd::TooLarge;
            bytes.resize(static_cast<Size>(got + std::min(kStep, limit - got)));
            bytes.data()[got] = next;
        }
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(static_cast<Size>(got));
    return ReadEnd::Done;
}

} // namespace lirabo
