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

// Text typed through keyPressEvent: printable characters only (no Escape, Ctrl+letters…).
bool IsTypedText(const QString& text) {
    if (text.isEmpty())
        return false;
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c == u'\t' || c.category() != QChar::Other_Control; });
}

} // namespace

TRichEdit::TRichEdit(QWidget* parent) : QAbstractScrollArea(parent) {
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
    cursor_.AddFollower(&probe_);
    for (ReadingLayout* l : {&cursor_.Layout(), &probe_}) {
        l->SetFont(font());
        l->SetPaintDevice(viewport());
    }
}

TRichEdit::~TRichEdit() = default;

void TRichEdit::SetDocument(std::shared_ptr<const TextDocument> document) {
    expectedSize_ = 0;
    editor_.SetDocument(std::move(document));
    sourceChangeTold_ = false;
    Relayout();
}

// Told after the paint that met it, never from inside it: the handler may show a box.
void TRichEdit::CheckSource() {
    if (Document().text.SourceFailed())
        TellSourceChanged();
}

void TRichEdit::TellSourceChanged() {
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

void TRichEdit::Clear() {
    SetDocument(nullptr);
}

// ---- what the cursor is shown in ---------------------------------------------------

QSizeF TRichEdit::PageSize() const {
    return {static_cast<qreal>(viewport()->width() - 2 * kSideMargin), ViewHeight()};
}

void TRichEdit::TextChanged() {
    Relayout();
}

void TRichEdit::TopMoved() {
    SyncScrollBar();
    viewport()->update();
}

void TRichEdit::CaretPlaced() {
    RestartBlink();
    viewport()->update();
}

void TRichEdit::SelectionMoved() {
    TellScreenReaders();
    viewport()->update();
}

// ---- geometry -------------------------------------------------------------------

qreal TRichEdit::ViewHeight() const {
    return viewport()->height();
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
    const TextDocument& doc = Document();
    const qreal minLine = QFontMetricsF(font(), viewport()).height() / 2;
    const bool tooMany =
        !doc.IsRich() && static_cast<qreal>(doc.ParagraphCount()) * minLine > ViewHeight();
    const bool fits = !tooMany && expectedSize_ <= doc.Size() && probe_.FitsIn(ViewHeight());
    const auto policy = fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn;
    if (verticalScrollBarPolicy() != policy)
        setVerticalScrollBarPolicy(policy);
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
        bar->setRange(0, 0);
    } else {
        ReadingLayout& layout = cursor_.Layout();
        const qsizetype lastTop = layout.LineStart(cursor_.LastPageTop());
        const qsizetype expected = expectedSize_ - (Document().Size() - lastTop);
        bar->setRange(0, static_cast<int>(std::max(lastTop, expected)));
        // The handle's size only: about a screenful of CJK characters, without layout.
        const QFontMetricsF metrics(font(), viewport());
        const qreal perLine = layout.Width() / std::max<qreal>(metrics.height(), 1);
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
    LinePos top = cursor_.TopLine();
    ReadingLayout& layout = cursor_.Layout();
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: {
        LinePos next = top;
        layout.NextLine(next);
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
        return;
    }
    bar->setSliderPosition(static_cast<int>(layout.LineStart(top)));
}

void TRichEdit::OnScrollBarValue(int value) {
    if (syncingBar_)
        return;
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
    const std::pair now{cursor_.Caret(), cursor_.SelectionAnchor()};
    if (now == told_)
        return;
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

std::pair<qsizetype, qsizetype> TRichEdit::LineBounds(qsizetype offset) const {
    return cursor_.LineBounds(offset);
}

std::optional<QRectF> TRichEdit::CharacterRect(qsizetype offset) const {
    const auto r = cursor_.CharacterRect(offset);
    if (!r)
        return std::nullopt;
    return r->translated(kSideMargin, 0);
}

qsizetype TRichEdit::OffsetAt(QPointF point) const {
    return cursor_.OffsetAt(point - QPointF(kSideMargin, 0));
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
    return QRectF(kSideMargin + line->x(), line->y(), kCaretWidth, line->height());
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

// ---- clipboard --------------------------------------------------------------------

QString TRichEdit::SelectedText() const {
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
    auto* copied = new SelectionMime(doc.text, SelectionStart(), SelectionEnd() - SelectionStart());
    copied->SetHtml(SelectionHtml(doc, SelectionStart(), SelectionEnd())); // RTF: its formats
    QGuiApplication::clipboard()->setMimeData(copied);
}

void TRichEdit::Cut() {
    if (!HasSelection())
        return;
    Copy();
    editor_.Cut();
}

void TRichEdit::Paste() {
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
    using Step = ReadingCursor::Step;
    if (dragging_) {
        event->accept(); // keys do nothing while the mouse button is held
        return;
    }
    if (Command(event)) {
        event->accept();
        return;
    }
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Up:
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
        if (!(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) &&
            IsTypedText(event->text())) {
            editor_.Type(event->text());
            break;
        }
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    OfferSelection();
    viewport()->update();
    event->accept();
}

// ---- input methods ----------------------------------------------------------------------

void TRichEdit::inputMethodEvent(QInputMethodEvent* event) {
    const QString preedit = event->preeditString();
    int preeditCursor = static_cast<int>(preedit.size());
    QList<QTextLayout::FormatRange> formats;
    for (const auto& a : event->attributes()) {
        if (a.type == QInputMethodEvent::Cursor) {
            preeditCursor = std::clamp(a.start, 0, static_cast<int>(preedit.size()));
        } else if (a.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat f = a.value.value<QTextFormat>().toCharFormat();
            if (f.isValid() && a.length > 0)
                formats.append({a.start, a.length, f});
        }
    }
    if (!preedit.isEmpty() && formats.isEmpty()) {
        QTextCharFormat underline;
        underline.setFontUnderline(true);
        formats.append({0, static_cast<int>(preedit.size()), underline});
    }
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
    const qsizetype from = std::max(d.ParagraphStart(para), caret - kSurrounding);
    const qsizetype to = std::min(d.ParagraphEnd(para), caret + kSurrounding);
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
        return static_cast<int>(caret - from);
    case Qt::ImAnchorPosition:
        return static_cast<int>(std::clamp(cursor_.SelectionAnchor(), from, to) - from);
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
        cursor_.ScrollByLines(-notches * kWheelLines);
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
        // Decoded here, when first drawn.
        if (const DocumentPicture* picture = Document().styles.Picture(piece.paragraph))
            painter.drawImage(piece.pictureRect.translated(origin), picture->Image());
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
    if (Document().IsRich())
        overrides = ColorOverrides(piece.layout->formats(), color_, fontColor_);
    DrawWithColorOverrides(painter, *piece.layout, origin, overrides, clip, selection);
}

// The selected part of a piece, in the palette's highlight colours (drawn over any
// run colour, so it reads the same by day, by night and in RTF).
QList<QTextLayout::FormatRange> TRichEdit::SelectionRanges(const LaidPiece& piece) const {
    if (!HasSelection())
        return {};
    const qsizetype base = Document().ParagraphStart(piece.paragraph);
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
    const QRectF clip = event->rect();
    painter.fillRect(event->rect(), color_);
    painter.setPen(fontColor_);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    const qreal height = ViewHeight();
    const LinePos top = cursor_.TopLine();
    std::size_t para = top.paragraph;
    int k = top.piece;
    auto piece = layout.Piece(para, k);
    qreal y = -piece->rows[static_cast<std::size_t>(top.row)].y - cursor_.TopShift();
    for (;;) {
        if (y + piece->height > clip.top())
            DrawPiece(painter, *piece, QPointF(kSideMargin, y), clip);
        y += piece->height;
        if (y >= height || y >= clip.bottom() || !layout.NextPiece(para, k))
            break;
        piece = layout.Piece(para, k);
    }
    if (hasFocus() && caretOn_) {
        if (const auto r = CaretRect())
            painter.fillRect(*r, fontColor_);
    }
    CheckSource();
}

} // namespace lirabo
