#include "view/TRichEdit.h"

#include "layout/ColorContrast.h"
#include "view/SelectionMime.h"
#include "view/TRichEditAccessible.h"

#include <QAccessible>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextCharFormat>
#include <QWheelEvent>
#include <algorithm>

namespace lirabo {

namespace {

const std::shared_ptr<const TextDocument>& EmptyDocument() {
    static const auto empty = std::make_shared<const TextDocument>();
    return empty;
}

// Text typed through keyPressEvent: printable characters only (no Escape, Ctrl+letters…).
bool IsTypedText(const QString& text) {
    if (text.isEmpty())
        return false;
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c == u'\t' || c.category() != QChar::Other_Control; });
}

} // namespace

TRichEdit::TRichEdit(QWidget* parent) : QAbstractScrollArea(parent), doc_(EmptyDocument()) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setCursor(Qt::ArrowCursor);

    QScrollBar* bar = verticalScrollBar();
    bar->setFocusPolicy(Qt::NoFocus);
    bar->installEventFilter(this);
    connect(bar, &QAbstractSlider::actionTriggered, this, &TRichEdit::OnScrollBarAction);
    connect(bar, &QAbstractSlider::valueChanged, this, &TRichEdit::OnScrollBarValue);
    connect(bar, &QAbstractSlider::sliderReleased, this, &TRichEdit::SyncScrollBar);

    connect(&blink_, &QTimer::timeout, this, [this] {
        caretOn_ = !caretOn_;
        if (const auto r = CaretRect())
            viewport()->update(r->toAlignedRect().adjusted(-1, 0, 1, 0));
    });

    TRichEditAccessible::Install();
    for (ReadingLayout* l : {&layout_, &probe_}) {
        l->SetDocument(doc_.get());
        l->SetFont(font());
        l->SetPaintDevice(viewport());
    }
}

TRichEdit::~TRichEdit() = default;

void TRichEdit::SetDocument(std::shared_ptr<const TextDocument> document) {
    if (document)
        doc_ = std::move(document);
    else
        doc_ = EmptyDocument();
    owned_.reset();
    layout_.SetDocument(doc_.get());
    probe_.SetDocument(doc_.get());
    anchor_ = 0;
    caret_ = 0;
    selAnchor_ = 0;
    history_.Clear();
    caretFollowsTop_ = true;
    preferredX_ = -1;
    preedit_.clear();
    preeditFormats_.clear();
    preeditCursor_ = 0;
    Relayout();
}

void TRichEdit::SetDocument(TextDocument document) {
    SetDocument(std::make_shared<const TextDocument>(std::move(document)));
}

void TRichEdit::Clear() {
    SetDocument(nullptr);
}

// ---- geometry -------------------------------------------------------------------

void TRichEdit::SyncLayout() const {
    layout_.SetWidth(viewport()->width() - 2 * kSideMargin);
    layout_.SetPreedit(caret_, preedit_, preeditFormats_);
}

qreal TRichEdit::ViewHeight() const {
    return viewport()->height();
}

// A place at or past the end (a document shortened since it was read) shows the last
// page, never an empty one.
LinePos TRichEdit::TopLine() const {
    SyncLayout();
    if (anchor_ >= doc_->Size() && anchor_ > 0)
        return LastPageTop();
    return layout_.LineAt(anchor_);
}

LinePos TRichEdit::LastPageTop() const {
    SyncLayout();
    if (!lastPageTop_)
        lastPageTop_ = layout_.LastPageTop(ViewHeight());
    return *lastPageTop_;
}

// Everything that depends on the size, the font or the text: whether the scroll bar
// is needed (decided at the width without it, so showing it never undoes the choice),
// the bar's range and the last page.
void TRichEdit::Relayout() {
    if (inRelayout_)
        return;
    inRelayout_ = true;
    probe_.SetWidth(contentsRect().width() - 2 * kSideMargin);
    // Every plain paragraph takes at least a line, so many paragraphs need no layout.
    const qreal minLine = QFontMetricsF(font(), viewport()).height() / 2;
    const bool tooMany =
        !doc_->IsRich() && static_cast<qreal>(doc_->ParagraphCount()) * minLine > ViewHeight();
    const bool fits = !tooMany && probe_.FitsIn(ViewHeight());
    const auto policy = fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn;
    if (verticalScrollBarPolicy() != policy)
        setVerticalScrollBarPolicy(policy);
    lastPageTop_.reset();
    if (caretFollowsTop_)
        caret_ = selAnchor_ = ReadingPosition();
    SyncScrollBar();
    inRelayout_ = false;
    viewport()->update();
}

