#pragma once
// The document that the reading view shows: its text (for plain text, blocks
// of the file decoded as they come on screen), where each paragraph starts,
// and, for RTF only, the formatting of each paragraph.
//
// The reading position is an offset into the text in UTF-16 code units, so it
// means the same thing for plain text and RTF, and for every encoding. It is
// stored as an offset of the document as opened (OriginalOffset): nothing typed
// is ever saved, so nothing typed may move it.

#include "document/ParagraphStyles.h"
#include "document/TextHeadings.h"
#include "document/TextPieces.h"

#include <QString>
#include <cstddef>
#include <memory>

namespace lirabo {

class TextDocument {
public:
    // Everything shown, paragraphs separated by '\n'. A '\r' right before a '\n'
    // belongs to the separator and is not part of the paragraph.
    TextPieces text;
    // Every paragraph's style for RTF; none for plain text.
    ParagraphStyles styles;

    // The chapter headings, in order, at their offsets in the document as
    // opened; null for none. Shared: copies of a document never copy them.
    std::shared_ptr<const Headings> headings;

    QString format;   // "rtf" or "plain", for tools only: the view goes by IsRich()
    QString encoding; // the encoding the text was decoded from, e.g. "GB18030", "UTF-8"

    [[nodiscard]] qsizetype Size() const { return text.Size(); }
    [[nodiscard]] QChar At(qsizetype pos) const { return text.At(pos); }
    [[nodiscard]] QString Mid(qsizetype from, qsizetype n) const { return text.Mid(from, n); }
    // The whole text at once: for small documents and tests.
    [[nodiscard]] QString Text() const { return text.ToString(); }
    // The offset in the document as opened of `pos` in this text, edits included.
    [[nodiscard]] qsizetype OriginalOffset(qsizetype pos) const { return text.OriginalOffset(pos); }
    // Where the offset `original` of the document as opened is in this text.
    [[nodiscard]] qsizetype OffsetOfOriginal(qsizetype original) const {
        return text.OffsetOfOriginal(original);
    }

    // An empty document has one empty paragraph.
    [[nodiscard]] std::size_t ParagraphCount() const {
        return static_cast<std::size_t>(text.Newlines()) + 1;
    }
    [[nodiscard]] bool IsRich() const { return !styles.IsEmpty(); }

    // Start of paragraph i and the end of its text, without its separator.
    [[nodiscard]] qsizetype ParagraphStart(std::size_t i) const {
        return i == 0 ? 0 : text.NewlineOffset(static_cast<qsizetype>(i) - 1) + 1;
    }
    [[nodiscard]] qsizetype ParagraphEnd(std::size_t i) const;
    [[nodiscard]] QString ParagraphText(std::size_t i) const {
        return Mid(ParagraphStart(i), ParagraphEnd(i) - ParagraphStart(i));
    }

    // The paragraph holding offset `pos` (clamped to the document).
    [[nodiscard]] std::size_t ParagraphAt(qsizetype pos) const {
        return static_cast<std::size_t>(text.NewlinesBefore(pos));
    }
};

} // namespace lirabo
