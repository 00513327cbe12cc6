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
// - the worker owns the block vector the pass writes (each counting thread
//   counts its runs into vectors of its own, joined into it in order under a
//   lock) and hands over copies of the counted runs through the future, whose
//   result store Qt guards with a lock; the window learns of them through a
//   QFutureWatcher's queued signals;
// - the cancel flag is the one thing the window writes that the worker reads;
// - the worker keeps the index at the end of a whole pass that was not
//   cancelled, before it hands over the last result, under a lock that
//   ClearKeptIndexes takes too;
// - every TextDocument made from the runs (on the pool, PlainTextInBackground,
//   or by the worker at the end), and its EncodedText (its own copy of the
//   blocks, its own decode cache), belong to the window's thread once handed
//   over.

#include "document/ByteSource.h"
#include "document/TextBlockIndex.h"
#include "document/TextDocument.h"

#include <QFuture>
#include <QString>
#include <atomic>
#include <cstddef>
#include <functional>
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
// The same for a source whose kept index was looked for already and not found.
std::optional<PlainTextStart> StartUnindexedPlainText(std::shared_ptr<const ByteSource> source);

// The plain-text document of `blocks`, the first blocks of `start`'s source
// (some or all of them).
TextDocument PlainTextOf(const PlainTextStart& start, std::vector<TextBlock> blocks);

// What the pass hands over: the blocks counted next, in order after the runs
// before, at most a job's (kPassJobBytes) of them. The last result of a pass that could not read
// its file through (the file changed) has `failed` set; a cancelled pass just ends. A whole pass
// ends with a result of its own: the whole document, with the chapter headings it found
// (ChooseHeadings' choice), made on the worker.
struct PassRun {
    std::vector<TextBlock> blocks;
    bool failed = false;
    std::shared_ptr<const TextDocument> whole;
};

// Counts `start`'s source on worker threads (the pass's own, started from a
// task on Qt's pool, at a lower priority than the window's thread), from its
// first block, and keeps its index (TextIndexCache.h) once it counted it all.
// Setting `cancel` ends it within milliseconds, and no index is kept then.
// The hook of SetBackgroundReadHook runs first, as for a read.
QFuture<PassRun> CountInBackground(const PlainTextStart& start,
                                   std::shared_ptr<const std::atomic<bool>> cancel);

// The document of `blocks` (PlainTextOf), made on Qt's pool: the piece list
// of a gigabyte's blocks takes tens of milliseconds to make.
QFuture<std::shared_ptr<const TextDocument>> PlainTextInBackground(const PlainTextStart& start,
                                                                   std::vector<TextBlock> blocks);

// Removes every kept index (ClearTextIndexes) once an index a pass is keeping
// has landed: a pass cancelled before keeps none after it.
void ClearKeptIndexes();

// Tests hold a pass between its runs here: the hook is called after each run
// is handed over, with how many were, and may wait (until the cancel flag is
// set, at the latest). Passes started later take it; empty removes it.
using PassRunHook = std::function<void(std::size_t runs, const std::atomic<bool>& cancel)>;
void SetPassRunHook(PassRunHook hook);

} // namespace lirabo
