// A separate process to drag a file from, as a file manager would: a small
// window that starts a QDrag carrying text/uri-list of the given file when a
// mouse button goes down in it. The X server then carries the XDND exchange
// between this process and whatever window the pointer is released over.
//
//   lirabo_drag_source FILE [X Y]
//
// Prints "ready" once the window has been painted, "dragging" when the drag
// starts and "dropped: ACTION" when it ends (ACTION is "ignored" when the target
// refused it). It then keeps running, as a file manager does, since the target
// fetches the dropped data from this process after the drop; end it with a
// signal once the target has taken it.

#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

class DragSource : public QWidget {
public:
    explicit DragSource(QString path) : path_(std::move(path)) {
        setWindowTitle(QStringLiteral("lirabo drag source"));
        setFixedSize(160, 160);
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0x30, 0x60, 0xa0));
        if (!painted_) {
            painted_ = true;
            QTimer::singleShot(0, this, [] {
                std::printf("ready\n");
                std::fflush(stdout);
            });
        }
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton)
            return;
        auto* mime = new QMimeData;
        mime->setUrls({QUrl::fromLocalFile(path_)});
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        std::printf("dragging\n");
        std::fflush(stdout);
        const Qt::DropAction action =
            drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
        const char* name = action == Qt::CopyAction   ? "copy"
                           : action == Qt::MoveAction ? "move"
                           : action == Qt::LinkAction ? "link"
                                                      : "ignored";
        std::printf("dropped: %s\n", name);
        std::fflush(stdout);
    }

private:
    QString path_;
    bool painted_ = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: lirabo_drag_source FILE [X Y]\n");
        return 64;
    }
    DragSource source(QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath());
    if (argc >= 4)
        source.move(QString::fromLocal8Bit(argv[2]).toInt(),
                    QString::fromLocal8Bit(argv[3]).toInt());
    source.show();
    return QApplication::exec();
}
