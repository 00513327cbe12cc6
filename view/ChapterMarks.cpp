/*
 * Draws chapter marks over a scroll bar and names the place while the handle is dragged. An
 * Overlay child of the bar, transparent to the mouse, calls back into Paint. The event filter
 * keeps the overlay the bar's size and raised above it on resize and show. SetHeadings stores the
 * shared headings and text size, then repaints. sliderMoved feeds Dragged, which builds the tip
 * with PlaceTip; sliderReleased clears the tip and hides it.
 */
#include "view/ChapterMarks.h"

#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolTip>
#include <cmath>
#include <vector>

namespace lirabo {
namespace {

// Paints what its owner says over the scroll bar, letting every press through.
class Overlay : public QWidget {
public:
    Overlay(QWidget* parent, std::function<void()> paint)
        : QWidget(parent), paint_(std::move(paint)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override { paint_(); }

private:
    std::function<void()> paint_;
};

} // namespace

QString PlaceTip(const Headings& headings, qint64 top, qint64 size) {
    // The percentage is top over size, rounded and clamped to 0–100: top 421 of 1000 gives 42%. A
    // size of 0 gives 0%. The chapter's name goes before it when CurrentHeading finds one.
    const int percent = size > 0 ? static_cast<int>(std::lround(100.0 * static_cast<double>(top) /
                                                                static_cast<double>(size)))
                                 : 0;
    const QString where = QStringLiteral("%1%").arg(std::clamp(percent, 0, 100));
    if (const std::optional<std::size_t> h = CurrentHeading(headings, top))
        return headings[*h].text + QStringLiteral(" · ") + where;
    return where;
}

ChapterMarks::ChapterMarks(QScrollBar* bar)
    : QObject(bar), bar_(bar), overlay_(new Overlay(bar, [this] { Paint(); })) {
    overlay_->setObjectName(QStringLiteral("ChapterMarks"));
    overlay_->setGeometry(bar->rect());
    bar->installEventFilter(this);
    connect(bar, &QScrollBar::sliderMoved, this, &ChapterMarks::Dragged);
    connect(bar, &QScrollBar::sliderReleased, this, [this] {
        tip_.clear();
        QToolTip::hideText();
    });
}

void ChapterMarks::SetHeadings(std::shared_ptr<const Headings> headings, qint64 size) {
    headings_ = std::move(headings);
    size_ = size;
    overlay_->update();
}

bool ChapterMarks::eventFilter(QObject* watched, QEvent* event) {
    if (watched == bar_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        // The overlay sits in no layout, so it must follow the bar's rectangle by hand.
        overlay_->setGeometry(bar_->rect());
        overlay_->raise();
    }
    return QObject::eventFilter(watched, event);
}

void ChapterMarks::Dragged(int value) {
    // With no headings the tip is the percentage alone.
    tip_ = PlaceTip(headings_ ? *headings_ : Headings{}, value, size_);
    // Left of the bar, level with the handle.
    const QPoint handle(0, bar_->maximum() > 0 ? static_cast<int>(static_cast<qint64>(value) *
                                                                  bar_->height() / bar_->maximum())
                                               : 0);
    // The handle's y is scaled from value to bar height: value 500 of maximum 1000 on a 400-pixel
    // bar gives y 200, and the tip goes 8 pixels to its left.
    QToolTip::showText(bar_->mapToGlobal(handle) - QPoint(8, 0), tip_, bar_);
}

// A line across the groove at each chapter's start, where the handle's middle
// stands when that chapter is at the top; one line per pixel row at most.
void ChapterMarks::Paint() {
    // Nothing is drawn without headings or with a bar that has no range, which also keeps the
    // division below from being by zero.
    if (!headings_ || headings_->empty() || bar_->maximum() <= 0)
        return;
    QStyleOptionSlider option;
    option.initFrom(bar_);
    option.orientation = Qt::Vertical;
    option.minimum = bar_->minimum();
    option.maximum = bar_->maximum();
    option.sliderPosition = bar_->sliderPosition();
    option.sliderValue = bar_->value();
    option.pageStep = bar_->pageStep();
    option.singleStep = bar_->singleStep();
    const QRect groove = bar_->style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                       QStyle::SC_ScrollBarGroove, bar_);
    const QRect slider = bar_->style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                       QStyle::SC_ScrollBarSlider, bar_);
    // The handle's middle travels from half a handle below the groove's top, over groove height
    // minus handle height. A groove of 300 with a 40-pixel handle gives top 20 and span 260, so an
    // offset at half the maximum lands at y 150.
    const double span = std::max(0, groove.height() - slider.height());
    const double top = groove.top() + slider.height() / 2.0;
    QPainter painter(overlay_);
    QColor colour = bar_->palette().color(QPalette::Highlight);
    colour.setAlpha(170);
    painter.setPen(colour);
    int last = -1;
    for (const Heading& h : *headings_) {
        const double fraction =
            std::min(1.0, static_cast<double>(h.offset) / static_cast<double>(bar_->maximum()));
        const int y = static_cast<int>(top + fraction * span);
        // Only a heading on the same pixel row as the one before it is skipped.
        if (y == last)
            continue;
        last = y;
        painter.drawLine(groove.left() + 2, y, groove.right() - 2, y);
    }
}

} // namespace lirabo
