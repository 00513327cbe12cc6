/*
 * A scrollable reading and editing view that paints the document from a reading cursor rather than
 * by shifting viewport pixels. cursor_ holds the visible layout, top line, caret and selection.
 * editor_ applies edits and reports them, and probe_, registered as the cursor's follower,
 * measures at the width the view has without a bar. The vertical bar counts characters:
 * SyncScrollBar maps the reading position into it, and bar actions are turned into line moves.
 * Size, font, zoom and text changes all go through Relayout. paintEvent walks laid pieces down
 * from the top line, drawing match marks and the selection over the text and the caret last.
 */
#include "view/TRichEdit.h"

#include "layout/ColorContrast.h"
#include "layout/DocumentSearch.h"
#include "layout/MatchMarks.h"
#include "layout/WordBounds.h"
#include "view/FindBar.h"
#include "view/SelectionMime.h"
#include "view/TRichEditAccessible.h"

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextCharFormat>
#include <QWheelEvent>
#include <algorithm>

namespace lirabo {

namespace {

// Text typed through keyPressEvent: printable characters only (no Escape, Ctrl+letters…).
bool IsTypedText(const QString& text) {
    if (text.isEmpty())
        return false;
    // Tab is the only control character let through; any other Other_Control character makes the
    // whole text count as not typed.
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c == u'\t' || c.category() != QChar::Other_Control; });
}

constexpr int kAutoScrollMs = 50;
constexpr int kZoomNoteMs = 1200;

} // namespace

TRichEdit::TRichEdit(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setCursor(Qt::IBeamCursor);

    QScrollBar* bar = verticalScrollBar();
    bar->setFocusPolicy(Qt::NoFocus);
    bar->installEventFilter(this);
    connect(bar, &QAbstractSlider::actionTriggered, this, &TRichEdit::OnScrollBarAction);
    connect(bar, &QAbstractSlider::valueChanged, this, &TRichEdit::OnScrollBarValue);
    connect(bar, &QAbstractSlider::sliderReleased, this, &TRichEdit::SyncScrollBar);

    // Each tick toggles the caret and repaints only its rectangle, widened by one pixel on each
    // side of the aligned rectangle.
    connect(&blink_, &QTimer::timeout, this, [this] {
        caretOn_ = !caretOn_;
        if (const auto r = CaretRect())
            viewport()->update(r->toAlignedRect().adjusted(-1, 0, 1, 0));
    });

    // While a drag is outside the view, AutoScroll repeats at this interval until it stops the
    // timer itself.
    autoScroll_.setInterval(kAutoScrollMs);
    connect(&autoScroll_, &QTimer::timeout, this, &TRichEdit::AutoScroll);

    zoomNote_ = new QLabel(viewport());
    zoomNote_->setObjectName(QStringLiteral("ZoomNote"));
    zoomNote_->setAutoFillBackground(true);
    zoomNote_->setBackgroundRole(QPalette::ToolTipBase);
    zoomNote_->setForegroundRole(QPalette::ToolTipText);
    zoomNote_->setMargin(6);
    zoomNote_->hide();
    // The note hides 1200 ms after the last ShowZoom, because each ShowZoom restarts this
    // single-shot timer.
    zoomNoteTimer_.setSingleShot(true);
    zoomNoteTimer_.setInterval(kZoomNoteMs);
    connect(&zoomNoteTimer_, &QTimer::timeout, zoomNote_, &QWidget::hide);

    TRichEditAccessible::Install();
    // Every edit the editor makes reaches screen readers through this callback, whatever command
    // caused it.
    editor_.onChange = [this](const TextChange& change) { TellScreenReadersOfEdit(change); };
    cursor_.AddFollower(&probe_);
    // Both layouts take the widget font and measure on the viewport, so probe_'s fit test and the
    // painted text agree.
    for (ReadingLayout* l : {&cursor_.Layout(), &probe_}) {
        l->SetFont(font());
        l->SetPaintDevice(viewport());
    }
}

TRichEdit::~TRichEdit() = default;

void TRichEdit::SetDocument(std::shared_ptr<const TextDocument> document) {
    // Clear passes null, which leaves hasDocument_ false; ShowsEmptyHint needs that before it
    // shows the hint.
    hasDocument_ = document != nullptr;
    // The expected size belongs to the old document, so SetExpectedSize must be called again after
    // a new one.
    expectedSize_ = 0;
    editor_.SetDocument(std::move(document));
    // Reset so that a source failure of the new document is reported again, once.
    sourceChangeTold_ = false;
    Relayout();
}

// Told after the paint that met it, never from inside it: the handler may show a box.
void TRichEdit::CheckSource() {
    if (Document().text.SourceFailed())
        TellSourceChanged();
}

void TRichEdit::TellSourceChanged() {
    // The flag limits the report to once per document. The zero timeout runs the handler from the
    // event loop, after the current event has finished.
    if (sourceChangeTold_)
        return;
    sourceChangeTold_ = true;
    QTimer::singleShot(0, this, [this] {
        if (onSourceChanged)
            onSourceChanged();
    });
}

void TRichEdit::SetDocument(TextDocument document) {
    SetDocument(std::make_shared<const TextDocument>(std::move(document)));
}

void TRichEdit::SetExpectedSize(qsizetype units) {
    if (units == expectedSize_)
        return;
    // counting is true while the old expected size still exceeds the loaded text. If it stays so
    // and the bar is already on, only the range changes. For example, with 1,000 loaded, going
    // from 5,000 to 8,000 expected only resyncs the bar. A value of 800 relays out, since the bar
    // may no longer be needed.
    const bool counting = expectedSize_ > Document().Size();
    expectedSize_ = units;
    // As counts arrive only the bar's range moves: no new layout, no paint.
    if (counting && units > Document().Size() &&
        verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn) {
        SyncScrollBar();
        return;
    }
    Relayout();
}

