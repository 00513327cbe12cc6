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

const std::shared_ptr<const TextDocument>& emptyDocument() {
    static const auto empty = std::make_shared<const TextDocument>();
    return empty;
}

// Text typed through keyPressEvent: printable characters only (no Escape, Ctrl+letters…).
bool isTypedText(const QString& text) {
    if (text.isEmpty())
        return false;
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c == u'\t' || c.category() != QChar::Other_Control; });
}

} // namespace

TRichEdit::TRichEdit(QWidget* parent) : QAbstractScrollArea(parent), doc_(emptyDocument()) {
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
    connect(bar, &QAbstractSlider::actionTriggered, this, &TRichEdit::onScrollBarAction);
    connect(bar, &QAbstractSlider::valueChanged, this, &TRichEdit::onScrollBarValue);
    connect(bar, &QAbstractSlider::sliderReleased, this, &TRichEdit::syncScrollBar);

    connect(&blink_, &QTimer::timeout, this, [this] {
        caretOn_ = !caretOn_;
        if (const auto r = caretRect())
            viewport()->update(r->toAlignedRect().adjusted(-1, 0, 1, 0));
    });

    for (ReadingLayout* l : {&layout_, &probe_}) {
        l->setDocument(doc_.get());
        l->setFont(font());
        l->setPaintDevice(viewport());
    }
}

TRichEdit::~TRichEdit() = default;

void TRichEdit::SetDocument(std::shared_ptr<const TextDocument> document) {
    if (document)
        doc_ = std::move(document);
    else
        doc_ = emptyDocument();
    owned_.reset();
    layout_.setDocument(doc_.get());
    probe_.setDocument(doc_.get());
    anchor_ = 0;
    caret_ = 0;
    caretFollowsTop_ = true;
    preferredX_ = -1;
    preedit_.clear();
    preeditFormats_.clear();
    preeditCursor_ = 0;
    relayout();
}

void TRichEdit::SetDocument(TextDocument document) {
    SetDocument(std::make_shared<const TextDocument>(std::move(document)));
}

void TRichEdit::Clear() {
    SetDocument(nullptr);
}

// ---- geometry -------------------------------------------------------------------

void TRichEdit::syncLayout() const {
    layout_.setWidth(viewport()->width() - 2 * kSideMargin);
    layout_.setPreedit(caret_, preedit_, preeditFormats_);
}

qreal TRichEdit::viewHeight() const {
    return viewport()->height();
}

LinePos TRichEdit::topLine() const {
    syncLayout();
    return layout_.lineAt(anchor_);
}

LinePos TRichEdit::lastPageTop() const {
    syncLayout();
    if (!lastPageTop_)
        lastPageTop_ = layout_.lastPageTop(viewHeight());
    return *lastPageTop_;
}

// Everything that depends on the size, the font or the text: whether the scroll bar
// is needed (decided at the width without it, so showing it never undoes the choice),
// the bar's range and the last page.
void TRichEdit::relayout() {
    if (inRelayout_)
        return;
    inRelayout_ = true;
    probe_.setWidth(contentsRect().width() - 2 * kSideMargin);
    // Every plain paragraph takes at least a line, so many paragraphs need no layout.
    const qreal minLine = QFontMetricsF(font(), viewport()).height() / 2;
    const bool tooMany =
        !doc_->isRich() && static_cast<qreal>(doc_->paragraphCount()) * minLine > viewHeight();
    const bool fits = !tooMany && probe_.fitsIn(viewHeight());
    const auto policy = fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn;
    if (verticalScrollBarPolicy() != policy)
        setVerticalScrollBarPolicy(policy);
    lastPageTop_.reset();
    if (caretFollowsTop_)
        caret_ = ReadingPosition();
    syncScrollBar();
    inRelayout_ = false;
    viewport()->update();
}

void TRichEdit::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void TRichEdit::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        layout_.setFont(font());
        probe_.setFont(font());
        relayout();
    }
}

// ---- scroll bar: its unit is a character, its value the reading position -------

void TRichEdit::syncScrollBar() {
    QScrollBar* bar = verticalScrollBar();
    syncingBar_ = true;
    if (verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) {
        bar->setRange(0, 0);
    } else {
        bar->setRange(0, static_cast<int>(layout_.lineStart(lastPageTop())));
        // The handle's size only: about a screenful of CJK characters, without layout.
        const QFontMetricsF metrics(font(), viewport());
        const qreal perLine = layout_.width() / std::max<qreal>(metrics.height(), 1);
        const qreal lines = viewHeight() / std::max<qreal>(metrics.lineSpacing(), 1);
        bar->setPageStep(std::max(1, static_cast<int>(perLine * lines)));
        bar->setSingleStep(1);
        if (!bar->isSliderDown())
            bar->setValue(ReadingPosition());
    }
    syncingBar_ = false;
}

