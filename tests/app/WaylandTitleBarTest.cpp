#include "platform/WaylandTitleBar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A window laid out as the reader's: a menu bar over a client area whose
// field holds the keyboard focus, as the reading view does.
class WaylandTitleBar : public ::testing::Test {
protected:
    WaylandTitleBar() {
        window_.menuBar()->addMenu(QStringLiteral("操作"));
        window_.setCentralWidget(field_);
        bar_ = new lirabo::WaylandTitleBar(&window_);
        window_.resize(400, 300);
        window_.show();
        window_.activateWindow();
        field_->setFocus();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window_));
    }

    QAbstractButton* Button(const QString& name) const {
        for (auto* button : bar_->findChildren<QAbstractButton*>())
            if (button->accessibleName() == name)
                return button;
        return nullptr;
    }

    QMainWindow window_;
    QLineEdit* field_ = new QLineEdit;
    lirabo::WaylandTitleBar* bar_ = nullptr;
};

// The bar spans the window's top, the menu bar and the client area below it;
// its caption is the window's title as it changes.
TEST_F(WaylandTitleBar, LiesAboveTheMenuAndShowsTheTitle) {
    EXPECT_EQ(bar_->geometry(), QRect(0, 0, 400, bar_->height()));
    EXPECT_GT(bar_->height(), 0);
    EXPECT_EQ(window_.menuBar()->y(), bar_->height());
    EXPECT_GE(window_.centralWidget()->y(), bar_->height() + window_.menuBar()->height());

    window_.setWindowTitle(QStringLiteral("/home/ann/books/小说.txt"));
    EXPECT_EQ(bar_->Caption(), QStringLiteral("/home/ann/books/小说.txt"));
    window_.resize(500, 300);
    QApplication::processEvents();
    EXPECT_EQ(bar_->width(), 500);
}

// Only 最小化 and 关闭: nothing that asks for another size. Each does its job,
// and neither they nor a click or a double click on the bar take the focus or
// change the window's size or state.
TEST_F(WaylandTitleBar, OffersMinimiseAndCloseOnly) {
    const auto buttons = bar_->findChildren<QAbstractButton*>();
    ASSERT_EQ(buttons.size(), 2);
    QAbstractButton* minimize = Button(QStringLiteral("最小化"));
    QAbstractButton* close = Button(QStringLiteral("关闭"));
    ASSERT_NE(minimize, nullptr);
    ASSERT_NE(close, nullptr);

    const QPoint caption(20, bar_->height() / 2);
    QTest::mouseClick(bar_, Qt::LeftButton, {}, caption);
    QTest::mouseDClick(bar_, Qt::LeftButton, {}, caption);
    EXPECT_EQ(window_.windowState(), Qt::WindowNoState);
    EXPECT_EQ(window_.size(), QSize(400, 300));
    EXPECT_EQ(QApplication::focusWidget(), field_);

    QTest::mouseClick(minimize, Qt::LeftButton);
    EXPECT_TRUE(window_.isMinimized());
    EXPECT_EQ(window_.focusWidget(), field_);
    window_.showNormal();

    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(window_.isVisible());
}

} // namespace
