/*
 * Returns the background and font pair for a scheme, checking palette colours with IsLegibleOn
 * before falling back to fixed colours.
 */
#include "view/ViewColors.h"

#include "layout/ColorContrast.h"

namespace lirabo {

ViewColors ColorsOf(ViewScheme scheme, const QPalette& palette) {
    const QColor infoBk = palette.color(QPalette::ToolTipBase);
    switch (scheme) {
    case ViewScheme::Night:
        return {Qt::black, kNightFontColor};
    case ViewScheme::Day:
        if (IsLegibleOn(Qt::black, infoBk))
            return {infoBk, Qt::black};
        return {kClassicInfoBk, Qt::black};
    case ViewScheme::Default:
        break;
    }
    // Only Default reaches this loop, since its case breaks out of the switch; window text is
    // tried before tool-tip text, so the first legible one wins.
    for (const QColor& font :
         {palette.color(QPalette::WindowText), palette.color(QPalette::ToolTipText)}) {
        if (IsLegibleOn(font, infoBk))
            return {infoBk, font};
    }
    return {kClassicInfoBk, Qt::black};
}

} // namespace lirabo
