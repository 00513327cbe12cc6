#pragma once
// The reading view's background and font colours for each of its colour
// schemes, picked from the desktop's palette so that the text stays legible
// under any theme (by the contrast rule of layout/ColorContrast.h).
//
// The default pair is the tool-tip background with the window text colour;
// where a theme makes that pair illegible (a dark theme's light text on a
// light tool-tip), the tool-tip text colour is used, and where that fails too,
// black on the classic pale yellow. 日间模式 is black on the tool-tip
// background, or on the classic pale yellow where that background is dark.
// 夜间模式 is a fixed light grey on black.

#include <QColor>
#include <QPalette>

namespace lirabo {

// The pale yellow of the classic tool-tip colour.
inline constexpr QColor kClassicInfoBk(0xFF, 0xFF, 0xE1);
inline constexpr QColor kNightFontColor(0xF0, 0xF0, 0xF0);

enum class ViewScheme { Default, Day, Night };

struct ViewColors {
    QColor background;
    QColor font;
};

[[nodiscard]] ViewColors ColorsOf(ViewScheme scheme, const QPalette& palette);

} // namespace lirabo