void TRichEdit::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    Relayout();
}

void TRichEdit::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        layout_.SetFont(font());
        probe_.SetFont(font());
        Relayout();
    }
}

// ---- scroll bar: its unit is a character, its value the reading position -------

void TRichEdit::SyncScrollBar() {
    QScrollBar* bar = verticalScrollBar();
    syncingBar_ = true;
    if (verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) {
        bar->setRange(0, 0);
    } else {
        bar->setRange(0, static_cast<int>(layout_.LineStart(LastPageTop())));
        // The handle's size only: about a screenful of CJK characters, without layout.
        const QFontMetricsF metrics(font(), viewport());
        const qreal perLine = layout_.Width() / std::max<qreal>(metrics.height(), 1);
        const qreal lines = ViewHeight() / std::max<qreal>(metrics.lineSpacing(), 1);
        bar->setPageStep(std::max(1, static_cast<int>(perLine * lines)));
        bar->setSingleStep(1);
        if (!bar->isSliderDown())
            bar->setValue(ReadingPosition());
    }
    syncingBar_ = false;
}

void TRichEdit::OnScrollBarAction(int action) {
    // Steps and pages of the bar move by lines, not by characters.
    QScrollBar* bar = verticalScrollBar();
    LinePos top = TopLine();
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        if (top < LastPageTop())
            layout_.NextLine(top);
        break;
    case QAbstractSlider::SliderSingleStepSub:
        layout_.PreviousLine(top);
        break;
    case QAbstractSlider::SliderPageStepAdd:
        top = std::max(top, std::min(layout_.PageDown(top, ViewHeight()), LastPageTop()));
        break;
    case QAbstractSlider::SliderPageStepSub:
        top = layout_.PageUp(top, ViewHeight());
        break;
    default:
        return;
    }
    bar->setSliderPosition(static_cast<int>(layout_.LineStart(top)));
}

void TRichEdit::OnScrollBarValue(int value) {
    if (syncingBar_)
        return;
    anchor_ = value;
    CaretFollowsReading();
    viewport()->update();
}

void TRichEdit::scrollContentsBy(int, int) {
    // The view paints from its anchor; nothing is shifted.
}

// ---- reading position ------------------------------------------------------------

qint32 TRichEdit::ReadingPosition() const {
    return static_cast<qint32>(layout_.LineStart(TopLine()));
}

void TRichEdit::SetReadingPosition(qint32 offset) {
    anchor_ = std::clamp<qsizetype>(offset, 0, doc_->Size());
    caretFollowsTop_ = true;
    caret_ = selAnchor_ = ReadingPosition();
    preferredX_ = -1;
    RestartBlink();
    SyncScrollBar();
    viewport()->update();
}

qint32 TRichEdit::CaretPosition() const {
    return static_cast<qint32>(caret_);
}

void TRichEdit::ScrollToLine(const LinePos& top) {
    if (top == TopLine())
        return; // keeps the anchor exactly as restored
    anchor_ = layout_.LineStart(top);
    CaretFollowsReading();
    SyncScrollBar();
    viewport()->update();
}

// A caret the scrolling left behind comes to the top line's first character, so that
// typing edits where the reader is and never takes the view back to an old place.
// A selection stays where it is, to be copied after scrolling.
void TRichEdit::CaretFollowsReading() {
    if (extend_)
        return; // a selecting key moves the caret itself, from where it was
    if (!HasSelection() && (caretFollowsTop_ || !CaretVisible())) {
        caret_ = selAnchor_ = ReadingPosition();
        caretFollowsTop_ = true;
        preferredX_ = -1;
        TellScreenReaders();
    }
}

void TRichEdit::ScrollByLines(int lines) {
    LinePos top = TopLine();
    if (lines > 0) {
        const LinePos limit = LastPageTop();
        for (; lines > 0 && top < limit && layout_.NextLine(top); --lines) {
        }
    } else {
        layout_.MoveLines(top, lines);
    }
    ScrollToLine(top);
}

