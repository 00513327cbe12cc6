/*
 * Lays a child widget over the top of the window, with a stretch pushing its caption buttons to
 * the right edge. The constructor fixes the bar's height to the close button's, sets the window's
 * top contents margin to it and installs the bar as an event filter on the window. That filter
 * keeps the bar at the window's full width on each resize or show, and repaints it when activation
 * changes so the caption's colour follows. Painting fills the bar and draws the caption in
 * whatever room the buttons leave, while a left press hands the drag to the compositor.
 */
#include "platform/WaylandTitleBar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>
#include <algorithm>

namespace lirabo {
namespace {

// Gap in pixels kept on both sides of the caption; paintEvent takes it from each end of the room
// left of the first button.
constexpr int kCaptionMargin = 10;

// A caption button drawn as a glyph in the palette's colours, so it reads under
// any theme: window text on the bar, highlighted text on the highlight when
// the pointer is over it.
class CaptionButton : public QAbstractButton {
public:
    enum class Glyph { Minimize, Close };

    // The one name serves as object name, accessible name and tooltip; WA_Hover makes the button
    // repaint as the pointer enters and leaves, so underMouse() is drawn.
    CaptionButton(Glyph glyph, const QString& name, QWidget* parent)
        : QAbstractButton(parent), glyph_(glyph) {
        setObjectName(name);
        setAccessibleName(name);
        setToolTip(name);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
        setFixedSize(sizeHint());
    }

    [[nodiscard]] QSize sizeHint() const override {
        // For example, a font 18 px high gives a button 30 px high and 45 px wide.
        const int height = fontMetrics().height() + 12;
        return {height * 3 / 2, height};
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        const QPalette& colors = palette();
        QColor ink = colors.color(QPalette::WindowText);
        if (isDown() || underMouse()) {
            const QColor back = colors.color(QPalette::Highlight);
            // A pressed button gets the highlight darkened by a factor of 120, a hovered one the
            // plain highlight.
            painter.fillRect(rect(), isDown() ? back.darker(120) : back);
            ink = colors.color(QPalette::HighlightedText);
        }
        painter.setRenderHint(QPainter::Antialiasing);
        // Pen width scales with the height but never drops below 1: a 30 px button draws at 1.5.
        painter.setPen(QPen(ink, std::max(1.0, height() / 20.0)));
        // The glyph fits a centred square of 34% of the height: a 45 by 30 button gives a side of
        // 10.2 at about (17.4, 9.9).
        const qreal side = height() * 0.34;
        const QRectF box(QPointF(width() - side, height() - side) / 2, QSizeF(side, side));
        if (glyph_ == Glyph::Minimize) {
            painter.drawLine(QPointF(box.left(), box.center().y()),
                             QPointF(box.right(), box.center().y()));
        } else {
            painter.drawLine(box.topLeft(), box.bottomRight());
            painter.drawLine(box.topRight(), box.bottomLeft());
        }
    }

private:
    Glyph glyph_;
};

} // namespace

WaylandTitleBar::WaylandTitleBar(QWidget* window)
    : QWidget(window), window_(window), caption_(window->windowTitle()) {
    setObjectName(QStringLiteral("WaylandTitleBar"));
    // The title font the desktop gives Qt's own title bars, else the desktop's font.
    setFont(QApplication::font("QMdiSubWindowTitleBar"));
    setFocusPolicy(Qt::NoFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch();
    // Only when the window's flags ask for it; otherwise minimize_ stays null and paintEvent
    // measures the caption's room from the close button.
    if (window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint)) {
        minimize_ =
            new CaptionButton(CaptionButton::Glyph::Minimize, QStringLiteral("最小化"), this);
        connect(minimize_, &QAbstractButton::clicked, window, &QWidget::showMinimized);
        row->addWidget(minimize_);
    }
    close_ = new CaptionButton(CaptionButton::Glyph::Close, QStringLiteral("关闭"), this);
    connect(close_, &QAbstractButton::clicked, window, &QWidget::close);
    row->addWidget(close_);
    // The bar's height is the button's, and so comes from the font through sizeHint.
    setFixedHeight(close_->height());

    connect(window, &QWidget::windowTitleChanged, this, [this](const QString& title) {
        caption_ = title;
        update();
    });
    // Must follow setFixedHeight, since the margin is the bar's height; it makes the window's
    // layout start below the bar.
    window->setContentsMargins(0, height(), 0, 0);
    window->installEventFilter(this);
    // Places the bar at once, before any resize or show reaches the filter.
    FollowWindow();
}

void WaylandTitleBar::FollowWindow() {
    setGeometry(0, 0, window_->width(), height());
}

bool WaylandTitleBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            FollowWindow();
        else if (event->type() == QEvent::ActivationChange)
            update();
    }
    // Returning false lets the window handle every event as well.
    return false;
}

void WaylandTitleBar::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QPalette& colors = palette();
    painter.fillRect(rect(), colors.color(QPalette::Window));
    painter.setPen(colors.color(QPalette::Mid));
    painter.drawLine(0, height() - 1, width(), height() - 1);
    // A window in the background says so with a fainter caption.
    painter.setPen(colors.color(window_->isActiveWindow() ? QPalette::Active : QPalette::Disabled,
                                QPalette::WindowText));
    const QWidget* firstButton = minimize_ != nullptr ? minimize_ : close_;
    // With the first button at x 300, the caption gets 280 px starting at x 10.
    const QRect room(kCaptionMargin, 0, firstButton->x() - 2 * kCaptionMargin, height());
    // A long path keeps its end, the document's name.
    painter.drawText(room, Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(caption_, Qt::ElideLeft, room.width()));
}

void WaylandTitleBar::mousePressEvent(QMouseEvent* event) {
    // Other buttons get QWidget's default handling.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    // Without a native window yet there is nothing to move, and the press is only accepted.
    if (QWindow* handle = window_->windowHandle())
        handle->startSystemMove();
}

// Accepted so the click is not passed on to the window.
void WaylandTitleBar::mouseDoubleClickEvent(QMouseEvent* event) {
    // Nothing: a double click on a title bar commonly maximises, which this window cannot.
    event->accept();
}

} // namespace lirabo
