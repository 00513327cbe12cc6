#pragma once
// A lazy layout of a TextDocument for one width and font: only the pieces that
// are asked for are laid out, and a small LRU cache keeps them. Paragraphs longer
// than kPieceLength are cut into pieces where a line starts in the layout of the
// whole paragraph, at the line holding each multiple of kPieceLength from the
// paragraph start, so lines flow across pieces as if the paragraph were laid out
// whole (justified lines included). A cut is found by laying out from the cut
// before it; the cuts are kept, so each is found once per width and font, and a
// piece is still found from any offset by arithmetic.
//
// The unit of scrolling is a line (a row): a line of text, or a picture.

#include "document/TextDocument.h"

#include <QFont>
#include <QRectF>
#include <QString>
#include <QTextLayout>
#include <compare>
#include <cstddef>
#include <map>
#include <memory>
#include <vector>

class QPaintDevice;

namespace lirabo {

// A line of the document: its paragraph, the piece of the paragraph, the row in the piece.
struct LinePos {
    std::size_t paragraph = 0;
    int piece = 0;
    int row = 0;
    // NOLINTNEXTLINE(modernize-use-nullptr): clang-tidy 14 misreads the defaulted <=>
    friend auto operator<=>(const LinePos&, const LinePos&) = default;
};

struct LaidRow {
    qreal y = 0;         // top of the row's band, from the piece's origin
    qreal height = 0;    // the band's height (line spacing applied)
    qsizetype start = 0; // document offsets relative to the piece start
    qsizetype end = 0;
    int line = 0; // index of the QTextLine in the piece's layout
};

struct LaidPiece {
    std::size_t paragraph = 0;
    int index = 0;
    qsizetype start = 0; // relative to the paragraph start
    qsizetype end = 0;
    std::unique_ptr<QTextLayout> layout; // null for a picture
    QRectF pictureRect;                  // where the picture goes, from the piece's origin
    std::vector<LaidRow> rows;           // never empty
    qreal height = 0;                    // including space before (first piece) and after (last)
    qsizetype preeditAt = -1;            // relative to the piece start, -1 without pre-edit
    qsizetype preeditLength = 0;

    // Position in the layout's text (which holds the pre-edit) of a document offset
    // relative to the piece start, and back (a place inside the pre-edit is its start).
    [[nodiscard]] int LayoutPosition(qsizetype rel) const;
    [[nodiscard]] qsizetype DocumentPosition(int layoutPos) const;
};

class ReadingLayout {
public:
    static constexpr qsizetype kPieceLength = 4096;
    static constexpr qsizetype kBreakSearch = 512; // how far back a cut looks for a break
    static constexpr std::size_t kCachePieces = 96;
    static constexpr qsizetype kCacheChars = 160 * 1024;
    // Pieces of the last paragraph whose cuts may be found to know its last line.
    static constexpr int kQuickPieces = 8;

    // The document is not owned and must outlive its use here; call again after it changes.
    void SetDocument(const TextDocument* doc);
    void SetWidth(qreal width);
    void SetFont(const QFont& font);
    void SetPaintDevice(const QPaintDevice* device);
    // Pre-edit text shown at document offset `pos` (none when `text` is empty);
    // `formats` are relative to the pre-edit text.
    void SetPreedit(qsizetype pos, const QString& text,
                    const QList<QTextLayout::FormatRange>& formats = {});
    // Drops every laid-out piece.
    void Clear();
    // Paragraphs [first, first + removed) were replaced by `inserted` new ones.
    // `changedFrom`, when given, is the first offset that changed: cuts before it stay.
    void ParagraphsReplaced(std::size_t first, std::size_t removed, std::size_t inserted,
                            qsizetype changedFrom = -1);

    [[nodiscard]] qreal Width() const { return width_; }
    [[nodiscard]] const QFont& Font() const { return font_; }
    [[nodiscard]] std::size_t CachedPieces() const { return cache_.size(); }

    // Pieces of a paragraph; start and end are absolute document offsets. Finding a
    // piece's ends may lay out text to find its cuts, which are kept.
    [[nodiscard]] int PieceCount(std::size_t para) const;
    [[nodiscard]] qsizetype PieceStart(std::size_t para, int piece);
    [[nodiscard]] qsizetype PieceEnd(std::size_t para, int piece);
    [[nodiscard]] std::shared_ptr<const LaidPiece> Piece(std::size_t para, int piece);
    // Steps to the following / preceding piece; false at the document's end / start.
    bool NextPiece(std::size_t& para, int& piece) const;
    bool PreviousPiece(std::size_t& para, int& piece) const;

