#pragma once
// The colours the windows are laid out with, as the desktop's palette gives them.

#include <QColor>
#include <QGuiApplication>
#include <QPalette>

namespace lirabo {

inline QColor clInfoBk() {
    return QGuiApplication::palette().color(QPalette::ToolTipBase);
}
inline QColor clWindowText() {
    return QGuiApplication::palette().color(QPalette::WindowText);
}
inline QColor clBtnFace() {
    return QGuiApplication::palette().color(QPalette::Button);
}
inline QColor clBlack() {
    return {0, 0, 0};
}

} // namespace lirabo
