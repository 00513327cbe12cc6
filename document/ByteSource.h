#pragma once
// The bytes of a document, read on demand: from a file that stays open, or from
// memory. A file is read with pread, never mapped: a mapped file that shrinks
// while it is shown kills the reader with SIGBUS, where pread just comes up short.
//
// A file source stands for the file as it was when opened. A file that only
// grew (longer, its first and last bytes at open where they were: a log written
// on) still gives those bytes, and Grown() gives a source for it as it is now.
// Once it is shorter, or its time differs at the same size, or the bytes kept
// at open moved, every read fails: what the reader indexed no longer describes it.

#include <QByteArray>
#include <memory>
#include <string>

namespace lirabo {

class ByteSource {
public:
    // What identifies the file as opened; only `size` for bytes in memory.
    struct Stamp {
        qint64 size = 0;
        qint64 mtimeNs = 0; // modification time, nanoseconds since the epoch
        quint64 inode = 0;
        quint64 device = 0;
        bool operator==(const Stamp&) const = default;
    };

    // Opens the regular file at `path` and keeps it open, whatever its size: the
    // one way Lirabo opens a document. Throws EFOpenError ("Cannot open file
    // "<full path>". <reason>") for a folder, a FIFO, a device or a socket (at
    // once, without waiting for a writer) and when it cannot be opened.
    static std::shared_ptr<const ByteSource> OpenFile(const std::string& path);
    static std::shared_ptr<const ByteSource> FromBytes(QByteArray bytes);

    virtual ~ByteSource() = default;
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;

    qint64 Size() const { return stamp_.size; } // at open
    const Stamp& StampAtOpen() const { return stamp_; }

    // Copies bytes [offset, offset + length) into `out`. False, with `out` in any
    // state, when they lie outside Size() or the file no longer gives them: it
    // changed since it was opened (checked on every call), shrank, or failed to read.
    // Safe from several threads at once (the block pass reads on every core).
    virtual bool Read(qint64 offset, qint64 length, char* out) const = 0;

    // Whether the file no longer holds the bytes it held at open: shorter, rewritten
    // (another time at the same size, or other bytes where they were kept), or no
    // longer to be examined. A file that only grew has not changed. Bytes in memory
    // never change.
    virtual bool Changed() const = 0;

    // The same open file as it is now, when it only grew since this source was
    // opened; null otherwise (and for bytes in memory).
    virtual std::shared_ptr<const ByteSource> Grown() const { return nullptr; }

protected:
    explicit ByteSource(const Stamp& stamp) : stamp_(stamp) {}

private:
    Stamp stamp_;
};

} // namespace lirabo
