#pragma once
// The fonts the windows ask for: the forms' own font, and the substitutes that
// let the Windows faces Lirabo and its documents name find installed fonts.

#include <QFont>

namespace lirabo {

// The forms' font: "MS Sans Serif" (a sans-serif face where it is missing) at
// the desktop's font size.
QFont FormFont();

// Font substitutes for the faces the windows ask for, so that "微软雅黑" finds an
// installed CJK font (WenQuanYi Micro Hei, Noto Sans CJK) and Chinese never shows as boxes.
void InstallFontSubstitutions();

} // namespace lirabo