void TRichEdit::Page(int direction) {
    const LinePos top = TopLine();
    const bool caretWasVisible = CaretVisible();
    LinePos target;
    if (direction > 0) {
        const LinePos limit = LastPageTop();
        target = top < limit ? std::min(layout_.PageDown(top, ViewHeight()), limit) : top;
    } else {
        target = layout_.PageUp(top, ViewHeight());
    }
    int moved = 0;
    for (LinePos t = top; t != target; ++moved) {
        if (!(direction > 0 ? layout_.NextLine(t) : layout_.PreviousLine(t)))
            break;
    }
    if (moved == 0) {
        MoveCaretTo(direction > 0 ? doc_->Size() : 0);
        return;
    }
    const qsizetype caret = caret_;
    ScrollToLine(target);
    if (caretWasVisible) {
        // The caret keeps its place on the screen.
        LinePos c = layout_.LineAt(caret);
        const qreal x = preferredX_ >= 0 ? preferredX_ : layout_.CursorX(c, caret);
        layout_.MoveLines(c, direction > 0 ? moved : -moved);
        MoveCaretTo(layout_.OffsetAtX(c, x), true);
        preferredX_ = x;
    } else {
        MoveCaretTo(layout_.LineStart(target));
    }
}

// ---- caret ---------------------------------------------------------------------------

void TRichEdit::MoveCaretTo(qsizetype pos, bool keepColumn) {
    caret_ = std::clamp<qsizetype>(pos, 0, doc_->Size());
    if (!extend_)
        selAnchor_ = caret_;
    caretFollowsTop_ = false;
    if (!keepColumn)
        preferredX_ = -1;
    SyncLayout();
    RestartBlink();
    EnsureCaretVisible();
    TellScreenReaders();
    viewport()->update();
}

void TRichEdit::TellScreenReaders() {
    if (!QAccessible::isActive())
        return;
    const std::pair now{caret_, selAnchor_};
    if (now == told_)
        return;
    const bool selectionChanged = HasSelection() || told_.first != told_.second;
    told_ = now;
    QAccessibleTextCursorEvent cursor(this, static_cast<int>(caret_));
    QAccessible::updateAccessibility(&cursor);
    if (selectionChanged) {
        QAccessibleTextSelectionEvent selection(this, static_cast<int>(SelectionStart()),
                                                static_cast<int>(SelectionEnd()));
        QAccessible::updateAccessibility(&selection);
    }
}

std::pair<qsizetype, qsizetype> TRichEdit::LineBounds(qsizetype offset) const {
    SyncLayout();
    const LinePos line = layout_.LineAt(offset);
    return {layout_.LineStart(line), layout_.LineEnd(line)};
}

std::optional<QRectF> TRichEdit::CharacterRect(qsizetype offset) const {
    LinePos line = TopLine();
    const LinePos c = layout_.LineAt(offset);
    if (c < line)
        return std::nullopt;
    qreal y = 0;
    while (line < c) {
        y += layout_.Advance(line);
        if (y >= ViewHeight() || !layout_.NextLine(line))
            return std::nullopt;
    }
    const qreal x = layout_.CursorX(c, offset);
    const qreal next = offset < layout_.LineEnd(c) ? layout_.CursorX(c, offset + 1) : x + 1;
    return QRectF(kSideMargin + std::min(x, next), y, std::max<qreal>(1, std::abs(next - x)),
                  layout_.LineHeight(c));
}

qsizetype TRichEdit::OffsetAt(QPointF point) const {
    LinePos line = TopLine();
    qreal y = 0;
    while (y + layout_.Advance(line) <= point.y() && layout_.NextLine(line))
        y += layout_.Advance(line);
    return layout_.OffsetAtX(line, point.x() - kSideMargin);
}

void TRichEdit::Select(qsizetype anchor, qsizetype caret) {
    selAnchor_ = std::clamp<qsizetype>(anchor, 0, doc_->Size());
    extend_ = true;
    MoveCaretTo(caret);
    extend_ = false;
    OfferSelection();
}

void TRichEdit::ReplaceText(qsizetype from, qsizetype to, const QString& text) {
    const qsizetype size = doc_->Size();
    ReplaceRange(std::clamp<qsizetype>(std::min(from, to), 0, size),
                 std::clamp<qsizetype>(std::max(from, to), 0, size), text, false);
}

void TRichEdit::TakeCaretToView() {
    if (!CaretVisible()) {
        caret_ = ReadingPosition();
        if (!HasSelection() || !extend_)
            selAnchor_ = caret_;
        preferredX_ = -1;
    }
}

