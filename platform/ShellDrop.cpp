/*
 * Turns desktop file drops on a widget into a single DropFilesEvent. DragAcceptFiles installs an
 * event filter on the widget and, for a scroll area, on its viewport as well. The filter accepts
 * drags that carry local files. On the drop, it sends the paths that LocalFilePaths reads from the
 * mime data to the widget synchronously.
 */
#include "platform/ShellDrop.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace lirabo {
namespace {

// Sits on the target (and, for a scroll area, its viewport, which is where
// drag events arrive) and turns a drop of local files into a DropFilesEvent.
class DropFilter : public QObject {
public:
    explicit DropFilter(QWidget* target) : QObject(target), target_(target) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        (void)watched;
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDropEvent*>(event);
            if (drag->mimeData() != nullptr && !LocalFilePaths(*drag->mimeData()).isEmpty())
                drag->acceptProposedAction();
            else
                drag->ignore();
            // Drag events are consumed here whether accepted or not, so the widget's own drag
            // handlers never see them.
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            QByteArrayList paths =
                drop->mimeData() != nullptr ? LocalFilePaths(*drop->mimeData()) : QByteArrayList();
            if (paths.isEmpty()) {
                drop->ignore();
                return true;
            }
            drop->acceptProposedAction();
            DropFilesEvent files(std::move(paths));
            // The event is sent to the target even when the drop arrived on the viewport, and it
            // is handled before the drop event returns.
            QCoreApplication::sendEvent(target_, &files);
            return true;
        }
        default:
            return false;
        }
    }

private:
    QWidget* target_;
};

// "file:///home/ann/a%20b.txt" or "file://localhost/…" → the path's bytes.
QByteArray LocalPathOfUri(QByteArray uri) {
    uri = uri.trimmed();
    if (!uri.startsWith("file://"))
        return {};
    QByteArray rest = uri.mid(7);
    if (!rest.startsWith('/')) {
        const qsizetype slash = rest.indexOf('/');
        const QByteArray host = slash < 0 ? rest : rest.left(slash);
        if (host != "localhost" || slash < 0)
            return {};
        rest = rest.mid(slash);
    }
    return QByteArray::fromPercentEncoding(rest);
}

} // namespace

QEvent::Type DropFilesEvent::EventType() {
    // The type is registered once, on the first call, so every DropFilesEvent and every receiver's
    // check share the same type.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

QByteArrayList LocalFilePaths(const QMimeData& mime) {
    QByteArrayList paths;
    // The raw uri-list keeps bytes that are not UTF-8 as they are.
    const QByteArray list = mime.data(QStringLiteral("text/uri-list"));
    // When a uri-list is present but names no local file, the result is empty, with no fallback to
    // urls().
    if (!list.isEmpty()) {
        for (const QByteArray& line : list.split('\n')) {
            if (line.trimmed().isEmpty() || line.startsWith('#'))
                continue;
            const QByteArray path = LocalPathOfUri(line);
            if (!path.isEmpty())
                paths.append(path);
        }
        return paths;
    }
    for (const QUrl& url : mime.urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile().toLocal8Bit());
    }
    return paths;
}

void DragAcceptFiles(QWidget* target, bool accept) {
    QWidget* receiver = target;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(target))
        receiver = area->viewport();
    receiver->setAcceptDrops(accept);
    target->setAcceptDrops(accept);
    static const char* kFilter = "lirabo-drop-filter";
    // The property marks the filter as installed, so repeated calls add no second filter. A later
    // call with false only turns drops off and leaves the filter in place.
    if (accept && target->property(kFilter).isNull()) {
        auto* filter = new DropFilter(target);
        target->installEventFilter(filter);
        if (receiver != target)
            receiver->installEventFilter(filter);
        target->setProperty(kFilter, true);
    }
}

} // namespace lirabo
