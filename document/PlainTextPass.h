#pragma once
// A large plain-text document shown before its block pass ends: its encoding
// and first blocks are found at once (enough for a page), the pass over the
// whole file runs on worker threads, and the blocks it counts are handed over
// run by run, so the document can be made again from what is counted so far.
// The first blocks are those the pass gives first, with the same counts, so
// every offset in the document of the first blocks means the same in the whole.
//
// Who owns what while a pass runs:
// - the byte source is shared: it never changes, and its reads are safe from
//   several threads;
// - the worker owns the block vector the pass writes (each counting thread its
//   own blocks of it) and hands over copies of the counted runs through the
//   future, whose result store Qt guards with a lock; the window learns of
//   them through a QFutureWatcher's queued signals;
// - the cancel flag is the one thing the window writes that the worker reads;
// - every TextDocument made from the runs, its EncodedText (its own copy of
//   the blocks, its own decode cache) and the index kept at the end belong to
//   the window's thread.

#include "document/ByteSource.h"
#include "document/TextBlockIndex.h"
#include "document/TextDocument.h"

#include <QFuture>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace lirabo {

// Documents from this size on open before their pass ends; smaller ones are
// counted on the window's thread in a few milliseconds.
inline constexpr qint64 kPassInBackgroundBytes = qint64{4} * 1024 * 1024;
// The first blocks give at least this much text: more than any page shows.
inline constexpr qint64 kFirstPageUnits = qint64{64} * 1024;

struct PlainTextStart {
    std::shared_ptr<const ByteSource> source;
    QString encoding;
    qint64 bodyStart = 0;          // just after the byte-order mark
    std::vector<TextBlock> blocks; // the first blocks
};

// The start of `source`'s plain text, when it is worth a pass in the background:
// large, without a kept index, and no longer than a reading position can reach
// (a longer one is refused by LoadPlainText, which stops counting in time).
// Nothing otherwise, or when the first blocks cannot be read.
std::optional<PlainTextStart> StartPlainText(std::shared_ptr<const ByteSource> source);

// The plain-text document of `blocks`, the first blocks of `start`'s source
// (some or all of them).
TextDocument PlainTextOf(const PlainTextStart& start, std::vector<TextBlock> blocks);

// What the pass hands over: the blocks counted next, in order after the runs
// before. The last result of a pass that could not read its file through (the
// file changed) has `failed` set; a cancelled pass just ends.
// A whole pass ends with the chapter headings it found (ChooseHeadings' choice),
// in a result of their own.
struct PassRun {
    std::vector<TextBlock> blocks;
    bool failed = false;
    std::optional<Headings> headings;
};

// Counts `start`'s source on worker threads (the pass's own, started from a
// task on Qt's pool, at a lower priority than the window's thread), from its
// first block. Setting `cancel` ends it within milliseconds.
// The hook of SetBackgroundReadHook runs first, as for a read.
QFuture<PassRun> CountInBackground(const PlainTextStart& start,
                                   std::shared_ptr<const std::atomic<bool>> cancel);

} // namespace lirabo
