#include "document/PlainTextPass.h"

#include "document/DocumentLoader.h"
#include "document/EncodedText.h"
#include "document/EncodingDetector.h"
#include "document/PlainTextDecoder.h"
#include "document/TextIndexCache.h"

#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>
#include <sys/resource.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace lirabo {
namespace {

// How much less the pass's threads weigh than the window's (nice).
constexpr int kPassNice = 10;

} // namespace

std::optional<PlainTextStart> StartPlainText(std::shared_ptr<const ByteSource> source) {
    if (source->Size() < kPassInBackgroundBytes || LoadTextIndex(*source))
        return std::nullopt;
    const DetectedEncoding enc = DetectEncoding(*source);
    if (source->Size() - enc.bomSize > kMaxDocumentUnits)
        return std::nullopt;
    PlainTextStart start;
    start.encoding = enc.name;
    start.bodyStart = enc.bomSize;
    if (!IndexTextBlocks(*source, enc.bomSize, enc.name, start.blocks, kFirstPageUnits))
        return std::nullopt; // the file changed already: LoadPlainText says so
    start.source = std::move(source);
    return start;
}

TextDocument PlainTextOf(const PlainTextStart& start, std::vector<TextBlock> blocks) {
    TextDocument doc;
    doc.text =
        TextPieces(std::make_shared<EncodedText>(start.source, start.encoding, std::move(blocks)));
    doc.format = QStringLiteral("plain");
    doc.encoding = start.encoding;
    return doc;
}

QFuture<PassRun> CountInBackground(const PlainTextStart& start,
                                   std::shared_ptr<const std::atomic<bool>> cancel) {
    BackgroundReadHook hook = CurrentBackgroundReadHook();
    return QtConcurrent::run([source = start.source, begin = start.bodyStart,
                              encoding = start.encoding, cancel = std::move(cancel),
                              hook = std::move(hook)](QPromise<PassRun>& promise) {
        if (hook)
            hook(*cancel);
        std::vector<TextBlock> blocks;
        Headings headings;
        const auto count = [&] {
            std::size_t handed = 0; // under the pass's own lock: calls come one at a time
            const auto progress = [&](std::size_t counted) {
                PassRun run;
                run.blocks.assign(blocks.begin() + static_cast<std::ptrdiff_t>(handed),
                                  blocks.begin() + static_cast<std::ptrdiff_t>(counted));
                handed = counted;
                promise.addResult(std::move(run));
            };
            bool whole = false;
            try {
                whole =
                    IndexTextBlocksInParallel(*source, begin, encoding, blocks, cancel.get(),
                                              kTextBlockBytes, kPassJobBytes, progress, &headings);
                if (whole) {
                    PassRun found;
                    found.headings = ChooseHeadings(std::move(headings));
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
