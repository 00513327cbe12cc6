/*
 * Computes the relative luminance and contrast ratio of the WCAG definition and uses them to pick
 * a legible colour for each formatted run. Runs whose colour must change become foreground
 * override ranges, and adjacent runs of one colour merge into a single range. Drawing then takes
 * several passes over one layout: the plain layout, each override colour clipped to its own text,
 * the marks, and last the selection, which ends up on top.
 */
#include "layout/ColorContrast.h"

#include <QRegion>
#include <algorithm>
#include <cmath>
#include <vector>

namespace lirabo {

namespace {

// Undoes the sRGB curve. A channel of 0.5 gives (0.555 / 1.055)^2.4 ≈ 0.214.
double LinearChannel(float c) {
    const double v = static_cast<double>(c);
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

} // namespace

double RelativeLuminance(const QColor& color) {
    const QColor rgb = color.toRgb();
    return 0.2126 * LinearChannel(rgb.redF()) + 0.7152 * LinearChannel(rgb.greenF()) +
           0.0722 * LinearChannel(rgb.blueF());
}

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    // Adding 0.05 to each side keeps the divisor above zero and the ratio at least 1. Black on
    // white gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor BlackOrWhiteOn(const QColor& background) {
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    // On a tie, black is chosen.
    return ContrastRatio(black, background) >= ContrastRatio(white, background) ? black : white;
}

QColor RunColor(const QColor& own, const QColor& highlight, const QColor& viewBackground,
                const QColor& viewFont) {
    // A run's own background, when it has one, is what its text must read against.
    const QColor& under = highlight.isValid() ? highlight : viewBackground;
    const QColor& wanted = own.isValid() ? own : viewFont;
    if (IsLegibleOn(wanted, under))
        return wanted;
    // The view's font colour is tried only when the run has no background of its own.
    if (!highlight.isValid() && IsLegibleOn(viewFont, under))
        return viewFont;
    return BlackOrWhiteOn(under);
}

QList<QTextLayout::FormatRange> ColorOverrides(const QList<QTextLayout::FormatRange>& formats,
                                               const QColor& viewBackground,
                                               const QColor& viewFont) {
    QList<QTextLayout::FormatRange> overrides;
    for (const auto& f : formats) {
        const QBrush fore = f.format.foreground();
        const QBrush back = f.format.background();
        const QColor own = fore.style() != Qt::NoBrush ? fore.color() : QColor();
        const QColor drawn = RunColor(own, back.style() != Qt::NoBrush ? back.color() : QColor(),
                                      viewBackground, viewFont);
        // When the run would be drawn in the colour the layout already uses, it needs no override.
        if (drawn == (own.isValid() ? own : viewFont))
            continue;
        // Adjoining runs of the same new colour share one range, so [0,5) and then [5,8) become
        // [0,8).
        if (!overrides.isEmpty() && overrides.back().start + overrides.back().length == f.start &&
            overrides.back().format.foreground().color() == drawn) {
            overrides.back().length += f.length;
            continue;
        }
        QTextCharFormat fix;
        fix.setForeground(drawn);
        overrides.append({f.start, f.length, fix});
    }
    return overrides;
}

namespace {

// Draws `ranges` of the layout with their formats, clipped to the stretches of
// text they cover, so the rest of the layout is not drawn a second time.
void DrawRangesClipped(QPainter& painter, const QTextLayout& layout, QPointF origin,
                       const QList<QTextLayout::FormatRange>& ranges, const QRectF& clip) {
    // Each range adds one rectangle for every line it touches. Taking min and abs of the two
    // cursor positions keeps the width positive when x2 lies left of x1.
    QRegion region;
    for (const auto& o : ranges) {
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            const int from = std::max(o.start, line.textStart());
            const int to = std::min(o.start + o.length, line.textStart() + line.textLength());
            if (from >= to)
                continue;
            const qreal x1 = line.cursorToX(from);
            const qreal x2 = line.cursorToX(to);
            region += QRectF(std::min(x1, x2), line.y(), std::abs(x2 - x1), line.height())
                          .translated(origin)
                          .toAlignedRect();
        }
    }
    // Save and restore keep this clip from narrowing later drawing.
    painter.save();
    painter.setClipRegion(region, Qt::IntersectClip);
    layout.draw(&painter, origin, ranges, clip);
    painter.restore();
}

} // namespace

void DrawWithColorOverrides(QPainter& painter, const QTextLayout& layout, QPointF origin,
                            const QList<QTextLayout::FormatRange>& overrides, const QRectF& clip,
                            const QList<QTextLayout::FormatRange>& selection,
                            const QList<QTextLayout::FormatRange>& marks) {
    // The whole layout is drawn once with no added formats, and each later pass repaints only its
    // clipped stretches over it.
    layout.draw(&painter, origin, {}, clip);
    std::vector<QColor> colors;
    // Distinct override colours are gathered in the order first seen, and each one gets a single
    // clipped pass.
    for (const auto& o : overrides) {
        const QColor c = o.format.foreground().color();
        if (std::find(colors.begin(), colors.end(), c) == colors.end())
            colors.push_back(c);
    }
    for (const QColor& color : colors) {
        QList<QTextLayout::FormatRange> group;
        for (const auto& o : overrides) {
            if (o.format.foreground().color() == color)
                group.append(o);
        }
        DrawRangesClipped(painter, layout, origin, group, clip);
    }
    // Marks come after the overrides and the selection comes last, so each is drawn over what came
    // before it.
    if (!marks.isEmpty())
        DrawRangesClipped(painter, layout, origin, marks, clip);
    if (!selection.isEmpty())
        DrawRangesClipped(painter, layout, origin, selection, clip);
}

} // namespace lirabo
