/*
 * Keeps the reading place, the caret and the selection over a document laid out by its
 * ReadingLayout, and tells the Host whenever the top, the caret or the selection moves. The page's
 * top is anchor_, an offset that may lie inside the top line, plus topShift_, how far a line
 * taller than the page is scrolled into. Scrolling, paging and caret moves all go through
 * ScrollToLine and MoveCaretTo. While caretFollowsTop_ is set, the caret sits at the top line's
 * start and follows scrolling. Edits come in two calls, ParagraphsReplaced then AfterEdit, and
 * followers get the same document and paragraph changes as layout_.
 */
#include "layout/ReadingCursor.h"

#include <QFontMetricsF>

namespace lirabo {

namespace {

// An x right of every line's end (End goes there).
constexpr qreal kPastLineEnd = 1000;

} // namespace

ReadingCursor::ReadingCursor(Host& host) : host_(host) {}

void ReadingCursor::SetDocument(const TextDocument* doc) {
    anchor_ = 0;
    topShift_ = 0;
    caret_ = 0;
    selAnchor_ = 0;
    caretFollowsTop_ = true;
    preferredX_ = -1;
    preedit_.clear();
    preeditFormats_.clear();
    preeditCursor_ = 0;
    // The old text's kept line start is saved first, so SetReadingPosition can restore the same
    // line breaks when the same place is asked for again.
    keptOfLastText_ = layout_.KeptLineStart();
    layout_.StartLineAt(-1); // another text
    DocumentCopied(doc);
}

void ReadingCursor::DocumentCopied(const TextDocument* doc) {
    // The kept line start is read before SetDocument and put back after it, so a copy of the same
    // text keeps the lines it was wrapped into.
    const qsizetype keptLineStart = layout_.KeptLineStart();
    doc_ = doc;
    layout_.SetDocument(doc_);
    if (keptLineStart >= 0) // the same text: its lines stay
        layout_.StartLineAt(keptLineStart);
    for (ReadingLayout* l : followers_)
        l->SetDocument(doc_);
    SyncLayout();
}

void ReadingCursor::AddFollower(ReadingLayout* layout) {
    followers_.push_back(layout);
    // A follower added late gets the current document at once.
    layout->SetDocument(doc_);
}

// ---- geometry -------------------------------------------------------------------

void ReadingCursor::SyncLayout() {
    layout_.SetWidth(host_.PageSize().width());
    // The pre-edit text is laid out at the caret, which is why PlaceCaret lays it out again on
    // every caret move.
    layout_.SetPreedit(caret_, preedit_, preeditFormats_);
}

void ReadingCursor::PlaceCaret(qsizetype pos, bool extend) {
    caret_ = pos;
    // Without extend, the selection collapses onto the caret.
    if (!extend)
        selAnchor_ = caret_;
    if (!preedit_.isEmpty())
        layout_.SetPreedit(caret_, preedit_, preeditFormats_);
}

// A place at or past the end (a document shortened since it was read) shows the last
// page, never an empty one.
LinePos ReadingCursor::TopLine() const {
    if (anchor_ >= doc_->Size() && anchor_ > 0)
        return LastPageTop();
    return layout_.LineAt(anchor_);
}

LinePos ReadingCursor::LastPageTop() const {
    // lastPageTop_ is cached until a layout, pre-edit, scroll start or text change resets it.
    if (!lastPageTop_)
        lastPageTop_ = layout_.LastPageTop(PageHeight());
    return *lastPageTop_;
}

LinePos ReadingCursor::Clamped(const LinePos& top) const {
    // Every top is held at or above the last page's top, so the end never shows a page left part
    // empty.
    return std::min(top, LastPageTop());
}

void ReadingCursor::LayoutChanged() {
    // A change of width or layout resets the shift and the cached last page, and a caret that
    // follows the top moves to the new top line.
    SyncLayout();
    topShift_ = 0;
    lastPageTop_.reset();
    if (caretFollowsTop_)
        PlaceCaret(ReadingPosition(), false);
}

// ---- reading position and scrolling ----------------------------------------------

qsizetype ReadingCursor::ReadingPosition() const {
    // This is the top line's start, which comes before anchor_ when the anchor lies inside a line.
    return layout_.LineStart(TopLine());
}

void ReadingCursor::SetReadingPosition(qsizetype offset) {
    anchor_ = std::clamp<qsizetype>(offset, 0, doc_->Size());
    // The text shown again (more of it counted, grown) at the place it was at.
    if (anchor_ == keptOfLastText_)
        layout_.StartLineAt(anchor_);
    // keptOfLastText_ serves once; any later place drops it.
    keptOfLastText_ = -1;
    topShift_ = 0;
    caretFollowsTop_ = true;
    PlaceCaret(ReadingPosition(), false);
    preferredX_ = -1;
    host_.CaretPlaced();
    host_.TopMoved();
}

void ReadingCursor::ScrollTo(qsizetype offset) {
    anchor_ = offset;
    topShift_ = 0;
    // At or past the end, TopLine already gives the last page. Before it, a top dragged below the
    // last page's top is pulled back to that line's start.
    if (anchor_ < doc_->Size()) {
        // Never below the last page, whatever the bar was dragged to.
        const LinePos top = TopLine();
        if (const LinePos limit = Clamped(top); limit != top)
            anchor_ = layout_.LineStart(limit);
    }
    CaretFollowsReading(false);
}

void ReadingCursor::StartTopLineAt(qsizetype offset) {
    anchor_ = std::clamp<qsizetype>(offset, 0, doc_->Size());
    topShift_ = 0;
    // The layout starts a line exactly at the offset, which changes the line breaks, so the cached
    // last page is dropped.
    layout_.StartLineAt(anchor_);
    lastPageTop_.reset();
    if (caretFollowsTop_)
        PlaceCaret(ReadingPosition(), false);
    host_.TopMoved();
}

void ReadingCursor::ScrollToLine(const LinePos& top, bool extend, qreal shift) {
    if (top == TopLine()) { // keeps the anchor exactly as restored
        if (shift != topShift_) {
            topShift_ = shift;
            host_.TopMoved();
        }
        return;
    }
    // A new top is anchored at its line's start.
    anchor_ = layout_.LineStart(top);
    topShift_ = shift;
    CaretFollowsReading(extend);
    host_.TopMoved();
}

qreal ReadingCursor::MostShift(const LinePos& line) const {
    return std::max<qreal>(0, layout_.LineHeight(line) - PageHeight());
}

qreal ReadingCursor::ShiftStep() const {
    return QFontMetricsF(layout_.Font()).lineSpacing();
}

// A caret the scrolling left behind comes to the top line's first character, so that
// typing edits where the reader is and never takes the view back to an old place.
// A selection stays where it is, to be copied after scrolling.
void ReadingCursor::CaretFollowsReading(bool extend) {
    if (extend)
        return;
    // Only a caret still following the top, or one scrolled off the page, is moved; a caret the
    // reader placed on the page stays.
    if (!HasSelection() && (caretFollowsTop_ || !CaretVisible())) {
        PlaceCaret(ReadingPosition(), false);
        caretFollowsTop_ = true;
        preferredX_ = -1;
        host_.SelectionMoved();
    }
}

// Each line scrolled is a line, or a step through a line taller than the page.
void ReadingCursor::ScrollByLines(int lines, bool extend) {
    LinePos top = TopLine();
    qreal shift = topShift_;
    if (lines > 0) {
        const LinePos from = top;
        for (; lines > 0; --lines) {
            // Going down, a tall top line is stepped through one line spacing at a time, up to its
            // bottom, before the next line comes. With spacing 20, three lines from shift 0 in a
            // 1500-high line give a shift of 60.
            if (shift < MostShift(top)) {
                shift = std::min(MostShift(top), shift + ShiftStep());
                continue;
            }
            if (!layout_.NextLine(top))
                break;
            shift = 0;
        }
        // The result is held at the last page's top, but never above where it started, so
        // scrolling down never moves the view up.
        if (const LinePos limit = std::max(from, Clamped(top)); limit != top) {
            top = limit;
            shift = 0;
        }
    } else {
        for (; lines < 0; ++lines) {
            if (shift > 0) {
                shift = std::max<qreal>(0, shift - ShiftStep());
                continue;
            }
            if (!layout_.PreviousLine(top))
                break;
            shift = MostShift(top); // a tall line is met from below
        }
    }
    ScrollToLine(top, extend, shift);
}

void ReadingCursor::Page(int direction, bool extend) {
    const LinePos top = TopLine();
    // Through a line taller than the page, a page at a time (a line kept in view).
    const qreal most = MostShift(top);
    // A page through a tall line leaves one line spacing of overlap: a 1000 page with spacing 20
    // steps 980.
    const qreal pageStep = std::max(ShiftStep(), PageHeight() - ShiftStep());
    if (direction > 0 && topShift_ < most) {
        ScrollToLine(top, extend, std::min(most, topShift_ + pageStep));
        return;
    }
    if (direction < 0 && topShift_ > 0) {
        ScrollToLine(top, extend, std::max<qreal>(0, topShift_ - pageStep));
        return;
    }
    const bool caretWasVisible = CaretVisible();
    LinePos target;
    if (direction > 0) {
        // Paging down is held at the last page's top and never goes above the current top.
        target = std::max(top, Clamped(layout_.PageDown(top, PageHeight())));
    } else {
        target = layout_.PageUp(top, PageHeight());
    }
    int moved = 0;
    // moved counts the lines between top and target, so the caret can be moved by as many.
    for (LinePos t = top; t != target; ++moved) {
        if (!(direction > 0 ? layout_.NextLine(t) : layout_.PreviousLine(t)))
            break;
    }
    // When there is no line to page to, the caret goes to the document's start or end instead.
    if (moved == 0) {
        MoveCaretTo(direction > 0 ? doc_->Size() : 0, extend);
        return;
    }
    const qsizetype caret = caret_;
    // Paging up onto a line taller than the page shows its bottom first.
    ScrollToLine(target, extend, direction < 0 ? MostShift(target) : 0);
    if (caretWasVisible) {
        // The caret keeps its place on the screen.
        LinePos c = layout_.LineAt(caret);
        const qreal x = preferredX_ >= 0 ? preferredX_ : layout_.CursorX(c, caret);
        // Moved by the same number of lines and put back at the same x (or the kept column), the
        // caret keeps its row on the screen.
        layout_.MoveLines(c, direction > 0 ? moved : -moved);
        MoveCaretTo(layout_.OffsetAtX(c, x), extend, true);
        preferredX_ = x;
    } else {
        MoveCaretTo(layout_.LineStart(target), extend);
    }
}

// ---- caret and selection ------------------------------------------------------------

void ReadingCursor::Move(Step step, bool extend) {
    switch (step) {
    case Step::CharacterLeft:
        MoveCaretHorizontally(-1, extend);
        break;
    case Step::CharacterRight:
        MoveCaretHorizontally(1, extend);
        break;
    case Step::LineUp:
        MoveCaretVertically(-1, extend);
        break;
    case Step::LineDown:
        MoveCaretVertically(1, extend);
        break;
    case Step::PageUp:
        Page(-1, extend);
        break;
    case Step::PageDown:
        Page(1, extend);
        break;
    case Step::LineStart:
        // LineStart and LineEnd first bring a caret that is off the page to the top line.
        TakeCaretToView(extend);
        MoveCaretTo(layout_.LineStart(layout_.LineAt(caret_)), extend);
        break;
    case Step::LineEnd: {
        TakeCaretToView(extend);
        const LinePos c = layout_.LineAt(caret_);
        // An x past the width makes OffsetAtX land at the line's end.
        MoveCaretTo(layout_.OffsetAtX(c, layout_.Width() + kPastLineEnd), extend);
        break;
    }
    case Step::DocumentStart:
        ScrollToLine(LinePos{}, extend);
        MoveCaretTo(0, extend);
        break;
    case Step::DocumentEnd:
        ScrollToLine(LastPageTop(), extend);
        MoveCaretTo(doc_->Size(), extend);
        break;
    }
}

void ReadingCursor::MoveCaretTo(qsizetype pos, bool extend, bool keepColumn) {
    PlaceCaret(std::clamp<qsizetype>(pos, 0, doc_->Size()), extend);
    // A caret placed this way no longer follows the top, and the view scrolls to show it.
    caretFollowsTop_ = false;
    if (!keepColumn)
        preferredX_ = -1;
    host_.CaretPlaced();
    ShowCaret(extend);
    host_.SelectionMoved();
}

void ReadingCursor::Select(qsizetype anchor, qsizetype caret) {
    selAnchor_ = std::clamp<qsizetype>(anchor, 0, doc_->Size());
    MoveCaretTo(caret, true);
}

void ReadingCursor::SelectAll() {
    // Selects everything without scrolling, unlike Select, which goes through MoveCaretTo.
    PlaceCaret(doc_->Size(), true);
    selAnchor_ = 0;
    caretFollowsTop_ = false;
    host_.SelectionMoved();
}

void ReadingCursor::TakeCaretToView(bool extend) {
    if (!CaretVisible()) {
        // The anchor stays only for a selecting key that leaves a selection.
        const qsizetype top = ReadingPosition();
        PlaceCaret(top, extend && selAnchor_ != top);
        preferredX_ = -1;
    }
}

void ReadingCursor::MoveCaretVertically(int lines, bool extend) {
    TakeCaretToView(extend);
    LinePos c = layout_.LineAt(caret_);
    // The kept column wins over the caret's own x, so moving through a short line comes back to
    // the column on a long one.
    const qreal x = preferredX_ >= 0 ? preferredX_ : layout_.CursorX(c, caret_);
    // MoveLines returns how many lines it moved; at the first or last line, the caret goes to that
    // line's start or end instead.
    if (layout_.MoveLines(c, lines) == 0) {
        MoveCaretTo(lines < 0 ? layout_.LineStart(c) : layout_.LineEnd(c), extend);
        return;
    }
    MoveCaretTo(layout_.OffsetAtX(c, x), extend, true);
    preferredX_ = x;
}

void ReadingCursor::MoveCaretHorizontally(int direction, bool extend) {
    TakeCaretToView(extend);
    const TextDocument& d = *doc_;
    const std::size_t para = d.ParagraphAt(caret_);
    // Each step passes over a surrogate pair at once. At a paragraph's end or start, it crosses
    // the break to the next paragraph's start or the previous one's end.
    qsizetype pos = std::clamp(caret_, d.ParagraphStart(para), d.ParagraphEnd(para));
    if (direction > 0) {
        if (pos < d.ParagraphEnd(para)) {
            ++pos;
            if (pos < d.ParagraphEnd(para) && d.At(pos).isLowSurrogate())
                ++pos;
        } else if (para + 1 < d.ParagraphCount()) {
            pos = d.ParagraphStart(para + 1);
        }
    } else {
        if (pos > d.ParagraphStart(para)) {
            --pos;
            if (pos > d.ParagraphStart(para) && d.At(pos).isLowSurrogate())
                --pos;
        } else if (para > 0) {
            pos = d.ParagraphEnd(para - 1);
        }
    }
    MoveCaretTo(pos, extend);
}

bool ReadingCursor::CaretVisible() const {
    return layout_.IsWhollyVisible(TopLine(), layout_.LineAt(caret_), PageHeight());
}

void ReadingCursor::EnsureCaretVisible() {
    ShowCaret(false);
}

void ReadingCursor::ShowCaret(bool extend) {
    const LinePos top = TopLine();
    const LinePos c = layout_.LineAt(caret_);
    // A caret above the page makes its line the top. One below the page, or cut off by its bottom,
    // scrolls just enough to show its line at the bottom.
    if (c < top)
        ScrollToLine(c, extend);
    else if (!layout_.IsWhollyVisible(top, c, PageHeight()))
        ScrollToLine(layout_.TopShowingAtBottom(c, PageHeight()), extend);
}

// ---- places on the page ----------------------------------------------------------------

std::optional<qreal> ReadingCursor::LineTop(const LinePos& line) const {
    LinePos at = TopLine();
    if (line < at)
        return std::nullopt;
    // y starts above 0 by the top line's shift and adds each line's advance. A line above the top,
    // or one starting past the page's bottom, gives none.
    qreal y = -topShift_;
    while (at < line) {
        y += layout_.Advance(at);
        if (y >= PageHeight() || !layout_.NextLine(at))
            return std::nullopt;
    }
    return y;
}

std::optional<QRectF> ReadingCursor::CaretLine() const {
    const LinePos c = layout_.LineAt(caret_);
    const auto y = LineTop(c);
    if (!y)
        return std::nullopt;
    // preeditCursor_ places the caret inside the pre-edit text.
    return QRectF(layout_.CursorX(c, caret_, preeditCursor_), *y, 0, layout_.LineHeight(c));
}

std::optional<QRectF> ReadingCursor::CharacterRect(qsizetype offset) const {
    const LinePos c = layout_.LineAt(offset);
    const auto y = LineTop(c);
    if (!y)
        return std::nullopt;
    const qreal x = layout_.CursorX(c, offset);
    // The width is the distance to the next character's x on whichever side it lies, as in
    // right-to-left text, or 1 at a line's end.
    const qreal next = offset < layout_.LineEnd(c) ? layout_.CursorX(c, offset + 1) : x + 1;
    return QRectF(std::min(x, next), *y, std::max<qreal>(1, std::abs(next - x)),
                  layout_.LineHeight(c));
}

qsizetype ReadingCursor::OffsetAt(QPointF point, bool onCharacter) const {
    LinePos line = TopLine();
    qreal y = -topShift_;
    // Lines are walked down while the point lies below them; a point below the last line gives the
    // document's end.
    for (qreal advance = layout_.Advance(line); y + advance <= point.y();) {
        if (!layout_.NextLine(line))
            return doc_->Size();
        y += advance;
        advance = layout_.Advance(line);
    }
    return layout_.OffsetAtX(line, point.x(), onCharacter);
}

std::pair<qsizetype, qsizetype> ReadingCursor::LineBounds(qsizetype offset) const {
    const LinePos line = layout_.LineAt(offset);
    return {layout_.LineStart(line), layout_.LineEnd(line)};
}

// ---- pre-edit and edits ------------------------------------------------------------------

void ReadingCursor::SetPreedit(const QString& text, int cursor,
                               const QList<QTextLayout::FormatRange>& formats) {
    preedit_ = text;
    preeditCursor_ = cursor;
    preeditFormats_ = formats;
    caretFollowsTop_ = false;
    // Pre-edit text changes the layout, so the cached last page is dropped.
    lastPageTop_.reset();
    SyncLayout();
}

void ReadingCursor::Mark(qsizetype anchor, qsizetype caret) {
    // Sets the selection without scrolling the view or telling the host.
    PlaceCaret(caret, true);
    selAnchor_ = anchor;
}

void ReadingCursor::ParagraphsReplaced(const EditResult& result) {
    if (!result.changed)
        return;
    const qsizetype kept = layout_.KeptLineStart();
    layout_.ParagraphsReplaced(result.first, result.removed, result.inserted);
    // If replacing the paragraphs lost the layout's kept line start, it is remembered for
    // AfterEdit to put back.
    if (kept >= 0 && layout_.KeptLineStart() < 0)
        keptBeforeEdit_ = kept;
    for (ReadingLayout* l : followers_)
        l->ParagraphsReplaced(result.first, result.removed, result.inserted);
}

void ReadingCursor::AfterEdit(qsizetype caret, qsizetype oldSize, qsizetype at, qsizetype top) {
    // An edit at or after the kept line start leaves it where it was: typing at
    // the top line's start writes at the start of the top line.
    if (keptBeforeEdit_ >= 0 && at >= keptBeforeEdit_)
        layout_.StartLineAt(keptBeforeEdit_);
    keptBeforeEdit_ = -1;
    // An anchor after the edit moves by the change in size, but never before the edit's place.
    // With anchor 500, an edit at 100 and 20 units deleted from 1000, the anchor goes to 480; with
    // 450 deleted it goes to max(100, 50) = 100.
    if (anchor_ > at)
        anchor_ = std::max(at, anchor_ + doc_->Size() - oldSize);
    // Text typed at the top line's start that joins the line above (a space, a line
    // break) leaves the view where it is: the top stays the text the reader was at.
    if (at == top && caret > at && ReadingPosition() < top)
        anchor_ = caret;
    PlaceCaret(caret, false);
    caretFollowsTop_ = false;
    preferredX_ = -1;
    lastPageTop_.reset();
    host_.TextChanged();
    // MoveCaretTo scrolls the caret into view and reports it after TextChanged.
    MoveCaretTo(caret_, false);
}

} // namespace lirabo
