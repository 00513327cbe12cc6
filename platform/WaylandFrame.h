#pragma once
// The reader's window keeps one size on Wayland. There a compositor may
// configure a window to any size (maximised, tiled): a window that cannot take
// the size it is given breaks the protocol, and the compositor ends the
// program with what it had not yet stored. So on Wayland (platform "wayland")
// the window's minimum and maximum sizes are its size, whenever it is shown or
// resized, which compositors read as "not resizable", and its flags ask for no
// maximise or full-screen control; elsewhere it is left as it is.
// (The title bar Qt 6.4 draws itself where the compositor draws none, as on
// weston, still shows a maximise button, and weston obeys it.)

#include <QStringView>

class QWidget;

namespace lirabo {

void KeepOneSizeOnWayland(QWidget& window, QStringView platformName);

} // namespace lirabo
