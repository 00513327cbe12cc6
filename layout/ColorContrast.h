#pragma once
// Legibility of coloured text: the WCAG 2 contrast ratio between two colours.

#include <QColor>
#include <QList>
#include <QPainter>
#include <QTextLayout>

namespace lirabo {

// A run whose colour contrasts less than this with what it is drawn on is drawn
// in another colour (see RunColor).
inline constexpr double kMinRunContrast = 2.0;

// WCAG 2 relative luminance of an sRGB colour, 0 (black) … 1 (white).
[[nodiscard]] double RelativeLuminance(const QColor& color);

// (L1 + 0.05) / (L2 + 0.05) with L1 the lighter: 1 (same) … 21 (black on white).
[[nodiscard]] double ContrastRatio(const QColor& a, const QColor& b);

// True when `foreground` stays readable on `background` by the rule above.
[[nodiscard]] inline bool IsLegibleOn(const QColor& foreground, const QColor& background) {
    return ContrastRatio(foreground, background) >= kMinRunContrast;
}

// Black or white, whichever contrasts more with `background`.
[[nodiscard]] QColor BlackOrWhiteOn(const QColor& background);

// The colour a run of text is drawn in. `own` is the run's colour (invalid for
// the automatic colour, which is the view's font colour); `highlight` its
// highlight or shading (invalid where it has none), else it is drawn on the
// view's background. A colour legible on what it is drawn on is kept; one that
// is not becomes the view's font colour on the view's background, and black or
// white, whichever contrasts more, on a highlight (or when even the font colour
// would not do).
[[nodiscard]] QColor RunColor(const QColor& own, const QColor& highlight,
                              const QColor& viewBackground, const QColor& viewFont);

// What to draw a laid-out paragraph's `formats` with on the view's colours:
// a foreground for each stretch whose colour RunColor changes, neighbouring
// stretches of one colour joined (QTextLayout draws each override on its own).
[[nodiscard]] QList<QTextLayout::FormatRange>
ColorOverrides(const QList<QTextLayout::FormatRange>& formats, const QColor& viewBackground,
               const QColor& viewFont);

// Draws `layout` at `origin` with the overrides ColorOverrides gave. QTextLayout
// mixes up overrides of different colours that touch, so each colour is drawn
// by itself, clipped to its own stretches; `selection` (highlight colours) is
// drawn last, over every run colour and over `marks` (the matches of a search,
// drawn by themselves before it).
void DrawWithColorOverrides(QPainter& painter, const QTextLayout& layout, QPointF origin,
                            const QList<QTextLayout::FormatRange>& overrides, const QRectF& clip,
                            const QList<QTextLayout::FormatRange>& selection = {},
                            const QList<QTextLayout::FormatRange>& marks = {});

} // namespace lirabo