void TRichEdit::GrowDocument(std::shared_ptr<const TextDocument> longer) {
    // Grow keeps the editor's state on the longer document, and TextChanged then drops the found
    // marks and relays out.
    editor_.Grow(std::move(longer));
    TextChanged();
}

void TRichEdit::Clear() {
    SetDocument(nullptr);
}

// ---- what the cursor is shown in ---------------------------------------------------

QSizeF TRichEdit::PageSize() const {
    // The width loses both side margins and is divided by Scale(), so the page is laid out in
    // unzoomed units while the height is ViewHeight's.
    return {static_cast<qreal>(viewport()->width() - 2 * kSideMargin) / Scale(), ViewHeight()};
}

void TRichEdit::TextChanged() {
    // No page starts at -1, so the next MarkedRanges call always searches again.
    marksFrom_ = -1; // found again for the new text
    Relayout();
}

void TRichEdit::TopMoved() {
    SyncScrollBar();
    TellInputMethod();
    viewport()->update();
}

void TRichEdit::CaretPlaced() {
    RestartBlink();
    viewport()->update();
}

void TRichEdit::SelectionMoved() {
    TellScreenReaders();
    TellInputMethod();
    viewport()->update();
}

// So that an input method's candidate window goes where the caret is.
void TRichEdit::TellInputMethod() {
    // The input method is updated only for the focused widget, since the queries describe this
    // widget's caret.
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImCursorPosition |
                                               Qt::ImAnchorPosition | Qt::ImSurroundingText |
                                               Qt::ImCurrentSelection);
}

// ---- geometry: the page is laid out in its own units, shown scaled by the zoom ----

qreal TRichEdit::ViewHeight() const {
    return viewport()->height() / Scale();
}

QPointF TRichEdit::PagePoint(QPointF viewportPoint) const {
    // Inverse of ViewportRect: the left margin is subtracted first, then both axes are divided by
    // the scale; the vertical axis has no margin.
    return {(viewportPoint.x() - kSideMargin) / Scale(), viewportPoint.y() / Scale()};
}

QRectF TRichEdit::ViewportRect(const QRectF& pageRect) const {
    const qreal scale = Scale();
    return {kSideMargin + pageRect.x() * scale, pageRect.y() * scale, pageRect.width() * scale,
            pageRect.height() * scale};
}

void TRichEdit::SetZoom(int percent) {
    percent = std::clamp(percent, kMinZoom, kMaxZoom);
    // After clamping, a zoom equal to the current one changes nothing and emits no ZoomChanged.
    if (percent == zoom_)
        return;
    // The reading position is taken before the relayout, so the same text is put back on the top
    // line at the new zoom.
    const qsizetype top = cursor_.ReadingPosition();
    zoom_ = percent;
    Relayout();
    cursor_.StartTopLineAt(top);
    TellInputMethod();
    emit ZoomChanged(zoom_);
}

void TRichEdit::ZoomTo(int percent) {
    SetZoom(percent);
    ShowZoom();
}

void TRichEdit::ZoomIn() {
    // upper_bound finds the first step strictly above the current zoom, so a zoom between two
    // steps rises to the next step. If the steps include 100 and 125, both 100 and 110 go to 125.
    // Above the largest step nothing happens.
    const auto* next = std::upper_bound(std::begin(kZoomSteps), std::end(kZoomSteps), zoom_);
    if (next != std::end(kZoomSteps))
        ZoomTo(*next);
}

void TRichEdit::ZoomOut() {
    // lower_bound finds the first step not below the zoom, so the step before it is the largest
    // one strictly below. At or below the smallest step, the zoom stays.
    const auto* below = std::lower_bound(std::begin(kZoomSteps), std::end(kZoomSteps), zoom_);
    if (below != std::begin(kZoomSteps))
        ZoomTo(*(below - 1));
}

void TRichEdit::ShowZoom() {
    zoomNote_->setText(QStringLiteral("%1%").arg(zoom_));
    zoomNote_->adjustSize();
    // The note sits at the viewport's top right, inset by the side margin horizontally and
    // vertically.
    zoomNote_->move(viewport()->width() - zoomNote_->width() - 2 * kSideMargin, kSideMargin);
    zoomNote_->show();
    zoomNote_->raise();
    zoomNoteTimer_.start();
}

// Everything that depends on the size, the font or the text: whether the scroll bar
// is needed (decided at the width without it, so showing it never undoes the choice),
// the bar's range and the last page.
void TRichEdit::Relayout() {
    // Changing the bar policy below resizes the viewport, which can re-enter through resizeEvent.
    // The flag makes that nested call return at once.
    if (inRelayout_)
        return;
    inRelayout_ = true;
    probe_.SetWidth((contentsRect().width() - 2 * kSideMargin) / Scale());
    // Every plain paragraph takes at least a line, so many paragraphs need no layout.
    const TextDocument& doc = Document();
    const qreal minLine = QFontMetricsF(font(), viewport()).height() / 2;
    // Every plain paragraph takes at least half a font height. For example, 100 paragraphs at a
    // minLine of 8 need at least 800 units, and if that exceeds ViewHeight the bar is shown
    // without asking probe_ to lay anything out.
    const bool tooMany =
        !doc.IsRich() && static_cast<qreal>(doc.ParagraphCount()) * minLine > ViewHeight();
    // The bar also stays on while more text is expected than is loaded, even if the loaded part
    // would fit.
    const bool fits = !tooMany && expectedSize_ <= doc.Size() && probe_.FitsIn(ViewHeight());
    const auto policy = fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn;
    if (verticalScrollBarPolicy() != policy)
        setVerticalScrollBarPolicy(policy);
    // The cursor relays out after the policy is settled, so it sees the viewport's final width.
    cursor_.LayoutChanged();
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
        cursor_.Layout().SetFont(font());
        probe_.SetFont(font());
        Relayout();
    }
}