void TRichEdit::MoveCaretVertically(int lines) {
    TakeCaretToView();
    LinePos c = layout_.LineAt(caret_);
    const qreal x = preferredX_ >= 0 ? preferredX_ : layout_.CursorX(c, caret_);
    if (layout_.MoveLines(c, lines) == 0) {
        MoveCaretTo(lines < 0 ? layout_.LineStart(c) : layout_.LineEnd(c));
        return;
    }
    MoveCaretTo(layout_.OffsetAtX(c, x), true);
    preferredX_ = x;
}

void TRichEdit::MoveCaretHorizontally(int direction) {
    TakeCaretToView();
    const TextDocument& d = *doc_;
    const std::size_t para = d.ParagraphAt(caret_);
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
    MoveCaretTo(pos);
}

bool TRichEdit::CaretVisible() const {
    SyncLayout();
    return layout_.IsWhollyVisible(TopLine(), layout_.LineAt(caret_), ViewHeight());
}

void TRichEdit::EnsureCaretVisible() {
    const LinePos top = TopLine();
    const LinePos c = layout_.LineAt(caret_);
    if (c < top)
        ScrollToLine(c);
    else if (!layout_.IsWhollyVisible(top, c, ViewHeight()))
        ScrollToLine(layout_.TopShowingAtBottom(c, ViewHeight()));
}

std::optional<QRectF> TRichEdit::CaretRect() const {
    LinePos line = TopLine();
    const LinePos c = layout_.LineAt(caret_);
    if (c < line)
        return std::nullopt;
    qreal y = 0;
    while (line < c) {
        y += layout_.Advance(line);
        if (y >= ViewHeight() || !layout_.NextLine(line))
            return std::nullopt;
    }
    const qreal x = kSideMargin + layout_.CursorX(c, caret_, preeditCursor_);
    return QRectF(x, y, kCaretWidth, layout_.LineHeight(c));
}

void TRichEdit::RestartBlink() {
    caretOn_ = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flash > 0)
        blink_.start(flash / 2);
    else
        blink_.stop();
}

void TRichEdit::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    RestartBlink();
    viewport()->update();
}

void TRichEdit::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    dragging_ = false; // a release outside the window may never come
    blink_.stop();
    viewport()->update();
}

// ---- keyboard and editing ----------------------------------------------------------

TextDocument& TRichEdit::Editable() {
    if (!owned_) {
        owned_ = std::make_shared<TextDocument>(*doc_); // the text is shared until written
        doc_ = owned_;
        layout_.SetDocument(owned_.get());
        probe_.SetDocument(owned_.get());
    }
    return *owned_;
}

void TRichEdit::Replaced(const EditResult& result) {
    if (!result.changed)
        return;
    layout_.ParagraphsReplaced(result.first, result.removed, result.inserted);
    probe_.ParagraphsReplaced(result.first, result.removed, result.inserted);
}

void TRichEdit::AfterEdit(qsizetype caret, qsizetype oldSize, qsizetype at, qsizetype top) {
    if (anchor_ > at)
        anchor_ = std::max(at, anchor_ + doc_->Size() - oldSize);
    // Text typed at the top line's start that joins the line above (a space, a line
    // break) leaves the view where it is: the top stays the text the reader was at.
    if (at == top && caret > at && ReadingPosition() < top)
        anchor_ = caret;
    caret_ = selAnchor_ = caret;
    caretFollowsTop_ = false;
    preferredX_ = -1;
    Relayout();
    extend_ = false;
    MoveCaretTo(caret_);
}

void TRichEdit::Edit(bool typed, const std::function<EditResult(TextDocument&, qsizetype)>& op) {
    TextDocument& d = Editable();
    const qsizetype oldSize = d.Size();
    const qsizetype top = ReadingPosition();
    const qsizetype lo = SelectionStart();
    const qsizetype hi = SelectionEnd();
    history_.Begin(d, lo, hi, caret_, typed && lo == hi);
    EditResult total;
    qsizetype caret = caret_;
    qsizetype at = lo;
    if (lo != hi) {
        const EditResult cut = DeleteRange(d, lo, hi);
        Replaced(cut);
        total = cut;
        caret = at = cut.caret;
    }
    if (op) {
        const EditResult r = op(d, caret);
        Replaced(r);
        if (r.changed) {
            total.removed += r.removed;
            total.inserted += r.inserted;
            total.changed = true;
            caret = r.caret;
            at = std::min(at, r.caret); // the first offset the edit changed
        }
    }
    history_.End(total, caret);
    if (total.changed)
        AfterEdit(caret, oldSize, at, top);
}

