// Another program reading the clipboard, as a paste into it would: a small
// window (on Wayland only a focused window is offered the clipboard) that
// prints the clipboard's text, as UTF-8 and then a line end, once it holds
// some, and exits 0; 1 when none came within ten seconds.
//
//   lirabo_clipboard_reader

#include <QApplication>
#include <QClipboard>
#include <QTimer>
#include <QWidget>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("lirabo clipboard reader"));
    window.setFixedSize(120, 120);
    window.show();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [] {
        const QString text = QGuiApplication::clipboard()->text();
        if (text.isEmpty())
            return;
        const QByteArray utf8 = text.toUtf8();
        std::fwrite(utf8.constData(), 1, static_cast<std::size_t>(utf8.size()), stdout);
        std::fputc('\n', stdout);
        QCoreApplication::exit(0);
    });
    poll.start(100);
    QTimer::singleShot(10000, [] { QCoreApplication::exit(1); });
    return QApplication::exec();
}