// ---- scroll bar: its unit is a character, its value the reading position -------

void TRichEdit::SyncScrollBar() {
    QScrollBar* bar = verticalScrollBar();
    syncingBar_ = true;
    if (verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) {
        // Without a bar the range collapses to zero.
        bar->setRange(0, 0);
    } else {
        ReadingLayout& layout = cursor_.Layout();
        const qsizetype lastTop = layout.LineStart(cursor_.LastPageTop());
        // The range runs past the loaded text by what is still expected. For example, with 1,000
        // loaded, a last page top at 900 and 5,000 expected, expected is 4,900, which max picks
        // over 900.
        const qsizetype expected = expectedSize_ - (Document().Size() - lastTop);
        bar->setRange(0, static_cast<int>(std::max(lastTop, expected)));
        // The handle's size only: about a screenful of CJK characters, without layout.
        const QFontMetricsF metrics(font(), viewport());
        // Characters are taken as square at the font height. For example, a width of 600 at height
        // 20 gives 30 per line; a view of 400 at spacing 25 gives 16 lines, so the page step is
        // 480.
        const qreal perLine = layout.Width() / std::max<qreal>(metrics.height(), 1);
        const qreal lines = ViewHeight() / std::max<qreal>(metrics.lineSpacing(), 1);
        bar->setPageStep(std::max(1, static_cast<int>(perLine * lines)));
        bar->setSingleStep(1);
        // The value is left alone while the handle is dragged, so it is not pulled from under the
        // pointer.
        if (!bar->isSliderDown())
            bar->setValue(ReadingPosition());
    }
    syncingBar_ = false;
}

void TRichEdit::OnScrollBarAction(int action) {
    // Steps and pages of the bar move by lines, not by characters.
    QScrollBar* bar = verticalScrollBar();
    LinePos top = cursor_.TopLine();
    ReadingLayout& layout = cursor_.Layout();
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: {
        LinePos next = top;
        layout.NextLine(next);
        // Clamping to the last page can give a line above the current top. max stops a step down
        // from moving the view up.
        top = std::max(top, cursor_.Clamped(next));
        break;
    }
    case QAbstractSlider::SliderSingleStepSub:
        layout.PreviousLine(top);
        break;
    case QAbstractSlider::SliderPageStepAdd:
        top = std::max(top, cursor_.Clamped(layout.PageDown(top, ViewHeight())));
        break;
    case QAbstractSlider::SliderPageStepSub:
        top = layout.PageUp(top, ViewHeight());
        break;
    default:
        // Other actions, such as dragging the handle or jumping to an end, keep the position Qt
        // chose.
        return;
    }
    bar->setSliderPosition(static_cast<int>(layout.LineStart(top)));
}

void TRichEdit::OnScrollBarValue(int value) {
    // Values set by SyncScrollBar, including changes caused by setRange, are ignored. Otherwise
    // the cursor would scroll to the position it just reported.
    if (syncingBar_)
        return;
    // While more text is expected, a value past the loaded last page's start cannot be scrolled
    // to. It is handed to onBeyondCounted instead.
    if (expectedSize_ > 0 && onBeyondCounted &&
        value > cursor_.Layout().LineStart(cursor_.LastPageTop())) {
        onBeyondCounted(value);
        return;
    }
    cursor_.ScrollTo(value);
    viewport()->update();
}

void TRichEdit::scrollContentsBy(int, int) {
    // The view paints from its anchor; nothing is shifted.
}

// ---- reading position, caret and selection -----------------------------------------

qint32 TRichEdit::ReadingPosition() const {
    return static_cast<qint32>(cursor_.ReadingPosition());
}

void TRichEdit::SetReadingPosition(qint32 offset) {
    cursor_.SetReadingPosition(offset);
}

qint32 TRichEdit::CaretPosition() const {
    return static_cast<qint32>(cursor_.Caret());
}

void TRichEdit::TellScreenReaders() {
    if (!QAccessible::isActive())
        return;
    // The caret and anchor are compared with what was last told, so repeated calls without a move
    // send nothing.
    const std::pair now{cursor_.Caret(), cursor_.SelectionAnchor()};
    if (now == told_)
        return;
    // A selection event is also sent when a told selection collapses, which is the case where
    // told_ had different ends.
    const bool selectionChanged = HasSelection() || told_.first != told_.second;
    told_ = now;
    QAccessibleTextCursorEvent cursor(this, static_cast<int>(now.first));
    QAccessible::updateAccessibility(&cursor);
    if (selectionChanged) {
        QAccessibleTextSelectionEvent selection(this, static_cast<int>(SelectionStart()),
                                                static_cast<int>(SelectionEnd()));
        QAccessible::updateAccessibility(&selection);
    }
}

void TRichEdit::TellScreenReadersOfEdit(const TextChange& change) {
    if (!QAccessible::isActive())
        return;
    const int at = static_cast<int>(change.at);
    // The inserted text is read back from the document at change.at, capped at kMaxChangeText
    // characters; the removed text comes with the change.
    const QString inserted =
        Document().Mid(change.at, std::min(change.inserted, TextChange::kMaxChangeText));
    if (change.removed > 0 && change.inserted > 0) {
        QAccessibleTextUpdateEvent event(this, at, change.removedText, inserted);
        QAccessible::updateAccessibility(&event);
    } else if (change.removed > 0) {
        QAccessibleTextRemoveEvent event(this, at, change.removedText);
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleTextInsertEvent event(this, at, inserted);
        QAccessible::updateAccessibility(&event);
    }
}

std::pair<qsizetype, qsizetype> TRichEdit::LineBounds(qsizetype offset) const {
    return cursor_.LineBounds(offset);
}

std::optional<QRectF> TRichEdit::CharacterRect(qsizetype offset) const {
    const auto r = cursor_.CharacterRect(offset);
    if (!r)
        return std::nullopt;
    return ViewportRect(*r);
}

