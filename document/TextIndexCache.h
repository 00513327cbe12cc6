#pragma once
// The block indexes of large plain-text documents, kept between runs, so that
// reopening a novel at its place costs what a small one costs instead of a pass
// over the whole file. An index is kept for the version of the detection and
// counting that made it (kTextIndexVersion) and for the file as it was: its size,
// modification time, inode and device, and a checksum of the bytes of a few
// blocks (the first, the last and some between), which tells a file rewritten
// in place with the same size and time. A file that changed since gets a new
// one; an index any of whose fields does not fit the file is read as no index.
//
// They live in $XDG_CACHE_HOME/lirabo/index (by default ~/.cache/lirabo/index),
// readable by the user only, one small file per document named by its device
// and inode (never by its path), at most kMaxTextIndexes of them. Clearing the
// history removes them.
//
// The folder is untrusted too: its two levels are made and entered without
// following a link, and used only when they are the user's and writable by no
// one else (the index folder mode 0700); with no such folder (or no home) there
// is no cache. An index is written beside its name and renamed over the name
// itself, read without following a link, and clearing removes links, never what
// they name: nothing is ever written or removed through a link.

#include "document/ByteSource.h"
#include "document/TextBlockIndex.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace lirabo {

// The version of what an index holds: what EncodingDetector and TextBlockIndex
// decide for a file (its encoding, its blocks and their counts) and the headings
// that TextHeadings finds and chooses. Raise it with
// every change to either that may change an answer; IndexVersionTest holds it
// to what they decide. An index of another version is read as none, and the
// next opening replaces it.
inline constexpr qint64 kTextIndexVersion = 4;

// Documents from this size on are worth an index.
inline constexpr qint64 kTextIndexWorthBytes = qint64{4} * 1024 * 1024;
inline constexpr int kMaxTextIndexes = 32;

// The chapter headings of a kept index, read and checked only when asked (a
// book may have tens of thousands, too many to read before its first page
// shows). They are read from the index file whose blocks were checked: it
// stays open until then.
class LaterHeadings {
public:
    virtual ~LaterHeadings() = default;
    // The headings; nothing when they are not sound, and then the index is
    // removed, so that the next opening counts the text again. From any thread.
    [[nodiscard]] virtual std::optional<Headings> Read() const = 0;
};

struct StoredTextIndex {
    QString encoding;
    std::vector<TextBlock> blocks;
    Headings headings; // as ChooseHeadings chose them
};

// The stored index of the file `source` reads, when there is a sound one:
// every field is checked, the headings too. With `later`, its headings are
// left out of it, unread, and what reads and checks them is put there (null
// when it has none).
std::optional<StoredTextIndex> LoadTextIndex(const ByteSource& source,
                                             std::shared_ptr<const LaterHeadings>* later = nullptr);

// Keeps the index (quietly: a cache that cannot be written is no error).
void SaveTextIndex(const ByteSource& source, const StoredTextIndex& index);

// Removes every stored index.
void ClearTextIndexes();

} // namespace lirabo
