#include "document/PlainTextPass.h"

#include "document/DocumentLoader.h"
#include "document/EncodedText.h"
#include "document/EncodingDetector.h"
#include "document/PlainTextDecoder.h"
#include "document/TextIndexCache.h"

#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <mutex>
#include <sys/resource.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace lirabo {
namespace {

// What the first blocks are counted from: enough for kFirstPageUnits and a
// block more in any encoding but the stateful ones (at most four bytes a unit),
// past those left out for ending too near its end.
constexpr qint64 kFirstPageBytes = 4 * kFirstPageUnits + 2 * kTextBlockBytes + kCutLooksAhead;

// The most blocks a run hands over: a job's, so that the window takes a long
// stretch counted at once (the first job was the slowest) in steps.
constexpr std::size_t kRunBlocks = static_cast<std::size_t>(kPassJobBytes / kTextBlockBytes);

// How much less the pass's threads weigh than the window's (nice).
constexpr int kPassNice = 10;

// Held while a pass keeps its index, and while the indexes are cleared.
std::mutex& KeptIndexLock() {
    static std::mutex lock;
    return lock;
}

PassRunHook& RunHook() {
    static PassRunHook hook;
    return hook;
}

TextDocument PlainText(std::shared_ptr<const ByteSource> source, const QString& encoding,
                       std::vector<TextBlock> blocks) {
    TextDocument doc;
    doc.text =
        TextPieces(std::make_shared<EncodedText>(std::move(source), encoding, std::move(blocks)));
    doc.format = QStringLiteral("plain");
    doc.encoding = encoding;
    return doc;
}

// The first blocks, counted from the file's first bytes alone: the whole
// count reads in chunks of megabytes, which a fresh process pays for in page
// faults on the window's thread. A block that ends near where those bytes
// end may end elsewhere in the whole file, so it is left out; too little left
// (a stateful encoding makes one block of everything) counts from the file.
bool FirstBlocks(const ByteSource& source, qint64 begin, const QString& encoding,
                 std::vector<TextBlock>& blocks) {
    const qint64 head = std::min(source.Size(), begin + kFirstPageBytes);
    QByteArray bytes(head, Qt::Uninitialized);
    if (!source.Read(0, head, bytes.data()))
        return false;
    const std::shared_ptr<const ByteSource> first = ByteSource::FromBytes(std::move(bytes));
    if (IndexTextBlocks(*first, begin, encoding, blocks, kFirstPageUnits)) {
        while (!blocks.empty() && head < source.Size() &&
               blocks.back().byteStart + blocks.back().byteLength + kCutLooksAhead > head)
            blocks.pop_back();
        qint64 units = 0;
        for (const TextBlock& b : blocks)
            units += b.units;
        if (units > kFirstPageUnits)
            return true;
    }
    return IndexTextBlocks(source, begin, encoding, blocks, kFirstPageUnits);
}

} // namespace

void ClearKeptIndexes() {
    const std::lock_guard lock(KeptIndexLock());
    ClearTextIndexes();
}

void SetPassRunHook(PassRunHook hook) {
    RunHook() = std::move(hook);
}

std::optional<PlainTextStart> StartPlainText(std::shared_ptr<const ByteSource> source) {
    if (source->Size() < kPassInBackgroundBytes || LoadTextIndex(*source))
        return std::nullopt;
    return StartUnindexedPlainText(std::move(source));
}

std::optional<PlainTextStart> StartUnindexedPlainText(std::shared_ptr<const ByteSource> source) {
    if (source->Size() < kPassInBackgroundBytes)
        return std::nullopt;
    const DetectedEncoding enc = DetectEncoding(*source);
    if (source->Size() - enc.bomSize > kMaxDocumentUnits)
        return std::nullopt;
    PlainTextStart start;
    start.encoding = enc.name;
    start.bodyStart = enc.bomSize;
    if (!FirstBlocks(*source, enc.bomSize, enc.name, start.blocks))
        return std::nullopt; // the file changed already: LoadPlainText says so
    start.source = std::move(source);
    return start;
}

TextDocument PlainTextOf(const PlainTextStart& start, std::vector<TextBlock> blocks) {
    return PlainText(start.source, start.encoding, std::move(blocks));
}

QFuture<std::shared_ptr<const TextDocument>> PlainTextInBackground(const PlainTextStart& start,
                                                                   std::vector<TextBlock> blocks) {
    return QtConcurrent::run(
        [source = start.source, encoding = start.encoding, blocks = std::move(blocks)]() mutable {
            return std::make_shared<const TextDocument>(
                PlainText(std::move(source), encoding, std::move(blocks)));
        });
}

QFuture<PassRun> CountInBackground(const PlainTextStart& start,
                                   std::shared_ptr<const std::atomic<bool>> cancel) {
    BackgroundReadHook hook = CurrentBackgroundReadHook();
    return QtConcurrent::run([source = start.source, begin = start.bodyStart,
                              encoding = start.encoding, cancel = std::move(cancel),
                              hook = std::move(hook),
                              runHook = RunHook()](QPromise<PassRun>& promise) {
        if (hook)
            hook(*cancel);
        std::vector<TextBlock> blocks;
        Headings headings;
        const auto count = [&] {
            std::size_t handed = 0; // under the pass's own lock: calls come one at a time
            std::size_t runs = 0;
            const auto progress = [&](std::size_t counted) {
                while (handed < counted) {
                    const std::size_t to = std::min(counted, handed + kRunBlocks);
                    PassRun run;
                    run.blocks.assign(blocks.begin() + static_cast<std::ptrdiff_t>(handed),
                                      blocks.begin() + static_cast<std::ptrdiff_t>(to));
                    handed = to;
                    promise.addResult(std::move(run));
                    if (runHook)
                        runHook(++runs, *cancel);
                }
            };
            bool whole = false;
            try {
                whole =
                    IndexTextBlocksInParallel(*source, begin, encoding, blocks, cancel.get(),
                                              kTextBlockBytes, kPassJobBytes, progress, &headings);
                if (whole) {
                    StoredTextIndex index{encoding, std::move(blocks),
                                          ChooseHeadings(std::move(headings))};
                    // Kept here, off the window's thread: it writes the whole index.
                    {
                        const std::lock_guard lock(KeptIndexLock());
                        if (!cancel->load(std::memory_order_relaxed))
                            SaveTextIndex(*source, index);
                    }
                    PassRun found;
                    TextDocument doc = PlainText(source, encoding, std::move(index.blocks));
                    if (!index.headings.empty())
                        doc.headings = std::make_shared<const Headings>(std::move(index.headings));
                    found.whole = std::make_shared<const TextDocument>(std::move(doc));
                    promise.addResult(std::move(found));
                }
            } catch (...) {
                // Out of memory: the document shows what was counted, as for a changed file.
            }
            if (!whole && !cancel->load(std::memory_order_relaxed)) {
                PassRun failed;
                failed.failed = true;
                promise.addResult(std::move(failed));
            }
        };
        // On a thread of its own, whose helpers share its lower priority: the
        // window's thread comes first whenever it has work, on every core.
        // The pool's thread keeps its own priority.
        std::thread counter;
        try {
            counter = std::thread([&] {
                setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kPassNice);
                count();
            });
        } catch (const std::system_error&) {
            count(); // no thread to spare: counted here
            return;
        }
        counter.join();
    });
}

} // namespace lirabo
