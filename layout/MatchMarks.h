#pragma once
// The soft colour that marks every match of a search on the page, by day and by
// night: amber mixed into the view's background, so it reads as a tint of the
// page rather than as the selection, with text that stays legible on it by the
// contrast rule (ColorContrast).

#include <QColor>

namespace lirabo {

struct MarkColors {
    QColor background;
    QColor foreground;
};

// How much of the amber goes into the background.
inline constexpr double kMarkTint = 0.45;

// The mark's colours on a view drawn in `viewFont` on `viewBackground`: the font
// colour is kept where it is legible on the mark, else black or white.
[[nodiscard]] MarkColors MatchMarkColors(const QColor& viewBackground, const QColor& viewFont);

} // namespace lirabo
