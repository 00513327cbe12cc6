/*
 * Opens a document file, tells RTF from plain text by its first non-blank bytes, and builds it.
 * DocumentFileRead holds the open source between steps: the constructor sniffs and checks the RTF
 * limit, and StartInBackground may take a stored index or start the plain-text pass. Build, called
 * once, moves the source out and either loads plain text or reads RTF whole in cancellable slices.
 * The background functions run Build or a heading read on Qt's pool and turn exceptions into
 * results.
 */
#include "document/DocumentLoader.h"

#include "base/Exceptions.h"
#include "document/ByteSource.h"
#include "document/DocumentFile.h"
#include "document/LargeBuffer.h"
#include "document/PlainTextDecoder.h"
#include "document/RtfDocumentBuilder.h"
#include "rtf/RtfReader.h"

#include <QByteArray>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <string>
#include <string_view>

namespace lirabo {
namespace {

// Whether the file begins as RTF: its first bytes past any blanks.
bool BeginsAsRtf(const ByteSource& source) {
    constexpr qint64 kChunk = 4096;
    // Each read takes 8 bytes past the 4096-byte step, the overlap the check below relies on.
    QByteArray chunk(kChunk + 8, Qt::Uninitialized);
    for (qint64 at = 0; at < source.Size(); at += kChunk) {
        const qint64 n = std::min<qint64>(chunk.size(), source.Size() - at);
        // A failed read counts as not RTF, so the file goes the plain-text way.
        if (!source.Read(at, n, chunk.data()))
            return false;
        const std::string_view bytes(chunk.constData(), static_cast<std::size_t>(n));
        // A first non-blank at 4100 in the chunk at 0 lies in the overlap and is skipped; the
        // chunk at 4096 finds it at 4, with the whole mark after it.
        const std::size_t text = bytes.find_first_not_of(" \t\r\n");
        // The chunks overlap by a few bytes, so that the mark is never cut in two.
        if (text != std::string_view::npos && (text < kChunk || at + n == source.Size()))
            return rtf::LooksLikeRtf(bytes.substr(text));
    }
    return false;
}

// Set and read on the window's thread only; each read takes a copy.
BackgroundReadHook& ReadHook() {
    static BackgroundReadHook hook;
    return hook;
}

} // namespace

TextDocument LoadDocument(QByteArrayView bytes) {
    TextDocument doc;
    if (!BuildRtfDocument(bytes, doc))
        DecodePlainText(bytes, doc);
    return doc;
}

// rtf_ is computed from source_, which is declared, and so initialised, before it.
DocumentFileRead::DocumentFileRead(const std::string& path)
    : source_(ByteSource::OpenFile(path)), rtf_(BeginsAsRtf(*source_)) {
    if (rtf_ && source_->Size() > kMaxRtfBytes)
        throw EDocumentTooLarge(RtfTooLargeMessage());
}

std::optional<PlainTextStart> DocumentFileRead::StartInBackground() {
    if (rtf_ || source_ == nullptr || source_->Size() < kPassInBackgroundBytes)
        return std::nullopt;
    kept_ = LoadTextIndex(*source_, &keptHeadings_);
    // With a stored index found, no pass is started; Build loads from that index.
    if (kept_)
        return std::nullopt;
    return StartUnindexedPlainText(source_);
}

// The source is moved out on every path, so a second Build finds source_ null.
TextDocument DocumentFileRead::Build(const std::atomic<bool>* cancel) {
    const auto cancelled = [cancel] {
        return cancel != nullptr && cancel->load(std::memory_order_relaxed);
    };
    TextDocument doc;
    if (!rtf_) {
        if (kept_)
            LoadPlainText(std::move(source_), std::move(*kept_), doc);
        else
            LoadPlainText(std::move(source_), doc);
        return doc;
    }
    // RTF is read whole: what a paragraph looks like depends on everything before it.
    const std::shared_ptr<const ByteSource> source = std::move(source_);
    QByteArray bytes(static_cast<qsizetype>(source->Size()), Qt::Uninitialized);
    if (bytes.size() >= kLargeBufferBytes) {
        AdviseHugePages(bytes.constData(), bytes.size());
        PopulatePages(bytes.constData(), bytes.size());
    }
    // In slices, so that a cancel is seen while a big file is read.
    constexpr qsizetype kSlice = qsizetype{8} << 20;
    for (qsizetype at = 0; at < bytes.size(); at += kSlice) {
        if (cancelled())
            throw ReadCancelled();
        const qsizetype n = std::min(kSlice, bytes.size() - at);
        // Fails when the file changed, shrank or could not be read since it was opened.
        if (!source->Read(at, n, bytes.data() + at))
            throw EOutOfResources();
    }
    const bool rtf = BuildRtfDocument(bytes, doc, cancel);
    if (cancelled())
        throw ReadCancelled();
    // Bytes that began like RTF but did not build are decoded as plain text.
    if (!rtf)
        DecodePlainText(bytes, doc);
    return doc;
}

TextDocument LoadDocumentFile(const std::string& path) {
    return DocumentFileRead(path).Build();
}

QFuture<DocumentReadResult>
ReadDocumentInBackground(DocumentFileRead file, std::shared_ptr<const std::atomic<bool>> cancel) {
    // The hook is copied when the lambda is made, on the caller's thread, not on the worker.
    return QtConcurrent::run(
        [file = std::move(file), cancel = std::move(cancel), hook = ReadHook()]() mutable {
            DocumentReadResult result;
            try {
                if (hook)
                    hook(*cancel);
                result.document = std::make_shared<TextDocument>(file.Build(cancel.get()));
            } catch (...) {
                // ReadCancelled and every other exception from the hook or Build are handed over
                // here.
                result.error = std::current_exception();
            }
            return result;
        });
}

QFuture<std::optional<Headings>>
ReadHeadingsInBackground(std::shared_ptr<const LaterHeadings> later) {
    return QtConcurrent::run([later = std::move(later)]() -> std::optional<Headings> {
        try {
            return later->Read();
        } catch (...) {
            return std::nullopt; // out of memory: no chapters, as for a file that changed
        }
    });
}

void SetBackgroundReadHook(BackgroundReadHook hook) {
    ReadHook() = std::move(hook);
}

BackgroundReadHook CurrentBackgroundReadHook() {
    return ReadHook();
}

} // namespace lirabo
