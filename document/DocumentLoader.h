#pragma once
// Loading a document the way the reader does: as RTF first, and when the bytes
// are not RTF, as plain text. RTF is read whole, so the reader reads it on Qt's
// thread pool (ReadDocumentInBackground) while the window goes on answering.

#include "document/ByteSource.h"
#include "document/PlainTextPass.h"
#include "document/TextDocument.h"
#include "document/TextIndexCache.h"

#include <QByteArrayView>
#include <QFuture>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lirabo {

TextDocument LoadDocument(QByteArrayView bytes);

// A read ended by its cancel flag; its document is thrown away.
class ReadCancelled : public std::exception {
public:
    [[nodiscard]] const char* what() const noexcept override { return "the read was cancelled"; }
};

// A document file opened and told RTF or plain text, not yet read. It owns its
// byte source; Build may run on any one thread at a time.
class DocumentFileRead {
public:
    // Throws EFOpenError when the file cannot be opened or is not a regular
    // file, EDocumentTooLarge for RTF past its limit.
    explicit DocumentFileRead(const std::string& path);

    // RTF is read whole when built; plain text is read as it comes on screen.
    [[nodiscard]] bool ReadsWhole() const { return rtf_; }

    // Plain text worth counting in the background (PlainTextPass.h): its start;
    // nothing when Build should read it (RTF, small, a kept index, too long).
    // A kept index found here is the one Build uses: it is read once, and
    // the document is built without its chapter headings, which KeptHeadings
    // reads (off the window's thread, once the first page shows).
    std::optional<PlainTextStart> StartInBackground();
    [[nodiscard]] const std::shared_ptr<const LaterHeadings>& KeptHeadings() const {
        return keptHeadings_;
    }

    // Builds the document; once only. Throws EOutOfResources when the file
    // cannot be read, ReadCancelled soon after `*cancel` turns true.
    TextDocument Build(const std::atomic<bool>* cancel = nullptr);

private:
    std::shared_ptr<const ByteSource> source_;
    bool rtf_ = false;
    std::optional<StoredTextIndex> kept_;
    std::shared_ptr<const LaterHeadings> keptHeadings_;
};

// Loads the file at once: DocumentFileRead(path).Build().
TextDocument LoadDocumentFile(const std::string& path);

// What a background read hands over: the document, or what Build threw.
struct DocumentReadResult {
    std::shared_ptr<TextDocument> document;
    std::exception_ptr error;
};

// Builds `file` on Qt's global thread pool. The worker owns the file and the
// document until the future holds the result; the flag is all it shares, and
// setting it ends the read within milliseconds (error ReadCancelled).
QFuture<DocumentReadResult>
ReadDocumentInBackground(DocumentFileRead file, std::shared_ptr<const std::atomic<bool>> cancel);

// Reads `later` on Qt's global thread pool.
QFuture<std::optional<Headings>>
ReadHeadingsInBackground(std::shared_ptr<const LaterHeadings> later);

// Tests hold a background read here: the worker calls the hook, with the read's
// cancel flag, before it builds. Reads started later take it; empty removes it.
using BackgroundReadHook = std::function<void(const std::atomic<bool>& cancel)>;
void SetBackgroundReadHook(BackgroundReadHook hook);
// The hook a worker started now takes (the block pass's too).
BackgroundReadHook CurrentBackgroundReadHook();

} // namespace lirabo
