#pragma once
// Legibility of coloured text: the WCAG 2 contrast ratio between two colours.

#include <QColor>

namespace lirabo {

// A run whose own colour contrasts less than this with the view's background is
// drawn in the view's font colour instead (black text on the night background).
inline constexpr double kMinRunContrast = 2.0;

// WCAG 2 relative luminance of an sRGB colour, 0 (black) … 1 (white).
[[nodiscard]] double RelativeLuminance(const QColor& color);

// (L1 + 0.05) / (L2 + 0.05) with L1 the lighter: 1 (same) … 21 (black on white).
[[nodiscard]] double ContrastRatio(const QColor& a, const QColor& b);

// True when `foreground` stays readable on `background` by the rule above.
[[nodiscard]] inline bool IsLegibleOn(const QColor& foreground, const QColor& background) {
    return ContrastRatio(foreground, background) >= kMinRunContrast;
}

} // namespace lirabo
