#include "platform/WaylandFrame.h"

#include "platform/WaylandTitleBar.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr Qt::WindowFlags kClassicFlags = Qt::Window | Qt::WindowTitleHint |
                                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                          Qt::WindowCloseButtonHint;

// On Wayland no compositor can ask the window for another size: one size,
// kept through a later resize, no maximise, and no title bar but Lirabo's own;
// elsewhere nothing changes.
TEST(WaylandFrame, OneSizeAndNoMaximiseOnWaylandOnly) {
    for (const QString& platform : {QStringLiteral("wayland"), QStringLiteral("xcb")}) {
        SCOPED_TRACE(platform.toStdString());
        const bool wayland = platform == u"wayland";
        QMainWindow window;
        window.setWindowFlags(kClassicFlags);
        window.resize(300, 200);
        const lirabo::WaylandTitleBar* bar = lirabo::FrameOnWayland(window, platform);
        window.show();
        EXPECT_EQ(bar != nullptr, wayland);
        EXPECT_EQ(window.minimumSize() == QSize(300, 200), wayland);
        EXPECT_EQ(window.maximumSize() == QSize(300, 200), wayland);
        const Qt::WindowFlags flags = window.windowFlags();
        EXPECT_FALSE(flags & (Qt::WindowMaximizeButtonHint | Qt::WindowFullscreenButtonHint));
        EXPECT_TRUE(flags.testFlags(Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint));
        EXPECT_EQ(flags.testFlag(Qt::FramelessWindowHint), wayland);

        // A window fitted anew to its screen keeps its new size as its one size.
        window.setMinimumSize(0, 0);
        window.resize(250, 150);
        QCoreApplication::processEvents();
        EXPECT_EQ(window.size(), QSize(250, 150));
        EXPECT_EQ(window.maximumSize() == QSize(250, 150), wayland);
        if (bar != nullptr) {
            EXPECT_EQ(bar->width(), 250);
        }
    }
}

// A dialog placed by hand (the 最近浏览 list) keeps its contents below the
// bar, growing by its height, and its bar offers only what its flags ask for.
TEST(WaylandFrame, ADialogPlacedByHandMovesBelowItsBar) {
    QDialog dialog;
    dialog.setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dialog.setFixedSize(300, 200);
    auto* list = new QListWidget(&dialog);
    list->setGeometry(8, 8, 284, 184);
    const lirabo::WaylandTitleBar* bar = lirabo::FrameOnWayland(dialog, u"wayland");
    ASSERT_NE(bar, nullptr);
    dialog.show();
    EXPECT_EQ(list->geometry(), QRect(8, 8 + bar->height(), 284, 184));
    EXPECT_EQ(dialog.size(), QSize(300, 200 + bar->height()));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    QStringList names;
    for (const auto* button : bar->findChildren<QAbstractButton*>())
        names << button->accessibleName();
    EXPECT_EQ(names, QStringList{QStringLiteral("关闭")});
}

// Qt's message box lays itself out below the bar, one size, growing by it.
TEST(WaylandFrame, AMessageBoxLaysOutBelowItsBar) {
    const auto box = [] {
        return std::make_unique<QMessageBox>(QMessageBox::Critical, QStringLiteral("Lirabo"),
                                             QStringLiteral("Unable to write to tini.ini"),
                                             QMessageBox::Ok);
    };
    const auto plain = box();
    plain->show();
    const auto framed = box();
    const lirabo::WaylandTitleBar* bar = lirabo::FrameOnWayland(*framed, u"wayland");
    ASSERT_NE(bar, nullptr);
    framed->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(framed->size(), plain->size() + QSize(0, bar->height()));
    EXPECT_EQ(framed->minimumSize(), framed->maximumSize());
    for (const auto* child : framed->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child != bar && child->isVisible()) {
            EXPECT_GE(child->y(), bar->height()) << child->metaObject()->className();
        }
    }
}

} // namespace
