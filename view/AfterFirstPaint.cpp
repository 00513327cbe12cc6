#include "view/AfterFirstPaint.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace lirabo {

namespace {

// Watches `widget` for its first paint; runs `then` once, on the first paint
// or at the latest time, whichever comes first, and goes.
class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWidget& widget, std::function<void()> then, std::chrono::milliseconds latest)
        : QObject(&widget), then_(std::move(then)) {
        widget.installEventFilter(this);
        QTimer::singleShot(latest, this, [this] { Run(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !posted_) {
            posted_ = true;
            QTimer::singleShot(0, this, [this] { Run(); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void Run() {
        if (done_)
            return;
        done_ = true;
        const std::function<void()> then = std::move(then_);
        deleteLater();
        then();
    }

    std::function<void()> then_;
    bool posted_ = false;
    bool done_ = false;
};

} // namespace

void AfterFirstPaint(QWidget& widget, std::function<void()> then,
                     std::chrono::milliseconds latest) {
    new FirstPaintWatch(widget, std::move(then), latest);
}

} // namespace lirabo
