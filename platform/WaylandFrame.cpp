#include "platform/WaylandFrame.h"

#include "platform/WaylandTitleBar.h"

#include <QEvent>
#include <QLayout>
#include <QWidget>

namespace lirabo {
namespace {

class OneSize : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show || event->type() == QEvent::Resize) {
            auto* window = static_cast<QWidget*>(watched);
            if (window->minimumSize() != window->size() || window->maximumSize() != window->size())
                window->setFixedSize(window->size());
        }
        return false;
    }
};

} // namespace

WaylandTitleBar* FrameOnWayland(QWidget& window, QStringView platformName) {
    if (platformName != u"wayland")
        return nullptr;
    // Frameless: no title bar from Qt or the compositor, only Lirabo's own.
    // (Not CustomizeWindowHint: with a minimise hint Qt would give it a frame again.)
    window.setWindowFlags((window.windowFlags() | Qt::FramelessWindowHint) &
                          ~(Qt::WindowMaximizeButtonHint | Qt::WindowFullscreenButtonHint));
    window.setFixedSize(window.size());
    window.installEventFilter(new OneSize(&window));
    auto* bar = new WaylandTitleBar(&window);
    if (window.layout() == nullptr) {
        // What is placed by hand moves below the bar, and the window grows by it.
        for (QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child != bar && !child->isWindow())
                child->move(child->pos() + QPoint(0, bar->height()));
        }
        window.setFixedSize(window.width(), window.height() + bar->height());
    }
    return bar;
}

} // namespace lirabo