    // The line holding `offset` (clamped to the document; a separator belongs to
    // the end of its paragraph).
    [[nodiscard]] LinePos LineAt(qsizetype offset);
    [[nodiscard]] LinePos LastLine();
    // True when finding the last line lays out little: the last paragraph is
    // short, or its pieces are known nearly to its end.
    [[nodiscard]] bool LastLineIsQuick() const;
    bool NextLine(LinePos& line);
    bool PreviousLine(LinePos& line);
    // Moves by n lines (negative: up) and returns how many lines it moved.
    int MoveLines(LinePos& line, int n);

    [[nodiscard]] qsizetype LineStart(const LinePos& line);
    [[nodiscard]] qsizetype LineEnd(const LinePos& line);
    [[nodiscard]] qreal LineHeight(const LinePos& line);
    // From the top of `line` to the top of the next line (the gap between pieces included).
    [[nodiscard]] qreal Advance(const LinePos& line);

    // The caret's x for `offset` on `line` (extra: a pre-edit cursor position added
    // when the offset is the pre-edit point), and the offset nearest to x.
    [[nodiscard]] qreal CursorX(const LinePos& line, qsizetype offset, int preeditCursor = 0);
    [[nodiscard]] qsizetype OffsetAtX(const LinePos& line, qreal x);

    // Page arithmetic for a view of `height` px whose top line is `top` at y = 0.
    // The top of the next page: the first line not wholly visible (at least one line on).
    [[nodiscard]] LinePos PageDown(const LinePos& top, qreal height);
    // The top of the previous page: the page whose last wholly visible line is the one
    // above `top` (at least one line back).
    [[nodiscard]] LinePos PageUp(const LinePos& top, qreal height);
    // The highest top that keeps `line` wholly visible (as the page's last line).
    [[nodiscard]] LinePos TopShowingAtBottom(const LinePos& line, qreal height);
    // The top of the last page: its last line is the document's last line.
    [[nodiscard]] LinePos LastPageTop(qreal height) {
        return TopShowingAtBottom(LastLine(), height);
    }
    [[nodiscard]] bool IsWhollyVisible(const LinePos& top, const LinePos& line, qreal height);
    // True when the document from `line` to its end is no taller than `height`
    // (lays out one screenful at most); from the start: the whole document.
    [[nodiscard]] bool FitsIn(qreal height, LinePos line = {});

private:
    // The end of a piece: found (and kept in cuts_) the first time it is asked for.
    [[nodiscard]] qsizetype CutAfter(std::size_t para, int piece);
    // The start of the line holding the j+1-th multiple of kPieceLength, laid out from `from`.
    [[nodiscard]] qsizetype LineCut(std::size_t para, int j, qsizetype from) const;
    [[nodiscard]] qsizetype NominalCut(std::size_t para, int piece) const;
    [[nodiscard]] QList<QTextLayout::FormatRange> Runs(std::size_t para, qsizetype from,
                                                       qsizetype to) const;
    // The text [from, to) of `para` set up as every line of the paragraph is laid out
    // (wrapping, alignment, runs), with the pre-edit where `place` holds it.
    [[nodiscard]] std::unique_ptr<QTextLayout>
    TextLayout(std::size_t para, qsizetype from, qsizetype to, const LaidPiece& place) const;
    // Gives `line` its width in `para`; returns its indent. `paragraphFirst`: the
    // paragraph's first line, which takes the first-line indent.
    qreal SetLineWidth(QTextLine& line, std::size_t para, bool paragraphFirst) const;
    [[nodiscard]] int PieceAt(std::size_t para, qsizetype offset);
    std::shared_ptr<LaidPiece> Build(std::size_t para, int piece);
    void Evict();

    const TextDocument* doc_ = nullptr;
    const QPaintDevice* device_ = nullptr;
    QFont font_;
    qreal width_ = 100;
    qsizetype preeditPos_ = -1;
    QString preedit_;
    QList<QTextLayout::FormatRange> preeditFormats_;

    struct Entry {
        std::shared_ptr<LaidPiece> piece;
        quint64 used = 0;
    };
    std::vector<Entry> cache_;
    // Ends of the pieces of long paragraphs found so far, relative to the paragraph start.
    std::map<std::size_t, std::vector<qsizetype>> cuts_;
    quint64 clock_ = 0;
    qsizetype cachedChars_ = 0;
};

} // namespace lirabo
