#pragma once
// A plain-text document as blocks of about kTextBlockBytes bytes, each of which
// decodes on its own: the index tells how many UTF-16 code units and line feeds
// each block gives without keeping the text, so that only the blocks on the
// screen need decoding, however large the document.
//
// Each block ends where a decoder of the whole document holds nothing back and
// is in its first state again (see IndexTextBlocks), so decoding the blocks one
// by one with DecodeTextBlock and joining the pieces gives exactly the text that
// DecodePlainText gives for the same bytes: the same characters, the same U+FFFD
// for bytes that do not decode and for a character cut off at the very end.

#include "document/ByteSource.h"
#include "document/TextHeadings.h"

#include <QByteArrayView>
#include <QString>
#include <atomic>
#include <functional>
#include <limits>
#include <vector>

namespace lirabo {

inline constexpr qint64 kTextBlockBytes = qint64{64} * 1024;
inline constexpr qint64 kNoUnitLimit = std::numeric_limits<qint64>::max();
// Where a block ends depends on no byte this far past its end or further: the
// blocks of a file's first bytes that end this far before them are the file's.
inline constexpr qint64 kCutLooksAhead = qint64{64} * 1024;

struct TextBlock {
    qint64 byteStart = 0;  // in the source
    qint64 byteLength = 0; // the next block starts at byteStart + byteLength
    qint64 units = 0;      // UTF-16 code units of DecodeTextBlock's text
    qint64 newlines = 0;   // '\n' in that text
    bool operator==(const TextBlock&) const = default;
};

// Splits the source's bytes from `begin` (just after the byte-order mark) to its
// end into blocks in `encoding` (a name DetectEncoding gives), replacing what
// `out` held. The blocks follow each other without gaps, but the first starts
// after a second byte-order mark right at `begin` where the whole document's
// decoder drops it (UTF-8, UTF-16 and UTF-32 drop one U+FEFF at the start).
// An empty body gives no blocks.
//
// Cut points lie on a grid of `blockBytes` from the first block's start: a block
// ends at the first point at or after the first grid point past its start where
// every decoder is back in its first state, so that where a cut falls depends
// on the bytes around its grid point, not on where its block began. Those
// points: UTF-8 after ASCII or a whole valid sequence; UTF-16 and UTF-32 on a
// code-unit boundary (UTF-16 never between a high surrogate and what follows);
// GB18030 and the other double-byte encodings just after a byte below 0x30,
// which no multi-byte sequence holds (for GB18030, when none comes within
// kCutLooksAhead, after a character walked from the block's start: the one cut
// that depends on where its block began); single-byte encodings anywhere.
// Encodings that carry state across characters (ISO-2022 and the like) make one
// block of everything.
//
// Stops as soon as the blocks' units add up to more than `maxUnits`, so that a
// text too long to read is never counted to its end: `out` then holds the blocks
// counted so far, which add up to more. Returns false when the source fails to
// give its bytes (the file changed); `out` then holds the blocks indexed so far.
//
// With `headings`, the same pass gathers the candidate headings (TextHeadings.h)
// of the blocks it counted, in order, for ChooseHeadings: it looks only at the
// lines that start after a line feed (and at the body's start), and decodes
// only the few whose first bytes may start a heading word.
bool IndexTextBlocks(const ByteSource& source, qint64 begin, const QString& encoding,
                     std::vector<TextBlock>& out, qint64 maxUnits = kNoUnitLimit,
                     qint64 blockBytes = kTextBlockBytes, Headings* headings = nullptr);

// The blocks of `source`, a file that grew since `blocks` were indexed from it
// (with IndexTextBlocks, or by an earlier call): the last block, which ended
// at the old end, is cut and counted again with what follows it, the others
// stay. Stops past `maxUnits` in all and fails as IndexTextBlocks does; false
// too when there are no blocks (the body's start is not known then).
bool ExtendTextBlocks(const ByteSource& source, const QString& encoding,
                      std::vector<TextBlock>& blocks, qint64 maxUnits = kNoUnitLimit,
                      qint64 blockBytes = kTextBlockBytes);

// The same blocks as IndexTextBlocks, with the same counts, counted on every core
// (the calling thread and helpers of its own); it returns when all are counted. The grid is shared
// out in runs of about `jobBytes` (16 blocks' at least), each counted on a worker that finds its
// first cut from a few bytes around its first grid point and reads its own bytes with its own
// buffer; a run that had to know where the run before ended (the GB18030 walk) is counted again
// from there. So the result does not depend on how the work is shared out, and an encoding that
// makes one block is one job.
//
// While it runs, the workers only read `source` (whose reads are safe from
// several threads) and each writes its own blocks of `out`: the caller keeps
// both alive and leaves `out` alone until it returns. `cancel` may be set from
// any thread; it is looked at between blocks. On false, `out` holds the blocks
// counted in order before the first that was not.
//
// `progress`, when given, is called each time the run of blocks counted from
// the first grows, with its new length: from whichever thread counted what made
// it grow, one call at a time, in order. The call may read those blocks of `out`
// (nothing else of it) and must not throw.
// `headings` as IndexTextBlocks gathers them, each job its own.
inline constexpr qint64 kPassJobBytes = qint64{4} * 1024 * 1024;
using PassProgress = std::function<void(std::size_t counted)>;

bool IndexTextBlocksInParallel(const ByteSource& source, qint64 begin, const QString& encoding,
                               std::vector<TextBlock>& out,
                               const std::atomic<bool>* cancel = nullptr,
                               qint64 blockBytes = kTextBlockBytes, qint64 jobBytes = kPassJobBytes,
                               const PassProgress& progress = {}, Headings* headings = nullptr);

// The fewest UTF-16 code units that `bytes` bytes in `encoding` can count as,
// whatever they hold (invalid bytes included): a body that would pass a limit
// is refused from its size alone. 0 where escape sequences may decode to
// nothing (ISO-2022, HZ, UTF-7), and for an encoding the table has no row for.
qint64 LeastUnits(const QString& encoding, qint64 bytes);

// The text of one block's bytes; `isLast` for the document's last block, whose
// cut-off last character shows as U+FFFD.
QString DecodeTextBlock(QByteArrayView bytes, const QString& encoding, bool isLast);

} // namespace lirabo
