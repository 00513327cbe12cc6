#pragma once
// The document that the reading view shows: its whole text in one QString,
// an index of where each paragraph starts, and, for RTF only, the
// formatting of each paragraph.
//
// Plain text is decoded straight into `text` and indexed once; nothing else
// is built until a paragraph comes on screen. The reading position is an
// offset into `text` (UTF-16 code units), so it means the same thing for
// plain text and RTF.

#include <QImage>
#include <QList>
#include <QString>
#include <QTextLayout>
#include <Qt>
#include <cstddef>
#include <vector>

namespace lirabo {

// Paragraph formatting, in pixels at 96 dpi (RTF twips are converted by the builder).
struct ParagraphFormatPixels {
    Qt::Alignment alignment = Qt::AlignLeft; // AlignLeft, AlignRight, AlignHCenter or AlignJustify
    qreal leftIndent = 0;
    qreal rightIndent = 0;
    qreal firstLineIndent = 0; // may be negative (a hanging indent)
    qreal spaceBefore = 0;
    qreal spaceAfter = 0;
    // 0: single spacing; > 0: at least this line height; < 0: exactly -lineSpacing.
    qreal lineSpacing = 0;
};

// The formatting of one paragraph of a rich document.
struct ParagraphStyle {
    ParagraphFormatPixels format;
    // Character formats, with `start` relative to the paragraph's first character.
    // A format without a foreground brush is in the automatic colour and is drawn
    // in the view's font colour; likewise for the font family and size when unset.
    QList<QTextLayout::FormatRange> runs;
    // When not null, the paragraph is a picture (its text is one U+FFFC).
    QImage image;
};

class TextDocument {
public:
    // Everything shown, paragraphs separated by '\n'. A '\r' right before a '\n'
    // belongs to the separator and is not part of the paragraph.
    QString text;
    // Offset of the first character of each paragraph, ascending; the first is 0.
    // An empty document has one empty paragraph.
    std::vector<qsizetype> paragraphStarts{0};
    // One entry per paragraph for RTF; empty for plain text.
    std::vector<ParagraphStyle> styles;

    QString format;   // "rtf" or "plain"
    QString encoding; // the encoding the text was decoded from, e.g. "GB18030", "UTF-8"

    [[nodiscard]] std::size_t ParagraphCount() const { return paragraphStarts.size(); }
    [[nodiscard]] bool IsRich() const { return !styles.empty(); }

    // Start of paragraph i and the end of its text, without its separator.
    [[nodiscard]] qsizetype ParagraphStart(std::size_t i) const { return paragraphStarts[i]; }
    [[nodiscard]] qsizetype ParagraphEnd(std::size_t i) const {
        qsizetype end = i + 1 < paragraphStarts.size() ? paragraphStarts[i + 1] - 1 : text.size();
        if (i + 1 < paragraphStarts.size() && end > paragraphStarts[i] && text[end - 1] == u'\r')
            --end;
        return end;
    }
    [[nodiscard]] QStringView ParagraphText(std::size_t i) const {
        return QStringView(text).mid(ParagraphStart(i), ParagraphEnd(i) - ParagraphStart(i));
    }

    // The paragraph holding offset `pos` (clamped to the document).
    [[nodiscard]] std::size_t ParagraphAt(qsizetype pos) const;

    // Rebuilds paragraphStarts from the '\n's in text.
    void IndexParagraphs();
};

} // namespace lirabo