void TRichEdit::onScrollBarAction(int action) {
    // Steps and pages of the bar move by lines, not by characters.
    QScrollBar* bar = verticalScrollBar();
    LinePos top = topLine();
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        if (top < lastPageTop())
            layout_.nextLine(top);
        break;
    case QAbstractSlider::SliderSingleStepSub:
        layout_.previousLine(top);
        break;
    case QAbstractSlider::SliderPageStepAdd:
        top = std::max(top, std::min(layout_.pageDown(top, viewHeight()), lastPageTop()));
        break;
    case QAbstractSlider::SliderPageStepSub:
        top = layout_.pageUp(top, viewHeight());
        break;
    default:
        return;
    }
    bar->setSliderPosition(static_cast<int>(layout_.lineStart(top)));
}

void TRichEdit::onScrollBarValue(int value) {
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
    return static_cast<qint32>(layout_.lineStart(topLine()));
}

void TRichEdit::SetReadingPosition(qint32 offset) {
    anchor_ = std::clamp<qsizetype>(offset, 0, doc_->text.size());
    caretFollowsTop_ = true;
    caret_ = ReadingPosition();
    preferredX_ = -1;
    restartBlink();
    syncScrollBar();
    viewport()->update();
}

qint32 TRichEdit::CaretPosition() const {
    return static_cast<qint32>(caret_);
}

void TRichEdit::scrollToLine(const LinePos& top) {
    if (top == topLine())
        return; // keeps the anchor exactly as restored
    anchor_ = layout_.lineStart(top);
    syncScrollBar();
    viewport()->update();
}

void TRichEdit::scrollByLines(int lines) {
    LinePos top = topLine();
    if (lines > 0) {
        const LinePos limit = lastPageTop();
        for (; lines > 0 && top < limit && layout_.nextLine(top); --lines) {
        }
    } else {
        layout_.moveLines(top, lines);
    }
    caretFollowsTop_ = false;
    scrollToLine(top);
}

void TRichEdit::page(int direction) {
    const LinePos top = topLine();
    const bool caretWasVisible = caretVisible();
    LinePos target;
    if (direction > 0) {
        const LinePos limit = lastPageTop();
        target = top < limit ? std::min(layout_.pageDown(top, viewHeight()), limit) : top;
    } else {
        target = layout_.pageUp(top, viewHeight());
    }
    int moved = 0;
    for (LinePos t = top; t != target; ++moved) {
        if (!(direction > 0 ? layout_.nextLine(t) : layout_.previousLine(t)))
            break;
    }
    if (moved == 0) {
        moveCaretTo(direction > 0 ? doc_->text.size() : 0);
        return;
    }
    caretFollowsTop_ = false;
    scrollToLine(target);
    if (caretWasVisible) {
        // The caret keeps its place on the screen.
        LinePos c = layout_.lineAt(caret_);
        const qreal x = preferredX_ >= 0 ? preferredX_ : layout_.cursorX(c, caret_);
        layout_.moveLines(c, direction > 0 ? moved : -moved);
        moveCaretTo(layout_.offsetAtX(c, x), true);
        preferredX_ = x;
    } else {
        moveCaretTo(layout_.lineStart(target));
    }
}

// ---- caret ---------------------------------------------------------------------------

void TRichEdit::moveCaretTo(qsizetype pos, bool keepColumn) {
    caret_ = std::clamp<qsizetype>(pos, 0, doc_->text.size());
    caretFollowsTop_ = false;
    if (!keepColumn)
        preferredX_ = -1;
    syncLayout();
    restartBlink();
    ensureCaretVisible();
    viewport()->update();
}

void TRichEdit::takeCaretToView() {
    if (!caretVisible()) {
        caret_ = ReadingPosition();
        preferredX_ = -1;
    }
}

