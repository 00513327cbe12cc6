#pragma once
// Reads RTF into the plain model of RtfDocument.h, as a word processor
// shows it: body text only (no tables of fonts, styles or document info,
// no headers, footers, footnotes or field instructions), with character
// and paragraph formats and PNG/JPEG pictures. Nothing in a document is
// followed or run. Time is linear in the input; memory is bounded by the
// input size and the limits below.

#include "rtf/RtfDocument.h"

#include <cstddef>
#include <optional>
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
};

// True when the bytes begin, after optional blanks, with {\rtf or {\urtf.
[[nodiscard]] bool LooksLikeRtf(std::string_view bytes);

// Reads `bytes`; std::nullopt when they do not begin as RTF. Any input that
// begins as RTF gives a document, with what could be read of it.
[[nodiscard]] std::optional<Document> Read(std::string_view bytes, CodePageDecoder& decoder,
                                           const Limits& limits = {});

// The Windows code page of an RTF \fcharset, or 0 for one that means
// "the document's code page" (1 DEFAULT_CHARSET) or is unknown.
[[nodiscard]] int CodePageOfCharset(int charset);

} // namespace lirabo::rtf
