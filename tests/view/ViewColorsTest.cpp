// The reading view's colours under light and dark themes: every scheme gives a
// legible pair, and the default and day schemes keep the theme's own colours
// wherever those are legible.
#include "view/ViewColors.h"

#include "layout/ColorContrast.h"

#include <gtest/gtest.h>

namespace lirabo {
namespace {

QPalette Theme(QColor windowText, QColor toolTipBase, QColor toolTipText) {
    QPalette p;
    p.setColor(QPalette::WindowText, windowText);
    p.setColor(QPalette::ToolTipBase, toolTipBase);
    p.setColor(QPalette::ToolTipText, toolTipText);
    return p;
}

TEST(ViewColors, EachSchemeIsLegibleUnderEveryTheme) {
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    struct Case {
        const char* theme;
        QPalette palette;
        ViewColors byDefault, byDay;
    };
    const Case cases[] = {
        // A light theme: its own pair, as the classic window shows it.
        {"light",
         Theme(black, QColor(0xFF, 0xFF, 0xDC), black),
         {QColor(0xFF, 0xFF, 0xDC), black},
         {QColor(0xFF, 0xFF, 0xDC), black}},
        // Adwaita-dark through the GTK theme: light window text, the light
        // tool-tip of Qt's own with dark tool-tip text.
        {"Adwaita-dark",
         Theme(QColor(0xF0, 0xF0, 0xF0), QColor(0xFF, 0xFF, 0xDC), black),
         {QColor(0xFF, 0xFF, 0xDC), black},
         {QColor(0xFF, 0xFF, 0xDC), black}},
        // A dark Qt palette: a dark tool-tip, light text; day goes back to pale yellow.
        {"dark Qt",
         Theme(white, QColor(0x3F, 0x3F, 0x36), white),
         {QColor(0x3F, 0x3F, 0x36), white},
         {kClassicInfoBk, black}},
        // Neither text colour reads on the tool-tip: black on the classic pale yellow.
        {"grey",
         Theme(QColor(0x90, 0x90, 0x90), QColor(0x80, 0x80, 0x80), QColor(0x70, 0x70, 0x70)),
         {kClassicInfoBk, black},
         {QColor(0x80, 0x80, 0x80), black}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.theme);
        const ViewColors byDefault = ColorsOf(ViewScheme::Default, c.palette);
        EXPECT_EQ(byDefault.background, c.byDefault.background);
        EXPECT_EQ(byDefault.font, c.byDefault.font);
        const ViewColors byDay = ColorsOf(ViewScheme::Day, c.palette);
        EXPECT_EQ(byDay.background, c.byDay.background);
        EXPECT_EQ(byDay.font, c.byDay.font);
        const ViewColors byNight = ColorsOf(ViewScheme::Night, c.palette);
        EXPECT_EQ(byNight.background, black);
        EXPECT_EQ(byNight.font, kNightFontColor);
        for (const ViewColors& v : {byDefault, byDay, byNight})
            EXPECT_TRUE(IsLegibleOn(v.font, v.background))
                << v.font.name().toStdString() << " on " << v.background.name().toStdString();
    }
}

} // namespace
} // namespace lirabo
