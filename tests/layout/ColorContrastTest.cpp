#include "layout/ColorContrast.h"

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
    for (const auto& c : cases)
        EXPECT_NEAR(ContrastRatio(c.a, c.b), c.ratio, 0.01) << c.a.name().toStdString();
}

TEST(ColorContrast, LegibilityThresholdSitsAtTwo) {
    // On black, #404040 is just above 2.0 and #3f3f3f just below.
    EXPECT_TRUE(IsLegibleOn(QColor(0x40, 0x40, 0x40), Qt::black));
    EXPECT_FALSE(IsLegibleOn(QColor(0x3f, 0x3f, 0x3f), Qt::black));
    EXPECT_FALSE(IsLegibleOn(Qt::black, QColor(0x10, 0x10, 0x10)));
    EXPECT_TRUE(IsLegibleOn(Qt::black, Qt::white));
}

} // namespace
} // namespace lirabo
