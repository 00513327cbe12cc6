#include "platform/WaylandFrame.h"

#include <QEvent>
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

void KeepOneSizeOnWayland(QWidget& window, QStringView platformName) {
    if (platformName != u"wayland")
        return;
    // CustomizeWindowHint: exactly these controls, none that Qt would add.
    window.setWindowFlags((window.windowFlags() | Qt::CustomizeWindowHint) &
                          ~(Qt::WindowMaximizeButtonHint | Qt::WindowFullscreenButtonHint));
    window.setFixedSize(window.size());
    window.installEventFilter(new OneSize(&window));
}

} // namespace lirabo