void TRichEdit::moveCaretVertically(int lines) {
    takeCaretToView();
    LinePos c = layout_.lineAt(caret_);
    const qreal x = preferredX_ >= 0 ? preferredX_ : layout_.cursorX(c, caret_);
    if (layout_.moveLines(c, lines) == 0) {
        moveCaretTo(lines < 0 ? layout_.lineStart(c) : layout_.lineEnd(c));
        return;
    }
    moveCaretTo(layout_.offsetAtX(c, x), true);
    preferredX_ = x;
}

void TRichEdit::moveCaretHorizontally(int direction) {
    takeCaretToView();
    const TextDocument& d = *doc_;
    const std::size_t para = d.paragraphAt(caret_);
    qsizetype pos = std::clamp(caret_, d.paragraphStart(para), d.paragraphEnd(para));
    if (direction > 0) {
        if (pos < d.paragraphEnd(para)) {
            ++pos;
            if (pos < d.paragraphEnd(para) && d.text[pos].isLowSurrogate())
                ++pos;
        } else if (para + 1 < d.paragraphCount()) {
            pos = d.paragraphStart(para + 1);
        }
    } else {
        if (pos > d.paragraphStart(para)) {
            --pos;
            if (pos > d.paragraphStart(para) && d.text[pos].isLowSurrogate())
                --pos;
        } else if (para > 0) {
            pos = d.paragraphEnd(para - 1);
        }
    }
    moveCaretTo(pos);
}

bool TRichEdit::caretVisible() const {
    syncLayout();
    return layout_.isWhollyVisible(topLine(), layout_.lineAt(caret_), viewHeight());
}

void TRichEdit::ensureCaretVisible() {
    const LinePos top = topLine();
    const LinePos c = layout_.lineAt(caret_);
    if (c < top)
        scrollToLine(c);
    else if (!layout_.isWhollyVisible(top, c, viewHeight()))
        scrollToLine(layout_.topShowingAtBottom(c, viewHeight()));
}

std::optional<QRectF> TRichEdit::caretRect() const {
    LinePos line = topLine();
    const LinePos c = layout_.lineAt(caret_);
    if (c < line)
        return std::nullopt;
    qreal y = 0;
    while (line < c) {
        y += layout_.advance(line);
        if (y >= viewHeight() || !layout_.nextLine(line))
            return std::nullopt;
    }
    const qreal x = kSideMargin + layout_.cursorX(c, caret_, preeditCursor_);
    return QRectF(x, y, kCaretWidth, layout_.lineHeight(c));
}

void TRichEdit::restartBlink() {
    caretOn_ = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flash > 0)
        blink_.start(flash / 2);
    else
        blink_.stop();
}

void TRichEdit::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    restartBlink();
    viewport()->update();
}

void TRichEdit::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    dragging_ = false; // a release outside the window may never come
    blink_.stop();
    viewport()->update();
}

// ---- keyboard and editing ----------------------------------------------------------

TextDocument& TRichEdit::editable() {
    if (!owned_) {
        owned_ = std::make_shared<TextDocument>(*doc_); // the text is shared until written
        doc_ = owned_;
        layout_.setDocument(owned_.get());
        probe_.setDocument(owned_.get());
    }
    return *owned_;
}

