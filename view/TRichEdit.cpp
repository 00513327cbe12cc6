#include "view/TRichEdit.h"

#include "layout/ColorContrast.h"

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

LinePos TRichEdit::TopLine() const {
    SyncLayout();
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
        caret_ = ReadingPosition();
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
    caretFollowsTop_ = false;
    anchor_ = value;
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
    anchor_ = std::clamp<qsizetype>(offset, 0, doc_->text.size());
    caretFollowsTop_ = true;
    caret_ = ReadingPosition();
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
    SyncScrollBar();
    viewport()->update();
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
    caretFollowsTop_ = false;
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
        MoveCaretTo(direction > 0 ? doc_->text.size() : 0);
        return;
    }
    caretFollowsTop_ = false;
    ScrollToLine(target);
    if (caretWasVisible) {
        // The caret keeps its place on the screen.
        LinePos c = layout_.LineAt(caret_);
        const qreal x = preferredX_ >= 0 ? preferredX_ : layout_.CursorX(c, caret_);
        layout_.MoveLines(c, direction > 0 ? moved : -moved);
        MoveCaretTo(layout_.OffsetAtX(c, x), true);
        preferredX_ = x;
    } else {
        MoveCaretTo(layout_.LineStart(target));
    }
}

// ---- caret ---------------------------------------------------------------------------

void TRichEdit::MoveCaretTo(qsizetype pos, bool keepColumn) {
    caret_ = std::clamp<qsizetype>(pos, 0, doc_->text.size());
    caretFollowsTop_ = false;
    if (!keepColumn)
        preferredX_ = -1;
    SyncLayout();
    RestartBlink();
    EnsureCaretVisible();
    viewport()->update();
}

void TRichEdit::TakeCaretToView() {
    if (!CaretVisible()) {
        caret_ = ReadingPosition();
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
            if (pos < d.ParagraphEnd(para) && d.text[pos].isLowSurrogate())
                ++pos;
        } else if (para + 1 < d.ParagraphCount()) {
            pos = d.ParagraphStart(para + 1);
        }
    } else {
        if (pos > d.ParagraphStart(para)) {
            --pos;
            if (pos > d.ParagraphStart(para) && d.text[pos].isLowSurrogate())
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

void TRichEdit::ApplyEdit(const EditResult& result, qsizetype oldSize, qsizetype at) {
    if (!result.changed)
        return;
    layout_.ParagraphsReplaced(result.first, result.removed, result.inserted);
    probe_.ParagraphsReplaced(result.first, result.removed, result.inserted);
    if (anchor_ > at)
        anchor_ = std::max(at, anchor_ + doc_->text.size() - oldSize);
    caret_ = result.caret;
    caretFollowsTop_ = false;
    preferredX_ = -1;
    Relayout();
    MoveCaretTo(caret_);
}

void TRichEdit::keyPressEvent(QKeyEvent* event) {
    if (dragging_) {
        event->accept(); // keys do nothing while the mouse button is held
        return;
    }
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const qsizetype size = doc_->text.size();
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
    case Qt::Key_Backspace: {
        const qsizetype at = caret_;
        ApplyEdit(DeleteBackward(Editable(), caret_), size, at - 1);
        break;
    }
    case Qt::Key_Delete: {
        const qsizetype at = caret_;
        ApplyEdit(DeleteForward(Editable(), caret_), size, at);
        break;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const qsizetype at = caret_;
        ApplyEdit(SplitParagraph(Editable(), caret_), size, at);
        break;
    }
    default:
        if (!(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) &&
            IsTypedText(event->text())) {
            const qsizetype at = caret_;
            ApplyEdit(InsertText(Editable(), caret_, event->text()), size, at);
            break;
        }
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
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
        TextDocument& d = Editable();
        const qsizetype size = d.text.size();
        const std::size_t para = d.ParagraphAt(caret_);
        const qsizetype from = std::clamp<qsizetype>(caret_ + event->replacementStart(),
                                                     d.ParagraphStart(para), d.ParagraphEnd(para));
        const qsizetype to =
            std::clamp<qsizetype>(from + event->replacementLength(), from, d.ParagraphEnd(para));
        EditResult result{to > from, from, para, 1, 1};
        // Surrounding text the input method replaces lies inside the caret's paragraph.
        const qsizetype keptEnd = d.ParagraphEnd(para) - (to - from);
        while (d.ParagraphEnd(para) > keptEnd && DeleteForward(d, from).changed) {
        }
        const EditResult inserted = InsertText(d, from, event->commitString());
        if (inserted.changed) {
            result.changed = true;
            result.caret = inserted.caret;
            result.inserted = inserted.inserted;
        }
        ApplyEdit(result, size, from);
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
    case Qt::ImAnchorPosition:
        return static_cast<int>(caret_ - from);
    case Qt::ImSurroundingText:
        return d.text.mid(from, to - from);
    case Qt::ImCurrentSelection:
        return QString();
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
    if (!piece.layout) {
        const QImage& image = doc_->styles[piece.paragraph].image;
        painter.drawImage(piece.pictureRect.translated(origin), image);
        return;
    }
    // Each run is drawn in the colour RunColor picks for it; decided here so that
    // the document keeps its colours when the background changes back.
    QList<QTextLayout::FormatRange> overrides;
    if (doc_->IsRich())
        overrides = ColorOverrides(piece.layout->formats(), color_, fontColor_);
    DrawWithColorOverrides(painter, *piece.layout, origin, overrides, clip);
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
