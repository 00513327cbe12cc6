/*
 * Tests the contrast helpers: ContrastRatio against reference ratios, the legibility threshold of
 * IsLegibleOn, the colour RunColor picks for a run, and the colours MatchMarkColors picks for
 * search marks. Each colour test checks the exact expected colour and also that the result is
 * legible by the same rule.
 */
#include "layout/ColorContrast.h"

#include "layout/MatchMarks.h"

#include <gtest/gtest.h>

namespace lirabo {
namespace {

TEST(ColorContrast, MatchesWcagReferenceRatios) {
    struct Case {
        QColor a, b;
        double ratio;
    };
    const Case cases[] = {
        {Qt::black, Qt::white, 21.0},
        {Qt::white, Qt::black, 21.0}, // symmetric
        {QColor(0x77, 0x77, 0x77), Qt::white, 4.48},
        {Qt::red, Qt::black, 5.25},
        {QColor(0x20, 0x20, 0x20), Qt::black, 1.29},
        {Qt::blue, Qt::blue, 1.0},
    };
    // A tolerance of 0.01 covers the two-decimal rounding of the expected ratios, such as 4.48 for
    // #777777 on white.
    for (const auto& c : cases)
        EXPECT_NEAR(ContrastRatio(c.a, c.b), c.ratio, 0.01) << c.a.name().toStdString();
}

TEST(ColorContrast, LegibilityThresholdSitsAtTwo) {
    // On black, #404040 is just above 2.0 and #3f3f3f just below.
    EXPECT_TRUE(IsLegibleOn(QColor(0x40, 0x40, 0x40), Qt::black));
    EXPECT_FALSE(IsLegibleOn(QColor(0x3f, 0x3f, 0x3f), Qt::black));
    // Black on #101010 is below the threshold too, since #3f3f3f on black already is; legibility
    // depends on the pair, not on which colour is the text.
    EXPECT_FALSE(IsLegibleOn(Qt::black, QColor(0x10, 0x10, 0x10)));
    EXPECT_TRUE(IsLegibleOn(Qt::black, Qt::white));
}

} // namespace
} // namespace lirabo

namespace lirabo {
namespace {

TEST(ColorContrast, RunColorMeetsTheThresholdOnWhatTheRunIsDrawnOn) {
    const QColor none;
    const QColor black(Qt::black), white(Qt::white), night(Qt::black), nightFont(0xF0, 0xF0, 0xF0);
    const QColor day(0xFF, 0xFF, 0xE1), yellow(Qt::yellow), navy(0, 0, 0x80);
    struct Case {
        const char* name;
        QColor own, highlight, background, font, drawn;
    };
    // An own colour that is not legible on its background gives way to the font colour, or to
    // black or white on a highlight; a legible one, such as red at night, is kept.
    const Case cases[] = {
        {"explicit black at night", black, none, night, nightFont, nightFont},
        {"dark grey at night", QColor(0x33, 0x33, 0x33), none, night, nightFont, nightFont},
        {"red at night keeps its colour", QColor(Qt::red), none, night, nightFont, QColor(Qt::red)},
        {"automatic on yellow at night", none, yellow, night, nightFont, black},
        {"black on yellow keeps its colour", black, yellow, night, nightFont, black},
        {"automatic on navy by day", none, navy, day, black, white},
        {"white by day", white, none, day, black, black},
        {"white at night keeps its colour", white, none, night, nightFont, white},
        {"automatic by day", none, none, day, black, black},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QColor drawn = RunColor(c.own, c.highlight, c.background, c.font);
        EXPECT_EQ(drawn, c.drawn);
        // A run is drawn on its highlight when one is set and otherwise on the page background, so
        // legibility is checked against whichever one is used.
        EXPECT_TRUE(IsLegibleOn(drawn, c.highlight.isValid() ? c.highlight : c.background));
    }
}

// The marks of a search: a tint that shows on the page, its text legible by the rule.
TEST(ColorContrast, MatchMarksShowAndStayLegibleDayAndNight) {
    const struct {
        QColor background, font;
    } views[] = {
        {QColor(0xFF, 0xFF, 0xE1), Qt::black},                // day
        {Qt::black, QColor(0xF0, 0xF0, 0xF0)},                // night
        {Qt::white, Qt::black},                               // a light theme
        {QColor(0x30, 0x30, 0x40), QColor(0xDD, 0xDD, 0xDD)}, // a dark theme
        {QColor(0x80, 0x80, 0x80), QColor(0x90, 0x90, 0x90)}, // a font barely readable
    };
    for (const auto& v : views) {
        const MarkColors mark = MatchMarkColors(v.background, v.font);
        const std::string name = v.background.name().toStdString();
        EXPECT_TRUE(IsLegibleOn(mark.foreground, mark.background)) << name;
        // 1.15 is the contrast the mark's tint must reach against the page for the mark to show.
        EXPECT_GT(ContrastRatio(mark.background, v.background), 1.15)
            << name << ": the mark shows against the page";
        // The font colour is required only where it is legible on the page; the grey font on grey
        // in the last view is not, so the mark may pick another text colour there.
        if (IsLegibleOn(v.font, v.background)) {
            EXPECT_EQ(mark.foreground, v.font) << name << ": the text keeps its colour";
        }
    }
}

} // namespace
} // namespace lirabo