qsizetype TRichEdit::OffsetAt(QPointF point) const {
    return cursor_.OffsetAt(PagePoint(point));
}

void TRichEdit::Select(qsizetype anchor, qsizetype caret) {
    cursor_.Select(anchor, caret);
    OfferSelection();
}

void TRichEdit::ReplaceText(qsizetype from, qsizetype to, const QString& text) {
    editor_.Replace(from, to, text);
}

std::optional<QRectF> TRichEdit::CaretRect() const {
    const auto line = cursor_.CaretLine();
    if (!line)
        return std::nullopt;
    const QRectF r = ViewportRect(*line);
    // The caret is a bar kCaretWidth wide at the left edge of the caret's line, as tall as the
    // line in viewport pixels.
    return QRectF(r.x(), r.y(), kCaretWidth, r.height());
}

void TRichEdit::RestartBlink() {
    // Each restart shows the caret at once. The timer runs at half the flash time because each
    // tick toggles: a flash time of 1000 ms toggles every 500 ms. Without focus, or with a flash
    // time of 0, the timer stops, leaving caretOn_ true.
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
    selecting_ = false; // a release outside the window may never come
    // Auto-scroll and blinking stop together, so nothing moves the view or repaints the caret
    // while focus is elsewhere.
    autoScroll_.stop();
    blink_.stop();
    viewport()->update();
}

// ---- clipboard --------------------------------------------------------------------

QString TRichEdit::SelectedText() const {
    // A temporary SelectionMime is built only to reuse its plain-text conversion, with pictures
    // removed and U+2028 turned into line feeds.
    return SelectionMime(Document().text, SelectionStart(), SelectionEnd() - SelectionStart())
        .PlainText();
}

void TRichEdit::SelectAll() {
    cursor_.SelectAll();
    OfferSelection();
    viewport()->update();
}

void TRichEdit::Copy() {
    if (!HasSelection())
        return;
    const TextDocument& doc = Document();
    // The clipboard takes ownership of the data. The plain text stays as shared pieces until
    // pasted, while the HTML is built now and stays empty past SelectionHtml's limit.
    auto* copied = new SelectionMime(doc.text, SelectionStart(), SelectionEnd() - SelectionStart());
    copied->SetHtml(SelectionHtml(doc, SelectionStart(), SelectionEnd())); // RTF: its formats
    QGuiApplication::clipboard()->setMimeData(copied);
}

void TRichEdit::Cut() {
    if (!HasSelection())
        return;
    // Copy runs while the selection still covers the text that the editor then cuts.
    Copy();
    editor_.Cut();
}

void TRichEdit::Paste() {
    // Only the clipboard's plain text is pasted, so HTML offered by other programs loses its
    // formats.
    editor_.Paste(QGuiApplication::clipboard()->text());
}

void TRichEdit::Undo() {
    editor_.Undo();
}

void TRichEdit::Redo() {
    editor_.Redo();
}

// The selection is also the X11 primary selection, offered without copying the text.
void TRichEdit::OfferSelection() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const std::pair range{SelectionStart(), SelectionEnd()};
    // Nothing is offered without a selection, for the range already offered, or where the
    // clipboard has no selection mode.
    if (!HasSelection() || range == offered_ || !clipboard->supportsSelection())
        return;
    offered_ = range;
    clipboard->setMimeData(
        new SelectionMime(Document().text, range.first, range.second - range.first),
        QClipboard::Selection);
}

// ---- keyboard ----------------------------------------------------------------------

// Editing commands by their usual keys; true when `event` was one.
bool TRichEdit::Command(QKeyEvent* event) {
    // Only these four modifiers are compared, so an extra flag such as the keypad modifier does
    // not stop Ctrl+Minus on the number pad from zooming out.
    const auto mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier |
                                            Qt::AltModifier | Qt::MetaModifier);
    const int key = event->key();
    // The tests need exactly these modifiers, so Ctrl+Shift+C is not Copy and Ctrl+Alt+V is not
    // Paste.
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
    else if ((ctrl || ctrlShift) && (key == Qt::Key_Equal || key == Qt::Key_Plus))
        ZoomIn();
    else if (ctrl && key == Qt::Key_Minus)
        ZoomOut();
    else if (ctrl && key == Qt::Key_0)
        ZoomTo(100);
    else if ((mods == Qt::NoModifier && key == Qt::Key_Menu) || (shift && key == Qt::Key_F10))
        OpenContextMenu(viewport()->mapToGlobal(
            CaretRect().value_or(QRectF(kSideMargin, 0, 0, 0)).bottomLeft().toPoint()));
    else
        return false;
    return true;
}

void TRichEdit::keyPressEvent(QKeyEvent* event) {
    using Step = ReadingCursor::Step;
    if (Command(event)) {
        event->accept();
        return;
    }
    // Here modifiers are tested as bits rather than exactly, so extra modifiers still count. For
    // example, Ctrl+Alt+Home still goes to the document's start.
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Up:
        // With Ctrl held, Up and Down scroll the view by a line instead of moving the caret, and
        // Shift is passed along as the extend flag.
        if (ctrl)
            cursor_.ScrollByLines(-1, shift);
        else
            cursor_.Move(Step::LineUp, shift);
        break;
    case Qt::Key_Down:
        if (ctrl)
            cursor_.ScrollByLines(1, shift);
        else
            cursor_.Move(Step::LineDown, shift);
        break;
    case Qt::Key_PageUp:
        cursor_.Move(Step::PageUp, shift);
        break;
    case Qt::Key_PageDown:
        cursor_.Move(Step::PageDown, shift);
        break;
    case Qt::Key_Home:
        cursor_.Move(ctrl ? Step::DocumentStart : Step::LineStart, shift);
        break;
    case Qt::Key_End:
        cursor_.Move(ctrl ? Step::DocumentEnd : Step::LineEnd, shift);
        break;
    case Qt::Key_Left:
        cursor_.Move(Step::CharacterLeft, shift);
        break;
    case Qt::Key_Right:
        cursor_.Move(Step::CharacterRight, shift);
        break;
    case Qt::Key_Backspace:
        editor_.Backspace();
        break;
    case Qt::Key_Delete:
        editor_.Delete();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        editor_.NewParagraph();
        break;
    default:
        // Text typed with Ctrl or Meta is not inserted. It goes to QAbstractScrollArea, which
        // decides whether it is accepted, and the selection is not offered again.
        if (!(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) &&
            IsTypedText(event->text())) {
            editor_.Type(event->text());
            break;
        }
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // After each move or edit, the selection is offered as the primary selection and the whole
    // view is repainted.
    OfferSelection();
    viewport()->update();
    event->accept();
}

