#pragma once
// Reads RTF into the plain model of RtfDocument.h, as a word processor
// shows it: body text only (no tables of fonts, styles or document info,
// no headers, footers, footnotes or field instructions), with character
// and paragraph formats and PNG/JPEG pictures. Nothing in a document is
// followed or run. Time is linear in the input; memory is bounded by the
// input size and the limits below.

#include "rtf/RtfDocument.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lirabo::rtf {

// Turns code-page bytes into UTF-16; the reader batches consecutive bytes
// of one code page into one call, so double-byte characters arrive whole.
class CodePageDecoder {
public:
    virtual ~CodePageDecoder() = default;
    // Appends the text of `bytes`, in the Windows code page `windowsCodePage`
    // (1252, 936, 950, 932, ...), to `out`. Each call stands alone; bytes that
    // do not decode become U+FFFD. An unknown code page is read as 1252.
    virtual void Decode(int windowsCodePage, std::string_view bytes, std::u16string& out) = 0;
};

struct Limits {
    // Groups deeper than this share the state of the deepest tracked group
    // and are only counted.
    std::size_t maxGroupDepth = 1024;
    // Reading stops (the document is marked truncated) at this many paragraphs.
    std::size_t maxParagraphs = std::size_t{1} << 21;
    // A picture with more encoded bytes than this is left out.
    std::size_t maxPictureBytes = std::size_t{64} << 20;
    // Text in a format new past this many different ones is shown unformatted,
    // so that a format that changes at every letter costs no more than this.
    std::size_t maxCharFormats = std::size_t{1} << 14;
    // Reading stops soon after this turns true (another thread may set it);
    // what was read by then is incomplete and the caller throws it away.
    const std::atomic<bool>* cancel = nullptr;
};

// A run as the reader hands it over: its length in UTF-16 code units and its
// format, an index into the reader's table of the formats met so far.
struct RunSpan {
    std::uint32_t length = 0;
    std::uint32_t format = 0;
};
// A paragraph's runs: a deque, so that a paragraph of millions of runs grows
// without ever holding them twice.
using RunSpans = std::deque<RunSpan>;

// Receives a document paragraph by paragraph while it is read, so that each
// piece is held once: the reader writes the text of the paragraph being read
// straight into the sink's own store, and hands over the rest at its end.
class ParagraphSink {
public:
    virtual ~ParagraphSink() = default;
    // The text of the paragraph being read: what was written since the last end.
    [[nodiscard]] virtual std::size_t Size() const = 0;
    [[nodiscard]] virtual char16_t At(std::size_t i) const = 0;
    virtual void Append(std::u16string_view s) = 0;
    virtual void Replace(std::size_t from, std::size_t to, std::u16string_view s) = 0;
    // Ends the paragraph written so far. `runs` cover its text; a run's format is
    // formats[run.format], a table that only grows while the document is read.
    // The sink may take the runs out of `runs` as it reads them.
    virtual void EndParagraph(const ParagraphFormatTwips& format, RunSpans& runs,
                              std::span<const CharFormat> formats) = 0;
    // A picture's own paragraph (its text, one U+FFFC, is not written); it comes
    // only when no text was written since the last end.
    virtual void PictureParagraph(const ParagraphFormatTwips& format,
                                  std::unique_ptr<Picture> picture) = 0;
};

// True when the bytes begin, after optional blanks, with {\rtf or {\urtf.
[[nodiscard]] bool LooksLikeRtf(std::string_view bytes);

// Reads `bytes`; std::nullopt when they do not begin as RTF. Any input that
// begins as RTF gives a document, with what could be read of it.
[[nodiscard]] std::optional<Document> Read(std::string_view bytes, CodePageDecoder& decoder,
                                           const Limits& limits = {});

// Reads `bytes` into `sink`, as Read does; text written after the last
// paragraph's end is not part of the document.
[[nodiscard]] std::optional<DocumentInfo> ReadInto(std::string_view bytes, CodePageDecoder& decoder,
                                                   ParagraphSink& sink, const Limits& limits = {});

// The Windows code page of an RTF \fcharset, or 0 for one that means
// "the document's code page" (1 DEFAULT_CHARSET) or is unknown.
[[nodiscard]] int CodePageOfCharset(int charset);

} // namespace lirabo::rtf
