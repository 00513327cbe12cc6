#pragma once
// A plain-text document's bytes with what is known of them without decoding:
// its encoding and its blocks, each with the number of UTF-16 code units and
// line breaks it decodes to. A block is decoded only when asked for, and a
// small cache keeps the latest decoded ones, so the memory a document takes
// does not grow with its size.
//
// When the file changes under the reader (it shrinks or is rewritten),
// its bytes are no longer read: a block that is not in the cache then comes as
// replacement characters, with as many units and line breaks as the block had,
// so that every offset keeps its meaning, and Failed() tells that it happened.
//
// A search reads blocks from a worker thread while the window shows them, so
// the cache is guarded by a lock (held while a block decodes: about a
// millisecond).

#include "document/ByteSource.h"
#include "document/TextBlockIndex.h"

#include <QString>
#include <atomic>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace lirabo {

class EncodedText {
public:
    // Decoded text kept at most, in UTF-16 code units (at least the two latest blocks are kept).
    static constexpr qsizetype kCacheUnits = qsizetype{4} * 1024 * 1024;

    struct Decoded {
        QString text;
        std::vector<qint32> newlines; // offsets of the '\n's in text, ascending
    };

    // `blocks` are the source's blocks from the first on: all of them, or
    // (for a document shown before its pass ends) those counted so far.
    EncodedText(std::shared_ptr<const ByteSource> source, QString encoding,
                std::vector<TextBlock> blocks);

    [[nodiscard]] const std::vector<TextBlock>& Blocks() const { return blocks_; }
    [[nodiscard]] const ByteSource& Source() const { return *source_; }
    [[nodiscard]] const QString& Encoding() const { return encoding_; }
    // Block `b` decoded (from the cache when it is there). Never null.
    [[nodiscard]] std::shared_ptr<const Decoded> Decode(std::size_t b) const;
    // The text of the file as it is now, when it only grew since (ByteSource::Grown):
    // the same blocks, the last counted again with what follows it. Null when it did
    // not only grow, cannot be read, or would pass `maxUnits`.
    [[nodiscard]] std::shared_ptr<const EncodedText> Grown(qint64 maxUnits) const;
    // True once a block could not be read as it was when the document was opened.
    [[nodiscard]] bool Failed() const { return failed_; }

private:
    [[nodiscard]] std::shared_ptr<const Decoded> Load(std::size_t b) const;

    std::shared_ptr<const ByteSource> source_;
    QString encoding_;
    std::vector<TextBlock> blocks_;

    mutable std::mutex cacheLock_;
    mutable std::list<std::size_t> recent_; // most recently used first
    struct Entry {
        std::shared_ptr<const Decoded> decoded;
        std::list<std::size_t>::iterator at;
    };
    mutable std::unordered_map<std::size_t, Entry> cache_;
    mutable qsizetype cachedUnits_ = 0;
    mutable std::atomic<bool> failed_ = false;
};

} // namespace lirabo