void TRichEdit::ReplaceRange(qsizetype from, qsizetype to, const QString& text, bool typed) {
    selAnchor_ = from;
    caret_ = to;
    Edit(typed, [&text](TextDocument& d, qsizetype at) { return InsertText(d, at, text); });
}

QString TRichEdit::SelectedText() const {
    return SelectionMime(doc_->text, SelectionStart(), SelectionEnd() - SelectionStart())
        .PlainText();
}

void TRichEdit::SelectAll() {
    // Two offsets, whatever the document's size; the view stays where the reader is.
    selAnchor_ = 0;
    caret_ = doc_->Size();
    caretFollowsTop_ = false;
    OfferSelection();
    TellScreenReaders();
    viewport()->update();
}

void TRichEdit::Copy() {
    if (!HasSelection())
        return;
    auto* copied =
        new SelectionMime(doc_->text, SelectionStart(), SelectionEnd() - SelectionStart());
    copied->SetHtml(SelectionHtml(*doc_, SelectionStart(), SelectionEnd())); // RTF: its formats
    QGuiApplication::clipboard()->setMimeData(copied);
}

void TRichEdit::Cut() {
    if (!HasSelection())
        return;
    Copy();
    Edit(false, nullptr);
}

void TRichEdit::Paste() {
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty())
        return;
    history_.Seal();
    Edit(false, [&text](TextDocument& d, qsizetype at) { return InsertText(d, at, text); });
    history_.Seal();
}

void TRichEdit::Undo() {
    StepHistory(false);
}

void TRichEdit::Redo() {
    StepHistory(true);
}

// One step back (or forward again) through the edits of the private copy.
void TRichEdit::StepHistory(bool forward) {
    if (!owned_ || !(forward ? history_.CanRedo() : history_.CanUndo()))
        return;
    const qsizetype oldSize = doc_->Size();
    const auto r = forward ? history_.Redo(*owned_) : history_.Undo(*owned_);
    Replaced(*r);
    AfterEdit(r->caret, oldSize, doc_->ParagraphStart(r->first), -1);
}

// The selection is also the X11 primary selection, offered without copying the text.
void TRichEdit::OfferSelection() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const std::pair range{SelectionStart(), SelectionEnd()};
    if (!HasSelection() || range == offered_ || !clipboard->supportsSelection())
        return;
    offered_ = range;
    clipboard->setMimeData(new SelectionMime(doc_->text, range.first, range.second - range.first),
                           QClipboard::Selection);
}

// Editing commands by their usual keys; true when `event` was one.
bool TRichEdit::Command(QKeyEvent* event) {
    const auto mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier |
                                            Qt::AltModifier | Qt::MetaModifier);
    const int key = event->key();
    const bool ctrl = mods == Qt::ControlModifier;
    const bool shift = mods == Qt::ShiftModifier;
    const bool ctrlShift = mods == (Qt::ControlModifier | Qt::ShiftModifier);
    if (ctrl && key == Qt::Key_A)
        SelectAll();
    else if (ctrl && (key == Qt::Key_C || key == Qt::Key_Insert))
        Copy();
    else if ((ctrl && key == Qt::Key_X) || (shift && key == Qt::Key_Delete))
        Cut();
    else if ((ctrl && key == Qt::Key_V) || (shift && key == Qt::Key_Insert))
        Paste();
    else if (ctrl && key == Qt::Key_Z)
        Undo();
    else if ((ctrl && key == Qt::Key_Y) || (ctrlShift && key == Qt::Key_Z))
        Redo();
    else
        return false;
    return true;
}

