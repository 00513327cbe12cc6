#pragma once
// Where the reader is in the reading view, without the widget: the top line, the
// caret and the selection, and the keys' moves of them (by character, line and
// page, to a line's or the document's ends, extending the selection or not).
//
// The top line is kept as an offset whose line is the top line, so that a saved
// reading position brings back the same page across resizes and font changes.
// Until the reader moves the caret it is the top line's first character; a caret
// that scrolling leaves off the page comes back to it, so that typing edits
// where the reader is. The page is the text area its Host gives.

#include "document/TextDocument.h"
#include "layout/DocumentEditing.h"
#include "layout/ReadingLayout.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTextLayout>
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace lirabo {

class ReadingCursor {
public:
    // What the cursor is shown in.
    class Host {
    public:
        // The text area: the width lines are laid out at and the page's height.
        [[nodiscard]] virtual QSizeF PageSize() const = 0;
        // The text changed: the view lays itself out again.
        virtual void TextChanged() {}
        // The top line moved.
        virtual void TopMoved() {}
        // The caret was put somewhere (maybe where it was): it shows at once.
        virtual void CaretPlaced() {}
        // The caret or the selection may have moved.
        virtual void SelectionMoved() {}

    protected:
        ~Host() = default;
    };

    // The keys' moves of the caret.
    enum class Step {
        CharacterLeft,
        CharacterRight,
        LineUp,
        LineDown,
        PageUp,
        PageDown,
        LineStart,
        LineEnd,
        DocumentStart,
        DocumentEnd,
    };

    explicit ReadingCursor(Host& host);

    // Shows `doc` (not owned, never null) from its start, without selection or pre-edit.
    void SetDocument(const TextDocument* doc);
    // The same text now lives in `doc` (a copy about to be edited); nothing moves.
    void DocumentCopied(const TextDocument* doc);
    [[nodiscard]] const TextDocument& Document() const { return *doc_; }
    // Another layout of the document (at its own width) that follows its edits.
    void AddFollower(ReadingLayout* layout);

    // The layout at the page's width, showing the pre-edit. Its width and pre-edit
    // follow the cursor; whoever changes its font or paint device through it calls
    // LayoutChanged() after.
    [[nodiscard]] ReadingLayout& Layout() { return layout_; }
    [[nodiscard]] qreal PageHeight() const { return host_.PageSize().height(); }
    [[nodiscard]] LinePos TopLine() const;
    // How far the top line is scrolled above the page, in pixels: only a line
    // taller than the page (a tall picture, a huge letter) is scrolled through
    // so; 0 otherwise. The reading position stays the line's first character.
    [[nodiscard]] qreal TopShift() const { return topShift_; }
    [[nodiscard]] LinePos LastPageTop() const;
    // `top`, or the last page's top when `top` is below it: where scrolling
    // down to `top` stops.
    [[nodiscard]] LinePos Clamped(const LinePos& top) const;
    // The page's size, the font or the text changed: the layout takes the page's
    // width, the last page is found again, and a caret that follows the top goes with it.
    void LayoutChanged();

    // Offset of the first character of the top line.
    [[nodiscard]] qsizetype ReadingPosition() const;
    // Makes the line holding `offset` the top line (clamped to the document), the
    // caret at its first character. The first call after SetDocument that names
    // the line start the text before kept (StartTopLineAt) keeps it again: the
    // same text shown anew (grown, more of it counted) stays on the same lines.
    void SetReadingPosition(qsizetype offset);
    // Scrolling that names the top offset itself (the scroll bar).
    void ScrollTo(qsizetype offset);
    // After a change of the layout (a zoom): the top line begins at `offset`, the
    // top line's first character before the change, the layout starting a line
    // there where its lines do not (until the layout changes otherwise). So the
    // reading position stays that very character however often the zoom
    // changes, and zooming on and back brings back the same page.
    void StartTopLineAt(qsizetype offset);
    // Scrolls by whole lines (negative: up), never past the last page.
    void ScrollByLines(int lines, bool extend = false);

    [[nodiscard]] qsizetype Caret() const { return caret_; }
    // The selection's other end; the caret itself without a selection.
    [[nodiscard]] qsizetype SelectionAnchor() const { return selAnchor_; }
    [[nodiscard]] qsizetype SelectionStart() const { return std::min(selAnchor_, caret_); }
    [[nodiscard]] qsizetype SelectionEnd() const { return std::max(selAnchor_, caret_); }
    [[nodiscard]] bool HasSelection() const { return selAnchor_ != caret_; }

    // A key's move; `extend` (Shift) takes the selection along from where it was.
    void Move(Step step, bool extend = false);
    // The selection from `anchor` to the caret at `caret` (clamped), shown.
    void Select(qsizetype anchor, qsizetype caret);
    // Two offsets, whatever the document's size; the view stays where the reader is.
    void SelectAll();
    // Scrolls just enough to show the caret's line whole.
    void EnsureCaretVisible();

    // On the page, from the text's top left: the caret's x, its line's top and height
    // (none when the caret is off the page); a character's box; the offset at a point:
    // the boundary nearest to it on its line (with `onCharacter`, the start of the
    // character under it), the line's start left of it and its end right of it, the
    // document's end below the text.
    [[nodiscard]] std::optional<QRectF> CaretLine() const;
    [[nodiscard]] std::optional<QRectF> CharacterRect(qsizetype offset) const;
    [[nodiscard]] qsizetype OffsetAt(QPointF point, bool onCharacter = false) const;
    // The [start, end) of the line holding `offset`.
    [[nodiscard]] std::pair<qsizetype, qsizetype> LineBounds(qsizetype offset) const;

    // The input method's text being composed, shown at the caret; `cursor` is the
    // caret's place in it and `formats` are relative to it.
    void SetPreedit(const QString& text, int cursor,
                    const QList<QTextLayout::FormatRange>& formats);
    [[nodiscard]] const QString& Preedit() const { return preedit_; }

    // For the editing commands. Mark: the selection an edit replaces, quietly.
    // ParagraphsReplaced: one change of the document's paragraphs, for the layouts.
    // AfterEdit: an edit is done, the caret goes to `caret`; the text was `oldSize`
    // long, `at` is the first offset that changed and `top` the reading position
    // before it (-1 for undo and redo).
    void Mark(qsizetype anchor, qsizetype caret);
    void ParagraphsReplaced(const EditResult& result);
    void AfterEdit(qsizetype caret, qsizetype oldSize, qsizetype at, qsizetype top);

private:
    // The layout takes the page's width and shows the pre-edit at the caret: the
    // only place they change, so a LinePos stays valid across the const queries.
    void SyncLayout();
    // Puts the caret at `pos`, and the selection's other end there too unless `extend`.
    void PlaceCaret(qsizetype pos, bool extend);
    // Makes `top` the top line, scrolled `shift` px through (see TopShift).
    void ScrollToLine(const LinePos& top, bool extend, qreal shift = 0);
    // How far a line taller than the page can be scrolled through (0 for others),
    // and the step a scrolled line takes.
    [[nodiscard]] qreal MostShift(const LinePos& line) const;
    [[nodiscard]] qreal ShiftStep() const;
    void Page(int direction, bool extend);
    void MoveCaretTo(qsizetype pos, bool extend, bool keepColumn = false);
    void MoveCaretVertically(int lines, bool extend);
    void MoveCaretHorizontally(int direction, bool extend);
    void TakeCaretToView(bool extend);
    // Scrolls just enough to show the caret's line whole.
    void ShowCaret(bool extend);
    // `extend`: a selecting key moves the caret itself, from where it was.
    void CaretFollowsReading(bool extend);
    [[nodiscard]] bool CaretVisible() const;
    // The top of `line` on the page, when it is on it.
    [[nodiscard]] std::optional<qreal> LineTop(const LinePos& line) const;

    Host& host_;
    const TextDocument* doc_ = nullptr;
    // A cache under the const queries: they lay out pieces into it (and evict ones
    // nobody holds) but never change its width, font or pre-edit (see SyncLayout).
    mutable ReadingLayout layout_;
    std::vector<ReadingLayout*> followers_;
    // The last page's top once found; forgotten whenever the layout changes.
    mutable std::optional<LinePos> lastPageTop_;

    qsizetype anchor_ = 0;          // the offset whose line is the top line
    qreal topShift_ = 0;            // px of the top line above the page
    qsizetype keptBeforeEdit_ = -1; // the layout's kept line start an edit's paragraphs took
    qsizetype keptOfLastText_ = -1; // the kept line start of the text SetDocument replaced
    qsizetype caret_ = 0;
    qsizetype selAnchor_ = 0;     // == caret_ without a selection
    bool caretFollowsTop_ = true; // the caret is the top line's start until the reader moves it
    qreal preferredX_ = -1;       // column kept by Up/Down and page moves
    QString preedit_;
    int preeditCursor_ = 0;
    QList<QTextLayout::FormatRange> preeditFormats_;
};

} // namespace lirabo
