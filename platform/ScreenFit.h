#pragma once
// Where a window goes on a screen: at its place when it fits the screen's
// available area (the screen less its panels and docks), else moved just far
// enough to fit, and shrunk to that area when it is larger. Plain geometry in
// the screen's logical pixels, so a scaled screen (1080p at 200 % is 960 × 540)
// is one more available area.

#include <QMargins>
#include <QRect>

namespace lirabo {

// `frame` is the window with its frame, `available` the screen's available area.
[[nodiscard]] QRect FitOnScreen(const QRect& frame, const QRect& available);

// What the desktop's frame is taken to add around a window before it is shown
// (the title bar above, thin borders): the window is fitted with it. A window
// with a title bar of its own inside it (Lirabo's on Wayland) has no frame
// around it, and is fitted with none.
inline constexpr QMargins kFrameAllowance(4, 32, 4, 4);

} // namespace lirabo