void TRichEdit::keyPressEvent(QKeyEvent* event) {
    if (dragging_) {
        event->accept(); // keys do nothing while the mouse button is held
        return;
    }
    if (Command(event)) {
        event->accept();
        return;
    }
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const qsizetype size = doc_->Size();
    extend_ = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const int n = event->key() == Qt::Key_Up ? -1 : 1;
        if (ctrl)
            ScrollByLines(n);
        else
            MoveCaretVertically(n);
        break;
    }
    case Qt::Key_PageUp:
        Page(-1);
        break;
    case Qt::Key_PageDown:
        Page(1);
        break;
    case Qt::Key_Home:
        if (ctrl) {
            ScrollToLine(LinePos{});
            MoveCaretTo(0);
        } else {
            TakeCaretToView();
            MoveCaretTo(layout_.LineStart(layout_.LineAt(caret_)));
        }
        break;
    case Qt::Key_End:
        if (ctrl) {
            ScrollToLine(LastPageTop());
            MoveCaretTo(size);
        } else {
            TakeCaretToView();
            const LinePos c = layout_.LineAt(caret_);
            MoveCaretTo(layout_.OffsetAtX(c, layout_.Width() + kSideMargin + 1000));
        }
        break;
    case Qt::Key_Left:
        MoveCaretHorizontally(-1);
        break;
    case Qt::Key_Right:
        MoveCaretHorizontally(1);
        break;
    case Qt::Key_Backspace:
        extend_ = false;
        if (HasSelection())
            Edit(false, nullptr);
        else
            Edit(true, DeleteBackward);
        break;
    case Qt::Key_Delete:
        extend_ = false;
        if (HasSelection())
            Edit(false, nullptr);
        else
            Edit(true, DeleteForward);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        extend_ = false;
        history_.Seal();
        Edit(true, SplitParagraph);
        history_.Seal();
        break;
    default:
        extend_ = false;
        if (!(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) &&
            IsTypedText(event->text())) {
            const QString text = event->text();
            Edit(true, [&text](TextDocument& d, qsizetype at) { return InsertText(d, at, text); });
            break;
        }
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    extend_ = false;
    OfferSelection();
    viewport()->update();
    event->accept();
}

// ---- input methods ----------------------------------------------------------------------

void TRichEdit::inputMethodEvent(QInputMethodEvent* event) {
    // The new pre-edit first, so that the layout after the commit already shows it.
    preedit_ = event->preeditString();
    preeditCursor_ = static_cast<int>(preedit_.size());
    preeditFormats_.clear();
    for (const auto& a : event->attributes()) {
        if (a.type == QInputMethodEvent::Cursor) {
            preeditCursor_ = std::clamp(a.start, 0, static_cast<int>(preedit_.size()));
        } else if (a.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat f = a.value.value<QTextFormat>().toCharFormat();
            if (f.isValid() && a.length > 0)
                preeditFormats_.append({a.start, a.length, f});
        }
    }
    if (!preedit_.isEmpty() && preeditFormats_.isEmpty()) {
        QTextCharFormat underline;
        underline.setFontUnderline(true);
        preeditFormats_.append({0, static_cast<int>(preedit_.size()), underline});
    }
    caretFollowsTop_ = false;
    lastPageTop_.reset();

    if (event->replacementLength() > 0 || !event->commitString().isEmpty()) {
        // Surrounding text the input method replaces lies inside the caret's paragraph.
        const TextDocument& d = *doc_;
        const std::size_t para = d.ParagraphAt(caret_);
        const qsizetype from = std::clamp<qsizetype>(caret_ + event->replacementStart(),
                                                     d.ParagraphStart(para), d.ParagraphEnd(para));
        const qsizetype to =
            std::clamp<qsizetype>(from + event->replacementLength(), from, d.ParagraphEnd(para));
        if (to > from || HasSelection())
            ReplaceRange(std::min(from, SelectionStart()), std::max(to, SelectionEnd()),
                         event->commitString(), false);
        else
            Edit(true, [text = event->commitString()](TextDocument& doc, qsizetype at) {
                return InsertText(doc, at, text);
            });
    } else {
        SyncLayout();
        EnsureCaretVisible();
        viewport()->update();
    }
    event->accept();
}

QVariant TRichEdit::inputMethodQuery(Qt::InputMethodQuery query) const {
    // The surrounding text is a window of the caret's paragraph (paragraphs can be huge).
    constexpr qsizetype kSurrounding = 512;
    const TextDocument& d = *doc_;
    const std::size_t para = d.ParagraphAt(caret_);
    const qsizetype from = std::max(d.ParagraphStart(para), caret_ - kSurrounding);
    const qsizetype to = std::min(d.ParagraphEnd(para), caret_ + kSurrounding);
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle: {
        const QRectF r = CaretRect().value_or(QRectF(kSideMargin, 0, kCaretWidth, 1));
        return r.translated(viewport()->pos());
    }
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return static_cast<int>(caret_ - from);
    case Qt::ImAnchorPosition:
        return static_cast<int>(std::clamp(selAnchor_, from, to) - from);
    case Qt::ImSurroundingText:
        return d.Mid(from, to - from);
    case Qt::ImCurrentSelection: {
        const qsizetype a = std::clamp(SelectionStart(), from, to);
        return d.Mid(a, std::clamp(SelectionEnd(), from, to) - a);
    }
    case Qt::ImHints:
        return static_cast<int>(Qt::ImhMultiLine);
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// ---- mouse: a press starts a drag state that does nothing ---------------------------------

void TRichEdit::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        dragging_ = true;
    event->accept();
}

void TRichEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}

void TRichEdit::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        dragging_ = false;
    event->accept();
}

void TRichEdit::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
}

void TRichEdit::wheelEvent(QWheelEvent* event) {
    const int dy = event->angleDelta().y();
    if (dy == 0) {
        event->ignore();
        return;
    }
    if ((dy > 0) != (wheelRemainder_ > 0))
        wheelRemainder_ = 0; // a change of direction starts afresh
    wheelRemainder_ += dy;
    const int notches = wheelRemainder_ / QWheelEvent::DefaultDeltasPerStep;
    wheelRemainder_ -= notches * QWheelEvent::DefaultDeltasPerStep;
    if (notches != 0)
        ScrollByLines(-notches * kWheelLines);
    event->accept();
}

bool TRichEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == verticalScrollBar() && event->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent*>(event));
        return true;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

// ---- colours and painting ----------------------------------------------------------------------

void TRichEdit::SetColor(const QColor& background) {
    color_ = background;
    viewport()->update();
}

void TRichEdit::SetFontColor(const QColor& color) {
    fontColor_ = color;
    viewport()->update();
}

void TRichEdit::DrawPiece(QPainter& painter, const LaidPiece& piece, QPointF origin,
                          const QRectF& clip) const {
    const QList<QTextLayout::FormatRange> selection = SelectionRanges(piece);
    if (!piece.layout) {
        const QImage& image = doc_->styles[piece.paragraph].image;
        painter.drawImage(piece.pictureRect.translated(origin), image);
        if (!selection.isEmpty()) {
            QColor shade = palette().color(QPalette::Highlight);
            shade.setAlpha(128);
            painter.fillRect(piece.pictureRect.translated(origin), shade);
        }
        return;
    }
    // Each run is drawn in the colour RunColor picks for it; decided here so that
    // the document keeps its colours when the background changes back.
    QList<QTextLayout::FormatRange> overrides;
    if (doc_->IsRich())
        overrides = ColorOverrides(piece.layout->formats(), color_, fontColor_);
    DrawWithColorOverrides(painter, *piece.layout, origin, overrides, clip, selection);
}

// The selected part of a piece, in the palette's highlight colours (drawn over any
// run colour, so it reads the same by day, by night and in RTF).
QList<QTextLayout::FormatRange> TRichEdit::SelectionRanges(const LaidPiece& piece) const {
    if (!HasSelection())
        return {};
    const qsizetype base = doc_->ParagraphStart(piece.paragraph);
    const qsizetype from = std::max(SelectionStart(), base + piece.start) - base - piece.start;
    const qsizetype to = std::min(SelectionEnd(), base + piece.end) - base - piece.start;
    if (to <= from)
        return {};
    QTextCharFormat f;
    f.setBackground(palette().color(QPalette::Highlight));
    f.setForeground(palette().color(QPalette::HighlightedText));
    const int start = piece.LayoutPosition(from);
    return {{start, piece.LayoutPosition(to) - start, f}};
}

void TRichEdit::paintEvent(QPaintEvent* event) {
    SyncLayout();
    QPainter painter(viewport());
    const QRectF clip = event->rect();
    painter.fillRect(event->rect(), color_);
    painter.setPen(fontColor_);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    const qreal height = ViewHeight();
    const LinePos top = TopLine();
    std::size_t para = top.paragraph;
    int k = top.piece;
    auto piece = layout_.Piece(para, k);
    qreal y = -piece->rows[static_cast<std::size_t>(top.row)].y;
    for (;;) {
        if (y + piece->height > clip.top())
            DrawPiece(painter, *piece, QPointF(kSideMargin, y), clip);
        y += piece->height;
        if (y >= height || y >= clip.bottom() || !layout_.NextPiece(para, k))
            break;
        piece = layout_.Piece(para, k);
    }
    if (hasFocus() && caretOn_) {
        if (const auto r = CaretRect())
            painter.fillRect(*r, fontColor_);
    }
}

} // namespace lirabo
