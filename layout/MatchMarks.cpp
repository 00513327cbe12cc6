/*
 * Mixes amber into the view's background for the mark, then keeps the font colour on it or takes
 * black or white.
 */
#include "layout/MatchMarks.h"

#include "layout/ColorContrast.h"

namespace lirabo {

MarkColors MatchMarkColors(const QColor& viewBackground, const QColor& viewFont) {
    const QColor amber(0xFF, 0xB0, 0x00);
    const QColor bg = viewBackground.toRgb();
    // Linear mix per channel: on white, green 1.0 and amber's 0xB0/255 ≈ 0.69 give 0.55 + 0.45 ×
    // 0.69 ≈ 0.86.
    const auto mix = [](float from, float to) {
        return static_cast<float>((1.0 - kMarkTint) * static_cast<double>(from) +
                                  kMarkTint * static_cast<double>(to));
    };
    const QColor mark =
        QColor::fromRgbF(mix(bg.redF(), amber.redF()), mix(bg.greenF(), amber.greenF()),
                         mix(bg.blueF(), amber.blueF()));
    const QColor text = IsLegibleOn(viewFont, mark) ? viewFont : BlackOrWhiteOn(mark);
    return {mark, text};
}

} // namespace lirabo
