#pragma once
// A lazy layout of a TextDocument for one width and font: only the pieces that
// are asked for are laid out, and a small LRU cache keeps them.
//
// Paragraphs longer than kPieceLength are laid out in pieces, cut near each
// multiple of kPieceLength from the paragraph's start (never after it, so a
// piece is found from any offset by arithmetic). Every kRestartPieces-th cut
// is a restart: a break opportunity chosen from the text around its multiple
// alone (after a sentence's end when one is near), where a line starts afresh.
// Between restarts (and the paragraph's ends) lies a stretch, whose lines are
// exactly those of Qt's layout of the whole stretch: inside it, a piece ends
// where a line starts in that layout, found by laying out from the piece's
// start, and a little text after a cut comes along out of sight so that lines
// break and justify across pieces as in the whole stretch. So:
// - the pieces tile the paragraph: no character is skipped or laid out twice;
// - every cut depends on the text, the width and the font alone, never on
//   where the reading came from, so a place shows the same lines however it
//   is reached, and scrolling back meets the lines scrolling down met;
// - finding the line at any offset lays out at most kRestartPieces pieces,
//   wherever it lies in a paragraph of any length;
// - the one cost: the line before a restart may end short (once every
//   kRestartPieces * kPieceLength characters, at most).
// The cuts found are kept, each found once per width and font.
//
// One line start may be kept at a given character (StartLineAt, for the zoom:
// the top line keeps beginning where it began). Its paragraph is then laid out
// as two parts, each cut in pieces as above from its own start: the line before
// that character ends short there, and the lines after it start afresh from it.
// The pieces of the second part follow those of the first in the paragraph's
// numbering. Any other change of the layout (width, font, paint device,
// document) drops it.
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
#include <optional>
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
    static constexpr int kRestartPieces = 2;
    static constexpr std::size_t kCachePieces = 96;
    static constexpr qsizetype kCacheChars = 160 * 1024;

    // The document is not owned and must outlive its use here; call again after it changes.
    void SetDocument(const TextDocument* doc);
    void SetWidth(qreal width);
    void SetFont(const QFont& font);
    void SetPaintDevice(const QPaintDevice* device);
    // Pre-edit text shown at document offset `pos` (none when `text` is empty);
    // `formats` are relative to the pre-edit text.
    void SetPreedit(qsizetype pos, const QString& text,
                    const QList<QTextLayout::FormatRange>& formats = {});
    // Drops every laid-out piece and the kept line start.
    void Clear();
    // A line starts at `offset` from now on (see above); nothing changes where a
    // line starts there already or at a paragraph's ends. A negative offset (or
    // any later call) drops the line start kept before.
    void StartLineAt(qsizetype offset);
    // The offset StartLineAt keeps a line start at, -1 for none.
    [[nodiscard]] qsizetype KeptLineStart() const;
    // Paragraphs [first, first + removed) were replaced by `inserted` new ones.
    void ParagraphsReplaced(std::size_t first, std::size_t removed, std::size_t inserted);

    [[nodiscard]] qreal Width() const { return width_; }
    [[nodiscard]] const QFont& Font() const { return font_; }
    [[nodiscard]] std::size_t CachedPieces() const { return cache_.size(); }
    [[nodiscard]] std::size_t KeptCuts() const;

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
    // when the offset is the pre-edit point), and the offset nearest to x (with
    // `onCharacter`, the start of the character under x).
    [[nodiscard]] qreal CursorX(const LinePos& line, qsizetype offset, int preeditCursor = 0);
    [[nodiscard]] qsizetype OffsetAtX(const LinePos& line, qreal x, bool onCharacter = false);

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
    // A paragraph's part laid out on its own: the whole paragraph, or one side of
    // the kept line start. Absolute offsets; its pieces are [firstPiece, firstPiece + pieces).
    struct Part {
        qsizetype start = 0;
        qsizetype end = 0;
        int firstPiece = 0;
        int pieces = 1;
    };
    [[nodiscard]] static int PiecesOf(qsizetype length);
    // The part holding `piece`, and the part holding `offset` (the kept line start
    // itself is the second part's).
    [[nodiscard]] Part PartOf(std::size_t para, int piece) const;
    [[nodiscard]] Part PartAt(std::size_t para, qsizetype offset) const;
    // Forgets the pieces and cuts laid out for `para`.
    void ForgetParagraph(std::size_t para);
    // The end of a piece: found (and kept in cuts_) the first time it is asked for.
    [[nodiscard]] qsizetype CutAfter(std::size_t para, int piece);
    [[nodiscard]] static bool IsRestart(int cut) { return (cut + 1) % kRestartPieces == 0; }
    // True when the lines start afresh after `piece`: a restart or its part's end.
    [[nodiscard]] bool EndsStretch(std::size_t para, int piece) const;
    // The start of the line holding the j+1-th multiple of kPieceLength from the
    // part's start, laid out from `from`.
    [[nodiscard]] qsizetype LineCut(std::size_t para, const Part& part, int j,
                                    qsizetype from) const;
    // The break opportunity at or nearest before the j+1-th multiple of
    // kPieceLength from the part's start (within kBreakSearch), the nearest after
    // a sentence's end when `afterSentence` and there is one.
    [[nodiscard]] qsizetype BreakNear(const Part& part, int j, bool afterSentence) const;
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
    // Ends of the pieces of long paragraphs found so far, by paragraph and piece,
    // relative to the paragraph start.
    std::map<std::size_t, std::map<int, qsizetype>> cuts_;
    // The kept line start: its paragraph and its offset from the paragraph's start.
    struct Split {
        std::size_t paragraph = 0;
        qsizetype at = 0;
    };
    std::optional<Split> split_;
    quint64 clock_ = 0;
    qsizetype cachedChars_ = 0;
};

} // namespace lirabo