// ---- input methods ----------------------------------------------------------------------

void TRichEdit::inputMethodEvent(QInputMethodEvent* event) {
    const QString preedit = event->preeditString();
    // The preedit cursor is at the end of the preedit unless a Cursor attribute moves it, and it
    // is clamped to the preedit's length.
    int preeditCursor = static_cast<int>(preedit.size());
    QList<QTextLayout::FormatRange> formats;
    for (const auto& a : event->attributes()) {
        if (a.type == QInputMethodEvent::Cursor) {
            preeditCursor = std::clamp(a.start, 0, static_cast<int>(preedit.size()));
        } else if (a.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat f = a.value.value<QTextFormat>().toCharFormat();
            // Formats that are invalid or cover no characters are skipped.
            if (f.isValid() && a.length > 0)
                formats.append({a.start, a.length, f});
        }
    }
    // If the input method sends no format, the whole preedit is underlined so that it stands apart
    // from committed text.
    if (!preedit.isEmpty() && formats.isEmpty()) {
        QTextCharFormat underline;
        underline.setFontUnderline(true);
        formats.append({0, static_cast<int>(preedit.size()), underline});
    }
    // The commit and the replacement range go along with the preedit, so the editor can replace
    // text and show the new preedit in one step.
    editor_.InputMethod(preedit, preeditCursor, formats, event->commitString(),
                        event->replacementStart(), event->replacementLength());
    viewport()->update();
    event->accept();
}

QVariant TRichEdit::inputMethodQuery(Qt::InputMethodQuery query) const {
    // The surrounding text is a window of the caret's paragraph (paragraphs can be huge).
    constexpr qsizetype kSurrounding = 512;
    const TextDocument& d = Document();
    const qsizetype caret = cursor_.Caret();
    const std::size_t para = d.ParagraphAt(caret);
    // Positions reported below are relative to from. For example, with the caret at 10,000 in a
    // paragraph starting at 9,800, from is 9,800 and the cursor position is 200.
    const qsizetype from = std::max(d.ParagraphStart(para), caret - kSurrounding);
    const qsizetype to = std::min(d.ParagraphEnd(para), caret + kSurrounding);
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle: {
        const QRectF r = CaretRect().value_or(QRectF(kSideMargin, 0, kCaretWidth, 1));
        // The caret is in viewport coordinates, and the query is answered for the widget, so it is
        // shifted by the viewport's position.
        return r.translated(viewport()->pos());
    }
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return static_cast<int>(caret - from);
    case Qt::ImAnchorPosition:
        // The anchor is clamped into the window, so a far-away anchor still gives a position
        // within the surrounding text.
        return static_cast<int>(std::clamp(cursor_.SelectionAnchor(), from, to) - from);
    case Qt::ImSurroundingText:
        return d.Mid(from, to - from);
    case Qt::ImCurrentSelection: {
        // The selection is clipped to the window on both ends, so only its part inside the
        // surrounding text is reported.
        const qsizetype a = std::clamp(SelectionStart(), from, to);
        return d.Mid(a, std::clamp(SelectionEnd(), from, to) - a);
    }
    case Qt::ImHints:
        return static_cast<int>(Qt::ImhMultiLine);
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// ---- mouse ---------------------------------------------------------------------------

std::pair<qsizetype, qsizetype> TRichEdit::UnitAt(QPointF viewportPoint, Unit unit) const {
    const QPointF at = PagePoint(viewportPoint);
    if (unit == Unit::Character) {
        // A character unit is the single offset under the point, used as both ends.
        const qsizetype offset = cursor_.OffsetAt(at);
        return {offset, offset};
    }
    const qsizetype offset = cursor_.OffsetAt(at, true);
    // For a word or paragraph, the unit is found around the offset: word bounds from WordAt, or
    // the whole paragraph.
    if (unit == Unit::Word)
        return WordAt(Document(), offset);
    const std::size_t para = Document().ParagraphAt(offset);
    return {Document().ParagraphStart(para), Document().ParagraphEnd(para)};
}

void TRichEdit::PressAt(QPointF viewportPoint, Unit unit, bool extend) {
    unit_ = unit;
    selecting_ = true;
    pointer_ = viewportPoint;
    if (extend) { // Shift+click: from the selection's other end, character by character
        unit_ = Unit::Character;
        // pressed_ collapses to the anchor, so a following drag extends from the same end.
        pressed_ = {cursor_.SelectionAnchor(), cursor_.SelectionAnchor()};
        cursor_.Select(pressed_.first, UnitAt(viewportPoint, Unit::Character).first);
        return;
    }
    // pressed_ keeps the whole unit first pressed, so a drag never leaves part of it unselected.
    pressed_ = UnitAt(viewportPoint, unit);
    cursor_.Select(pressed_.first, pressed_.second);
}

// The selection runs from the unit pressed on to the unit under the pointer.
void TRichEdit::DragTo(QPointF viewportPoint) {
    pointer_ = viewportPoint;
    // The pointer is clamped vertically into the viewport. For example, a pointer 40 pixels above
    // the top picks from the top row while AutoScroll brings text in.
    const QPointF inside(viewportPoint.x(),
                         std::clamp<qreal>(viewportPoint.y(), 0, viewport()->height() - 1));
    const auto [start, end] = UnitAt(inside, unit_);
    // Dragging forward anchors at the pressed unit's start and ends at the later of the unit's end
    // and the pressed end. Dragging back anchors at the pressed end, so a pressed word stays
    // wholly selected either way.
    if (start >= pressed_.first)
        cursor_.Select(pressed_.first, std::max(end, pressed_.second));
    else
        cursor_.Select(pressed_.second, start);
}

// A drag above or below the view scrolls it, the farther the faster.
void TRichEdit::AutoScroll() {
    const qreal y = pointer_.y();
    // The distance outside the view: for example, y = -30 gives 30, and y 10 pixels below the
    // bottom gives 10.
    const qreal past = y < 0 ? -y : y - viewport()->height();
    if (!selecting_ || past <= 0) {
        autoScroll_.stop();
        return;
    }
    const qreal line = QFontMetricsF(font(), viewport()).lineSpacing() * Scale();
    // Each tick scrolls one line plus one per scaled line spacing of distance. For example, with a
    // scaled spacing of 20 and 45 pixels out, it scrolls 3 lines.
    const int lines = 1 + static_cast<int>(past / std::max<qreal>(line, 1));
    cursor_.ScrollByLines(y < 0 ? -lines : lines, true);
    // The selection is redone from the unchanged pointer, so the text scrolled into reach is
    // selected too.
    DragTo(pointer_);
}

void TRichEdit::mousePressEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    if (event->button() == Qt::LeftButton) {
        // A press soon after a double click, near it, is a triple click.
        const bool triple = sinceDoubleClick_.isValid() &&
                            sinceDoubleClick_.elapsed() <
                                QGuiApplication::styleHints()->mouseDoubleClickInterval() &&
                            (at - doubleClickAt_).manhattanLength() <
                                QGuiApplication::styleHints()->startDragDistance();
        // The timer is cleared after any left press, so a fourth click counts as a plain click.
        sinceDoubleClick_.invalidate();
        PressAt(at, triple ? Unit::Paragraph : Unit::Character,
                !triple && (event->modifiers() & Qt::ShiftModifier));
    } else if (event->button() == Qt::MiddleButton) {
        PastePrimary(at);
    }
    event->accept();
}

void TRichEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        // Double clicks of other buttons are handled as presses, so a quick second middle click
        // still pastes.
        mousePressEvent(event);
        return;
    }
    sinceDoubleClick_.start();
    doubleClickAt_ = event->position();
    PressAt(event->position(), Unit::Word, false);
    event->accept();
}

void TRichEdit::mouseMoveEvent(QMouseEvent* event) {
    if (selecting_ && (event->buttons() & Qt::LeftButton)) {
        DragTo(event->position());
        const qreal y = event->position().y();
        // The timer starts when the pointer leaves the view. It is not restarted while active, so
        // it keeps its 50 ms rhythm.
        if (y < 0 || y >= viewport()->height()) {
            if (!autoScroll_.isActive())
                autoScroll_.start();
        } else {
            autoScroll_.stop();
        }
    }
    event->accept();
}

void TRichEdit::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && selecting_) {
        selecting_ = false;
        autoScroll_.stop();
        OfferSelection();
    }
    event->accept();
}

// The X11 convention: the middle button pastes the primary selection at the pointer.
void TRichEdit::PastePrimary(QPointF viewportPoint) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection())
        return;
    const QString text = clipboard->text(QClipboard::Selection); // before the caret leaves it
    if (text.isEmpty())
        return;
    const qsizetype at = UnitAt(viewportPoint, Unit::Character).first;
    // Any selection collapses to the pointer's character before pasting, so the text is inserted
    // there rather than replacing a selection.
    cursor_.Select(at, at);
    editor_.Paste(text);
}

void TRichEdit::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() == QContextMenuEvent::Keyboard) {
        const QRectF caret = CaretRect().value_or(QRectF(kSideMargin, 0, 0, 0));
        OpenContextMenu(viewport()->mapToGlobal(caret.bottomLeft().toPoint()));
    } else {
        OpenContextMenu(event->globalPos());
    }
    event->accept();
}

void TRichEdit::OpenContextMenu(QPoint globalPos) {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("ContextMenu"));
    // A new menu is built on each open and deleted when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto add = [menu](const QString& caption, const QKeySequence& keys, bool enabled,
                      const std::function<void()>& run) {
        QAction* item = menu->addAction(caption, run);
        item->setShortcut(keys);
        item->setShortcutContext(Qt::WidgetShortcut); // shown only: the view maps the keys
        item->setEnabled(enabled);
    };
    const bool selected = HasSelection();
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    add(QStringLiteral("撤销"), QKeySequence::Undo, editor_.CanUndo(), [this] { Undo(); });
    add(QStringLiteral("重做"), QKeySequence(Qt::CTRL | Qt::Key_Y), editor_.CanRedo(),
        [this] { Redo(); });
    menu->addSeparator();
    add(QStringLiteral("剪切"), QKeySequence::Cut, selected, [this] { Cut(); });
    add(QStringLiteral("复制"), QKeySequence::Copy, selected, [this] { Copy(); });
    add(QStringLiteral("粘贴"), QKeySequence::Paste, clip != nullptr && clip->hasText(),
        [this] { Paste(); });
    // Delete is offered only with a selection and runs the editor's Delete on it.
    add(QStringLiteral("删除"), QKeySequence(), selected, [this] { editor_.Delete(); });
    menu->addSeparator();
    // Select All is disabled when the selection already runs from 0 to the document's end.
    const bool all = SelectionStart() == 0 && SelectionEnd() == Document().Size();
    add(QStringLiteral("全选"), QKeySequence::SelectAll, !all, [this] { SelectAll(); });
    if (onFind) {
        // The word the find bar starts with: a short selection without a line break.
        const QString word = selected && SelectionEnd() - SelectionStart() <= FindBar::kSeedUnits
                                 ? SelectedText()
                                 : QString();
        const bool seeds = !word.isEmpty() && !word.contains(u'\n') && !word.contains(u'\r');
        menu->addSeparator();
        const QString caption = seeds
                                    ? QStringLiteral("查找“%1”")
                                          .arg(fontMetrics().elidedText(word, Qt::ElideMiddle, 240))
                                    : QStringLiteral("查找…");
        add(caption, QKeySequence::Find, true, [this] { onFind(); });
    }
    menu->popup(globalPos);
}

