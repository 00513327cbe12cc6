#pragma once
// The reading view as the reader window shows it (its font and size, from the
// window's own geometry), and the key and wheel events the view tests send it.

#include "document/ReaderGeometry.h"
#include "view/TRichEdit.h"

#include <QApplication>
#include <QFont>
#include <QKeyEvent>
#include <QWheelEvent>

namespace lirabo::test {

inline QFont ReadingFont(int points = kReaderPointSize) {
    QFont f(ReaderFontFamily());
    f.setPointSize(points);
    return f;
}

// The view at the window's font and size, shown.
inline void ShowAsInTheWindow(TRichEdit& view) {
    view.setFont(ReadingFont());
    view.resize(kReaderViewGeometry.size());
    view.show();
}

// A key press (and its release, when `release`) sent to `to`.
inline void SendKey(QWidget& to, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
                    const QString& text = {}, bool release = false) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(&to, &press);
    if (release) {
        QKeyEvent up(QEvent::KeyRelease, key, mods, text);
        QApplication::sendEvent(&to, &up);
    }
}

// A wheel turn of `angle` eighths of a degree (positive: towards the start)
// over the view's middle area.
inline void SendWheel(TRichEdit& view, int angle, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    const QPointF at(300, 300);
    QWheelEvent ev(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                   mods, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &ev);
}

} // namespace lirabo::test
