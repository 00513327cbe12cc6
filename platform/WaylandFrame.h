#pragma once
// Lirabo's windows on Wayland. There a compositor may configure a window to
// any size (maximised, tiled): a window that cannot take the size it is given
// breaks the protocol, and the compositor ends the program with what it had
// not yet stored. So on Wayland (platform "wayland") the window's minimum and
// maximum sizes are its size, whenever it is shown or resized, which
// compositors read as "not resizable"; its flags ask for no maximise or
// full-screen control; and it is frameless, with Lirabo's own title bar inside
// it (platform/WaylandTitleBar.h), since the title bar Qt draws itself where
// the compositor draws none (weston, mutter) offers a maximise button all the
// same. A window that lays nothing out (its children placed by hand) has them
// moved below the bar and grows by its height; one with a layout lays it out
// below the bar. Elsewhere the window is left as it is.

#include <QStringView>

class QWidget;

namespace lirabo {

class WaylandTitleBar;

// Returns the title bar given to the window on Wayland, nullptr elsewhere.
WaylandTitleBar* FrameOnWayland(QWidget& window, QStringView platformName);

} // namespace lirabo