void TRichEdit::wheelEvent(QWheelEvent* event) {
    const int dy = event->angleDelta().y();
    if (dy == 0) {
        event->ignore();
        return;
    }
    if (event->modifiers() & Qt::ControlModifier) {
        // A change of direction drops the leftover delta. Deltas add up to whole steps of
        // DefaultDeltasPerStep, so two deltas of 60 make one ZoomIn.
        if ((dy > 0) != (zoomRemainder_ > 0))
            zoomRemainder_ = 0;
        zoomRemainder_ += dy;
        for (; zoomRemainder_ >= QWheelEvent::DefaultDeltasPerStep;
             zoomRemainder_ -= QWheelEvent::DefaultDeltasPerStep)
            ZoomIn();
        for (; zoomRemainder_ <= -QWheelEvent::DefaultDeltasPerStep;
             zoomRemainder_ += QWheelEvent::DefaultDeltasPerStep)
            ZoomOut();
        event->accept();
        return;
    }
    if (const int pixels = event->pixelDelta().y(); pixels != 0) {
        // A touchpad: its pixels add up to whole lines, the view never jumps.
        if ((pixels > 0) != (pixelRemainder_ > 0))
            pixelRemainder_ = 0;
        pixelRemainder_ += pixels;
        const int line =
            std::max(1, qRound(QFontMetricsF(font(), viewport()).lineSpacing() * Scale()));
        // The division truncates toward zero, so the leftover keeps its sign. For example, with a
        // line of 20, 45 pixels scroll 2 lines and leave 5.
        const int lines = pixelRemainder_ / line;
        pixelRemainder_ -= lines * line;
        if (lines != 0)
            cursor_.ScrollByLines(-lines);
        event->accept();
        return;
    }
    if ((dy > 0) != (wheelRemainder_ > 0))
        wheelRemainder_ = 0; // a change of direction starts afresh
    wheelRemainder_ += dy;
    // Each whole notch of DefaultDeltasPerStep scrolls kWheelLines lines, and the leftover waits
    // for more.
    const int notches = wheelRemainder_ / QWheelEvent::DefaultDeltasPerStep;
    wheelRemainder_ -= notches * QWheelEvent::DefaultDeltasPerStep;
    if (notches != 0)
        cursor_.ScrollByLines(-notches * kWheelLines);
    event->accept();
}

