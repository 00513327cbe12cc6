/*
 * Clamps a window's rectangle into an available area: the size is shrunk to fit first, then the
 * position is moved.
 */
#include "platform/ScreenFit.h"

#include <algorithm>

namespace lirabo {

QRect FitOnScreen(const QRect& frame, const QRect& available) {
    if (available.isEmpty())
        return frame;
    const int width = std::min(frame.width(), available.width());
    const int height = std::min(frame.height(), available.height());
    // For example, a frame at x 1800 with width 400, in an area spanning 0 to 1920, moves to x
    // 1520.
    const int x =
        std::clamp(frame.x(), available.left(), available.left() + available.width() - width);
    const int y =
        std::clamp(frame.y(), available.top(), available.top() + available.height() - height);
    return {x, y, width, height};
}

} // namespace lirabo