void TRichEdit::applyEdit(const EditResult& result, qsizetype oldSize, qsizetype at) {
    if (!result.changed)
        return;
    layout_.paragraphsReplaced(result.first, result.removed, result.inserted);
    probe_.paragraphsReplaced(result.first, result.removed, result.inserted);
    if (anchor_ > at)
        anchor_ = std::max(at, anchor_ + doc_->text.size() - oldSize);
    caret_ = result.caret;
    caretFollowsTop_ = false;
    preferredX_ = -1;
    relayout();
    moveCaretTo(caret_);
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
            scrollByLines(n);
        else
            moveCaretVertically(n);
        break;
    }
    case Qt::Key_PageUp:
        page(-1);
        break;
    case Qt::Key_PageDown:
        page(1);
        break;
    case Qt::Key_Home:
        if (ctrl) {
            scrollToLine(LinePos{});
            moveCaretTo(0);
        } else {
            takeCaretToView();
            moveCaretTo(layout_.lineStart(layout_.lineAt(caret_)));
        }
        break;
    case Qt::Key_End:
        if (ctrl) {
            scrollToLine(lastPageTop());
            moveCaretTo(size);
        } else {
            takeCaretToView();
            const LinePos c = layout_.lineAt(caret_);
            moveCaretTo(layout_.offsetAtX(c, layout_.width() + kSideMargin + 1000));
        }
        break;
    case Qt::Key_Left:
        moveCaretHorizontally(-1);
        break;
    case Qt::Key_Right:
        moveCaretHorizontally(1);
        break;
    case Qt::Key_Backspace: {
        const qsizetype at = caret_;
        applyEdit(DeleteBackward(editable(), caret_), size, at - 1);
        break;
    }
    case Qt::Key_Delete: {
        const qsizetype at = caret_;
        applyEdit(DeleteForward(editable(), caret_), size, at);
        break;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const qsizetype at = caret_;
        applyEdit(SplitParagraph(editable(), caret_), size, at);
        break;
    }
    default:
        if (!(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) &&
            isTypedText(event->text())) {
            const qsizetype at = caret_;
            applyEdit(InsertText(editable(), caret_, event->text()), size, at);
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
        TextDocument& d = editable();
        const qsizetype size = d.text.size();
        const std::size_t para = d.paragraphAt(caret_);
        const qsizetype from = std::clamp<qsizetype>(caret_ + event->replacementStart(),
                                                     d.paragraphStart(para), d.paragraphEnd(para));
        const qsizetype to =
            std::clamp<qsizetype>(from + event->replacementLength(), from, d.paragraphEnd(para));
        EditResult result{to > from, from, para, 1, 1};
        // Surrounding text the input method replaces lies inside the caret's paragraph.
        const qsizetype keptEnd = d.paragraphEnd(para) - (to - from);
        while (d.paragraphEnd(para) > keptEnd && DeleteForward(d, from).changed) {
        }
        const EditResult inserted = InsertText(d, from, event->commitString());
        if (inserted.changed) {
            result.changed = true;
            result.caret = inserted.caret;
            result.inserted = inserted.inserted;
        }
        applyEdit(result, size, from);
    } else {
        syncLayout();
        ensureCaretVisible();
        viewport()->update();
    }
    event->accept();
}

QVariant TRichEdit::inputMethodQuery(Qt::InputMethodQuery query) const {
    // The surrounding text is a window of the caret's paragraph (paragraphs can be huge).
    constexpr qsizetype kSurrounding = 512;
    const TextDocument& d = *doc_;
    const std::size_t para = d.paragraphAt(caret_);
    const qsizetype from = std::max(d.paragraphStart(para), caret_ - kSurrounding);
    const qsizetype to = std::min(d.paragraphEnd(para), caret_ + kSurrounding);
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle: {
        const QRectF r = caretRect().value_or(QRectF(kSideMargin, 0, kCaretWidth, 1));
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
        scrollByLines(-notches * kWheelLines);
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

void TRichEdit::drawPiece(QPainter& painter, const LaidPiece& piece, QPointF origin,
                          const QRectF& clip) const {
    if (!piece.layout) {
        const QImage& image = doc_->styles[piece.paragraph].image;
        painter.drawImage(piece.pictureRect.translated(origin), image);
        return;
    }
    // Runs too close to the background are drawn in the font colour; decided here so
    // that the document keeps its colours when the background changes back.
    QList<QTextLayout::FormatRange> overrides;
    if (doc_->isRich()) {
        const auto formats = piece.layout->formats();
        for (const auto& f : formats) {
            const QBrush brush = f.format.foreground();
            if (brush.style() != Qt::NoBrush && !IsLegibleOn(brush.color(), color_)) {
                QTextCharFormat fix;
                fix.setForeground(fontColor_);
                overrides.append({f.start, f.length, fix});
            }
        }
    }
    piece.layout->draw(&painter, origin, overrides, clip);
}

void TRichEdit::paintEvent(QPaintEvent* event) {
    syncLayout();
    QPainter painter(viewport());
    const QRectF clip = event->rect();
    painter.fillRect(event->rect(), color_);
    painter.setPen(fontColor_);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    const qreal height = viewHeight();
    const LinePos top = topLine();
    std::size_t para = top.paragraph;
    int k = top.piece;
    auto piece = layout_.piece(para, k);
    qreal y = -piece->rows[static_cast<std::size_t>(top.row)].y;
    for (;;) {
        if (y + piece->height > clip.top())
            drawPiece(painter, *piece, QPointF(kSideMargin, y), clip);
        y += piece->height;
        if (y >= height || y >= clip.bottom() || !layout_.nextPiece(para, k))
            break;
        piece = layout_.piece(para, k);
    }
    if (hasFocus() && caretOn_) {
        if (const auto r = caretRect())
            painter.fillRect(*r, fontColor_);
    }
}

} // namespace lirabo