bool TRichEdit::eventFilter(QObject* watched, QEvent* event) {
    // A wheel over the scroll bar goes to wheelEvent, so it scrolls by lines and zooms with Ctrl
    // as over the text.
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

void TRichEdit::SetEmptyHint(const QString& hint) {
    emptyHint_ = hint;
    viewport()->update();
}

bool TRichEdit::ShowsEmptyHint() const {
    // The hint shows only when a hint is set, no document was ever given, the text is empty and
    // nothing is being composed.
    return !emptyHint_.isEmpty() && !hasDocument_ && Document().Size() == 0 &&
           cursor_.Preedit().isEmpty();
}

// ---- the matches marked on the page -----------------------------------------------

void TRichEdit::SetMarkedWord(const QString& word, const SearchOptions& options) {
    // The same word with the same options keeps the marks already found.
    if (word == markWord_ && options == markOptions_)
        return;
    markWord_ = word;
    markOptions_ = options;
    marksFrom_ = -1;
    marks_.clear();
    viewport()->update();
}

// Walks the laid pieces from the top line, adding their heights until the view is full or the
// pieces run out. The range runs from the top piece's start to the last piece's end.
std::pair<qsizetype, qsizetype> TRichEdit::PageRange() {
    ReadingLayout& layout = cursor_.Layout();
    const LinePos top = cursor_.TopLine();
    std::size_t para = top.paragraph;
    int k = top.piece;
    auto piece = layout.Piece(para, k);
    const qsizetype first = Document().ParagraphStart(para) + piece->start;
    // y starts above zero by the top row's offset in its piece and the top shift, so the first
    // piece counts only from its visible row.
    qreal y = -piece->rows[static_cast<std::size_t>(top.row)].y - cursor_.TopShift();
    for (;;) {
        y += piece->height;
        if (y >= ViewHeight() || !layout.NextPiece(para, k))
            break;
        piece = layout.Piece(para, k);
    }
    return {first, Document().ParagraphStart(para) + piece->end};
}

std::vector<std::pair<qsizetype, qsizetype>> TRichEdit::MarkedRanges() {
    if (markWord_.isEmpty()) {
        marks_.clear();
        return marks_;
    }
    const auto [from, to] = PageRange();
    // A search runs only when the page range differs from the last one searched.
    if (from != marksFrom_ || to != marksTo_) {
        marks_.clear();
        // A match that starts above the page and ends on it is marked too: a
        // character folds to at least one unit, so it starts at most this far up.
        const qsizetype reach = 2 * markWord_.size();
        for (const SearchMatch& m :
             MatchesIn(Document(), markWord_, markOptions_, from - reach, to)) {
            // Matches that end at or before the page's first character are dropped.
            if (m.start + m.length > from)
                marks_.emplace_back(m.start, m.start + m.length);
        }
        marksFrom_ = from;
        marksTo_ = to;
    }
    return marks_;
}

// The marked parts of a piece, in the soft colour (drawn under the selection).
QList<QTextLayout::FormatRange> TRichEdit::MarkRanges(const LaidPiece& piece) const {
    QList<QTextLayout::FormatRange> out;
    // Pictures have no text layout, so they carry no marks.
    if (marks_.empty() || !piece.layout)
        return out;
    const qsizetype base = Document().ParagraphStart(piece.paragraph);
    const qsizetype pieceFrom = base + piece.start;
    const qsizetype pieceTo = base + piece.end;
    // The mark colours are derived from the current background and font colours, so they follow a
    // change of either.
    const MarkColors colors = MatchMarkColors(color_, fontColor_);
    QTextCharFormat f;
    f.setBackground(colors.background);
    f.setForeground(colors.foreground);
    for (const auto& [start, end] : marks_) {
        // Each mark is clipped to the piece, made relative to its start and then converted to
        // layout positions.
        const qsizetype from = std::max(start, pieceFrom) - pieceFrom;
        const qsizetype to = std::min(end, pieceTo) - pieceFrom;
        if (to <= from)
            continue;
        const int at = piece.LayoutPosition(from);
        out.append({at, piece.LayoutPosition(to) - at, f});
    }
    return out;
}

void TRichEdit::DrawPiece(QPainter& painter, const LaidPiece& piece, QPointF origin,
                          const QRectF& clip) const {
    // The selection is computed before the picture branch, so selected pictures are shaded too.
    const QList<QTextLayout::FormatRange> selection = SelectionRanges(piece);
    if (!piece.layout) {
        // Decoded here, when first drawn.
        if (const DocumentPicture* picture = Document().styles.Picture(piece.paragraph))
            painter.drawImage(piece.pictureRect.translated(origin), picture->Image());
        if (!selection.isEmpty()) {
            QColor shade = palette().color(QPalette::Highlight);
            // The highlight colour is drawn at half alpha, so the selected picture stays visible.
            shade.setAlpha(128);
            painter.fillRect(piece.pictureRect.translated(origin), shade);
        }
        return;
    }
    // Each run is drawn in the colour RunColor picks for it; decided here so that
    // the document keeps its colours when the background changes back.
    QList<QTextLayout::FormatRange> overrides;
    // Colour overrides apply only to rich documents; plain text is drawn in the painter's pen
    // colour.
    if (Document().IsRich())
        overrides = ColorOverrides(piece.layout->formats(), color_, fontColor_);
    DrawWithColorOverrides(painter, *piece.layout, origin, overrides, clip, selection,
                           MarkRanges(piece));
}

// The selected part of a piece, in the palette's highlight colours (drawn over any
// run colour, so it reads the same by day, by night and in RTF).
QList<QTextLayout::FormatRange> TRichEdit::SelectionRanges(const LaidPiece& piece) const {
    if (!HasSelection())
        return {};
    const qsizetype base = Document().ParagraphStart(piece.paragraph);
    // The selection is clipped to the piece and made relative to its start. For example, for a
    // piece at 100..200 of a paragraph starting at 1000 and a selection of 1050..1150, this gives
    // 0..50.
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
    ReadingLayout& layout = cursor_.Layout();
    QPainter painter(viewport());
    // The viewport is opaque and does not fill itself, so the damaged rectangle is painted with
    // the background first.
    painter.fillRect(event->rect(), color_);
    painter.setPen(fontColor_);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(kSideMargin, 0); // the page's units from here on
    if (zoom_ != 100)
        painter.scale(Scale(), Scale());
    // The damaged rectangle is mapped back into page units, so pieces outside it are skipped.
    const QRectF clip = painter.transform().inverted().mapRect(QRectF(event->rect()));

    // marks_ is refreshed here because MarkRanges is const and only reads it while pieces are
    // drawn.
    if (!markWord_.isEmpty())
        (void)MarkedRanges(); // for this page
    const qreal height = ViewHeight();
    const LinePos top = cursor_.TopLine();
    std::size_t para = top.paragraph;
    int k = top.piece;
    auto piece = layout.Piece(para, k);
    qreal y = -piece->rows[static_cast<std::size_t>(top.row)].y - cursor_.TopShift();
    for (;;) {
        // Pieces that end above the clip are not drawn, but their heights still move y down.
        if (y + piece->height > clip.top())
            DrawPiece(painter, *piece, QPointF(0, y), clip);
        y += piece->height;
        // The walk stops at the bottom of the view or the clip, or after the last piece.
        if (y >= height || y >= clip.bottom() || !layout.NextPiece(para, k))
            break;
        piece = layout.Piece(para, k);
    }
    // The hint and the caret are drawn in viewport pixels; CaretRect is already scaled.
    painter.resetTransform();
    if (ShowsEmptyHint()) {
        // Quiet: the font colour half-way to the background, a smaller size.
        QColor quiet = fontColor_;
        quiet.setRgbF((quiet.redF() + color_.redF()) / 2, (quiet.greenF() + color_.greenF()) / 2,
                      (quiet.blueF() + color_.blueF()) / 2);
        QFont small = font();
        // Only a font sized in points is shrunk; a font sized in pixels keeps its size.
        if (font().pointSizeF() > 0)
            small.setPointSizeF(font().pointSizeF() * 0.75);
        painter.save();
        painter.setFont(small);
        painter.setPen(quiet);
        painter.drawText(viewport()->rect().adjusted(kSideMargin, 0, -kSideMargin, 0),
                         Qt::AlignCenter | Qt::TextWordWrap, emptyHint_);
        painter.restore();
    }
    if (hasFocus() && caretOn_) {
        if (const auto r = CaretRect())
            painter.fillRect(*r, fontColor_);
    }
    // The source is checked after everything is drawn, and any report waits for the event loop.
    CheckSource();
}

} // namespace lirabo
