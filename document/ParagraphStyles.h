#pragma once
// The formatting of a rich document's paragraphs, kept compact: a paragraph
// costs one table index, a run of formatted text one small record, and the
// formats themselves are kept once in tables that every copy shares. So a
// document of millions of short paragraphs or one-letter runs stays a small
// multiple of its file, and a copy (the view's private copy, an undo step)
// costs its records, never its formats.
//
// Runs are kept for the whole document in one sequence ordered by paragraph,
// so paragraphs without runs cost nothing for them. Every container grows
// without reallocating what it holds, so building never holds a store twice.

#include "document/DocumentPicture.h"

#include <QImage>
#include <QList>
#include <QTextCharFormat>
#include <QTextLayout>
#include <Qt>
#include <cstddef>
#include <deque>
#include <memory>
#include <utility>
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

    bool operator==(const ParagraphFormatPixels&) const = default;
};

// A run of formatted characters: [start, start + length) counted from its
// paragraph's first character, in the character format `format` of the
// document's table. Text outside every run is in the view's own format: a
// format without a foreground brush is in the automatic colour and is drawn in
// the view's font colour; likewise for the font family and size when unset.
struct StyledRun {
    quint32 paragraph = 0;
    qint32 start = 0;
    qint32 length = 0;
    quint32 format = 0;
};

class ParagraphStyles {
public:
    using RunIterator = std::deque<StyledRun>::const_iterator;
    // The runs of one paragraph, in order.
    class RunRange {
    public:
        RunRange(const RunIterator& b, const RunIterator& e) : begin_(b), end_(e) {}
        [[nodiscard]] RunIterator begin() const { return begin_; }
        [[nodiscard]] RunIterator end() const { return end_; }
        [[nodiscard]] std::size_t size() const { return static_cast<std::size_t>(end_ - begin_); }
        [[nodiscard]] bool empty() const { return begin_ == end_; }

    private:
        RunIterator begin_;
        RunIterator end_;
    };

    ParagraphStyles();

    // How many paragraphs have a style: all of a rich document's, none of plain text's.
    [[nodiscard]] std::size_t Count() const { return formats_.size(); }
    [[nodiscard]] bool IsEmpty() const { return formats_.empty(); }

    // The paragraph's format; the default one past the last paragraph.
    [[nodiscard]] const ParagraphFormatPixels& Format(std::size_t para) const;
    [[nodiscard]] RunRange Runs(std::size_t para) const;
    [[nodiscard]] const QTextCharFormat& CharFormat(const StyledRun& run) const;
    // The paragraph's runs as Qt's text layout takes them, from the paragraph's start.
    [[nodiscard]] QList<QTextLayout::FormatRange> FormatRanges(std::size_t para) const;
    // When not null, the paragraph is a picture (its text is one U+FFFC).
    [[nodiscard]] const DocumentPicture* Picture(std::size_t para) const;
    [[nodiscard]] bool IsPicture(std::size_t para) const { return Picture(para) != nullptr; }

    // Building, paragraph by paragraph. The formats are added to the tables as
    // they are (the builder knows which are the same); a run's format index
    // needs to be in the table only once the document is shown.
    quint32 AddParagraphFormat(const ParagraphFormatPixels& format);
    quint32 AddCharFormat(const QTextCharFormat& format);
    void AppendParagraph(quint32 paragraphFormat);
    // A run of the last paragraph, after its other runs.
    void AppendRun(qint32 start, qint32 length, quint32 charFormat);
    // Makes the last paragraph a picture.
    void SetPicture(std::shared_ptr<const DocumentPicture> picture);
    // A paragraph of the given formats, each kept once in the tables: for
    // documents made by hand. Runs are relative to the paragraph's start.
    void Append(const ParagraphFormatPixels& format = {},
                const QList<QTextLayout::FormatRange>& runs = {}, const QImage& picture = {});

    // Edits, offsets relative to the paragraph's start. Typed text joins the
    // run it continues: the one ending at `at`, or the one starting at the
    // paragraph's start when typing there.
    void InsertIntoRuns(std::size_t para, qsizetype at, qsizetype n);
    void RemoveFromRuns(std::size_t para, qsizetype at, qsizetype n);
    // Cuts the paragraph at `at`; both halves keep its format, the picture
    // stays with the half that holds its character.
    void Split(std::size_t para, qsizetype at);
    // Joins paragraph para + 1, whose text now follows the `length` units of
    // para's. An empty paragraph takes on the one joined to it.
    void MergeWithNext(std::size_t para, qsizetype length);
    void Erase(std::size_t first, std::size_t count);
    void ClearPicture(std::size_t para);
    // Paragraphs [first, first + count) (clamped), sharing the tables.
    [[nodiscard]] ParagraphStyles Slice(std::size_t first, std::size_t count) const;
    // Puts `with` in place of paragraphs [first, first + count).
    void Replace(std::size_t first, std::size_t count, const ParagraphStyles& with);

private:
    struct Tables {
        std::vector<ParagraphFormatPixels> paragraph;
        std::vector<QTextCharFormat> character;
    };

    Tables& OwnTables(); // the tables, no longer shared with any copy
    [[nodiscard]] std::pair<std::size_t, std::size_t> RunIndexes(std::size_t para) const;
    // Adds `delta` to the paragraph of every run and picture from index `fromRun`
    // and paragraph `fromPara` on.
    void ShiftParagraphs(std::size_t fromRun, std::size_t fromPara, qsizetype delta);
    [[nodiscard]] std::size_t PictureIndex(std::size_t para) const; // first at or after

    std::shared_ptr<Tables> tables_;
    std::deque<quint32> formats_; // each paragraph's index into tables_->paragraph
    std::deque<StyledRun> runs_;  // ordered by paragraph, then start
    // by paragraph; copies of the document share them
    std::vector<std::pair<quint32, std::shared_ptr<const DocumentPicture>>> pictures_;
};

} // namespace lirabo
