// The mouse in the reading view: clicks, drags, word and paragraph clicks, the
// middle button, the context menu and the input method told of the moves.

#include "tests/support/TestDocuments.h"
#include "tests/view/ReadingViewSupport.h"
#include "view/TRichEdit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QTextCharFormat>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace lirabo {
namespace {

// Short lines, a paragraph that wraps, and a Latin sentence.
const QString kText = QStringLiteral("我们今天去北京。\n") + QString(120, u'书') +
                      QStringLiteral("\nHello brave world\n末");

class Mouse : public ::testing::Test {
public:
    // The window is shown at the reader's font and size and made active and focused before the
    // document is loaded, so that keys and clicks reach the view; if activation never comes, the
    // ASSERT ends the test here.
    void SetUp() override {
        test::ShowAsInTheWindow(view);
        view.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
        view.setFocus();
        view.SetDocument(test::PlainDocument(kText));
    }

    // Builds a mouse event in viewport coordinates and sends it straight to the viewport. A press
    // or double click reports `button` as both the trigger and the held set. A release reports
    // nothing held. A move reports no trigger but still lists `button` as held.
    void Send(QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::LeftButton,
              Qt::KeyboardModifiers mods = Qt::NoModifier) {
        Qt::MouseButtons held = button;
        if (type == QEvent::MouseButtonRelease)
            held = Qt::NoButton;
        if (type == QEvent::MouseMove)
            button = Qt::NoButton;
        // The global position is mapped from the viewport, so the event's local and screen
        // positions agree.
        QMouseEvent ev(type, at, view.viewport()->mapToGlobal(at), button, held, mods);
        QApplication::sendEvent(view.viewport(), &ev);
    }
    void Click(QPointF at, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers mods = Qt::NoModifier) {
        Send(QEvent::MouseButtonPress, at, button, mods);
        Send(QEvent::MouseButtonRelease, at, button, mods);
    }
    // As the desktop delivers a double click: press, release, double click, release.
    void DoubleClick(QPointF at) {
        // The first press and release come from Click; the double-click event then stands in for
        // the second press, as the desktop delivers it.
        Click(at);
        Send(QEvent::MouseButtonDblClick, at);
        Send(QEvent::MouseButtonRelease, at);
    }
    // One move to the midpoint before the end, so the view sees the pointer travel rather than
    // jump from press to release.
    void Drag(QPointF from, QPointF to) {
        Send(QEvent::MouseButtonPress, from);
        Send(QEvent::MouseMove, (from + to) / 2);
        Send(QEvent::MouseMove, to);
        Send(QEvent::MouseButtonRelease, to);
    }
    // Sends only a press, with no release, to the view itself rather than its viewport.
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(&view, &press);
    }
    // A point on the character at `offset`: in its left or right half.
    QPointF On(qsizetype offset, bool rightHalf = false) const {
        // Dereferences the optional without a check, so `offset` must have a laid-out rectangle.
        // The 2-pixel inset keeps the point inside the chosen half, so the left half hits `offset`
        // and the right half hits `offset + 1` in the cases below.
        const QRectF r = *view.CharacterRect(offset);
        return {rightHalf ? r.right() - 2 : r.left() + 2, r.center().y()};
    }
    [[nodiscard]] std::pair<qsizetype, qsizetype> Selection() const {
        return {view.SelectionStart(), view.SelectionEnd()};
    }

    TRichEdit view;
};

TEST_F(Mouse, AClickPutsTheCaretAtTheNearestBoundary) {
    // In kText, 我们今天去北京。 fills offsets 0 to 7 and its newline is at 8. The 120 书 run from 9 to
    // 128, with a newline at 129. "Hello brave world" starts at 130, so wrapped is 9 and latin is
    // 130.
    const qsizetype wrapped = kText.indexOf(u'书');
    const qsizetype latin = kText.indexOf(u'H');
    const qreal firstLine = On(0).y();
    // Where End puts the caret on the wrapped paragraph's first line.
    view.Select(wrapped, wrapped);
    Key(Qt::Key_End);
    const qsizetype wrappedEnd = view.CaretPosition();
    ASSERT_LT(wrappedEnd, latin - 1);
    struct Case {
        const char* name;
        QPointF at;
        qsizetype caret;
    };
    const Case cases[] = {
        {"the left half of a character", On(4), 4},
        {"its right half", On(4, true), 5},
        {"left of the line's start", {2, firstLine}, 0},
        {"past a line's end", {950, firstLine}, 8},
        {"past a wrapped line's end", {950, On(wrapped).y()}, wrappedEnd},
        {"in a Latin word", On(latin + 7), latin + 7},
        {"below the text", {300, 650}, kText.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The caret is reset to 1 before every click, so each expected caret comes from the click
        // alone and not from where the last case left it.
        view.Select(1, 1);
        Click(c.at);
        EXPECT_EQ(view.CaretPosition(), c.caret);
        EXPECT_FALSE(view.HasSelection());
    }
    // Shift+click extends from where the caret was, either way.
    Click(On(2));
    // The click at 2 set the anchor, so this gives (2, 132) with the caret at 132. The next
    // Shift+click at 1 keeps that anchor, and the selection is reported low to high as (1, 2).
    Click(On(latin + 2), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(Selection(), std::pair(qsizetype{2}, latin + 2));
    EXPECT_EQ(view.CaretPosition(), latin + 2);
    Click(On(1), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(Selection(), std::pair(qsizetype{1}, qsizetype{2}));
    // Keys go on from the clicked place, even with the button held.
    Send(QEvent::MouseButtonPress, On(5));
    Key(Qt::Key_Right);
    Send(QEvent::MouseButtonRelease, On(5));
    EXPECT_EQ(view.CaretPosition(), 6);
}

TEST_F(Mouse, AClickInRtfFindsCharactersOfEveryRunSize) {
    // The run entries read as start, length and format, and cover all 8 characters: 小字 at 9
    // points, 大字大字 at 40, and 小字 at 9. Each character's two halves must therefore hit `offset` and
    // `offset + 1` whatever its run's size.
    auto doc = std::make_shared<TextDocument>();
    doc->text = TextPieces(QStringLiteral("小字大字大字小字"));
    QTextCharFormat big;
    big.setFontPointSize(40);
    QTextCharFormat small;
    small.setFontPointSize(9);
    doc->styles.Append({}, {{0, 2, small}, {2, 4, big}, {6, 2, small}});
    view.SetDocument(doc);
    for (qsizetype offset = 0; offset < 8; ++offset) {
        SCOPED_TRACE(offset);
        Click(On(offset));
        EXPECT_EQ(view.CaretPosition(), offset);
        Click(On(offset, true));
        EXPECT_EQ(view.CaretPosition(), offset + 1);
    }
}

TEST_F(Mouse, ADragSelectsFromThePressToThePointer) {
    const qsizetype latin = kText.indexOf(u'H');
    // Left halves of 3 and 135 give (3, 135), which is 132 characters, so the text is kText.mid(3,
    // latin + 2).
    Drag(On(3), On(latin + 5));
    EXPECT_EQ(Selection(), std::pair(qsizetype{3}, latin + 5));
    EXPECT_EQ(view.SelectedText(), kText.mid(3, latin + 2));
    Drag(On(latin + 5), On(3)); // upwards: the press stays the anchor
    EXPECT_EQ(Selection(), std::pair(qsizetype{3}, latin + 5));
    EXPECT_EQ(view.CaretPosition(), 3);
    // A move without the button held selects nothing.
    Click(On(2));
    Send(QEvent::MouseMove, On(6));
    EXPECT_FALSE(view.HasSelection());
}

TEST_F(Mouse, ADragPastTheEdgeScrollsAndTheSelectionFollows) {
    // A 400 000-character document, so there are pages to scroll both ways from position 200 000.
    view.SetDocument(test::PlainDocument(test::ChineseLikeText(400'000, 5)));
    view.SetReadingPosition(200'000);
    const qint32 top = view.ReadingPosition();
    const QPointF press = On(top + 1);
    Send(QEvent::MouseButtonPress, press);
    // The y here is 20 pixels past 670, which the test treats as the view's bottom edge. The wait
    // lets the view scroll on its own while the pointer stays out.
    Send(QEvent::MouseMove, {400, 670 + 20.0});
    QTest::qWait(300);
    const qint32 near = view.ReadingPosition();
    EXPECT_GT(near, top);
    EXPECT_EQ(view.SelectionStart(), top + 1);
    EXPECT_GT(view.SelectionEnd(), near); // on the page's last lines
    // Farther out scrolls faster.
    Send(QEvent::MouseMove, {400, 670 + 400.0});
    QTest::qWait(300);
    // Over a second 300 ms, at 400 pixels out, the view must cover more text than it did at 20
    // pixels out.
    EXPECT_GT(view.ReadingPosition() - near, near - top);
    Send(QEvent::MouseButtonRelease, {400, 1070});
    // After the release the position must hold for 150 ms, so scrolling stops with the button.
    const qint32 released = view.ReadingPosition();
    QTest::qWait(150);
    EXPECT_EQ(view.ReadingPosition(), released);
    EXPECT_EQ(view.SelectionStart(), top + 1);
    EXPECT_EQ(view.CaretPosition(), view.SelectionEnd());

    // Above the view, upwards; the anchor stays where the press was.
    Send(QEvent::MouseButtonPress, {300, 300});
    // This press inside the view sets a new anchor. Dragging above then makes the anchor the
    // selection's end, and the start must lie within 60 characters after the new top.
    const qsizetype pressedAt = view.CaretPosition();
    Send(QEvent::MouseMove, {300, -30});
    QTest::qWait(300);
    EXPECT_LT(view.ReadingPosition(), released);
    EXPECT_EQ(view.SelectionEnd(), pressedAt);
    EXPECT_LT(view.SelectionStart(), view.ReadingPosition() + 60);
    Send(QEvent::MouseButtonRelease, {300, -30});
}

TEST_F(Mouse, DoubleAndTripleClicksSelectWordsAndParagraphs) {
    const qsizetype wrapped = kText.indexOf(u'书');
    const qsizetype latin = kText.indexOf(u'H');
    struct Case {
        const char* name;
        QPointF at;
        QString selected;
    };
    const Case cases[] = {
        {"a Latin word", On(latin + 8), QStringLiteral("brave")},
        {"a Latin word's last letter", On(latin + 10, true), QStringLiteral("brave")},
        {"the first of a two-character word", On(5), QStringLiteral("北京")},
        {"the second, its right half", On(6, true), QStringLiteral("北京")},
        {"a one-character word", On(4), QStringLiteral("去")},
        {"punctuation", On(7), QStringLiteral("。")},
        {"past the line's end", {950, On(0).y()}, QStringLiteral("。")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DoubleClick(c.at);
        EXPECT_EQ(view.SelectedText(), c.selected);
    }
    // A drag after the double click extends by whole words, either way.
    Click(On(2));
    // Double click on 今天 (2 to 4), then drag. To 北京 the selection grows to 2 to 7 by whole words;
    // back to 0 it becomes 0 to 4, keeping the first word whole.
    Send(QEvent::MouseButtonDblClick, On(2));
    Send(QEvent::MouseMove, On(5));
    EXPECT_EQ(view.SelectedText(), QStringLiteral("今天去北京"));
    Send(QEvent::MouseMove, On(0, true));
    EXPECT_EQ(view.SelectedText(), QStringLiteral("我们今天"));
    Send(QEvent::MouseButtonRelease, On(0, true));

    // A third press soon after, in the same place: the paragraph, wrapped lines and all.
    DoubleClick(On(wrapped + 3));
    // A third press within the double-click interval selects 9 to 129, the wrapped paragraph
    // without its newline.
    Click(On(wrapped + 3));
    EXPECT_EQ(Selection(), std::pair(wrapped, wrapped + 120));
    // Later, it is a click again.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 20);
    DoubleClick(On(1));
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 20);
    Click(On(1));
    EXPECT_FALSE(view.HasSelection());
}

// Runs where the platform has an X11 primary selection (the suite's xcb run).
TEST_F(Mouse, MiddleClickPastesThePrimarySelectionAtThePointer) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection())
        GTEST_SKIP() << "no primary selection on this platform";
    // Ours: what a drag selected.
    const qsizetype latin = kText.indexOf(u'H');
    Drag(On(latin + 6), On(latin + 11));
    // The wait is needed because the primary selection may update only after events are processed.
    // 136 to 141 is exactly "brave".
    ASSERT_TRUE(QTest::qWaitFor([&] { return clipboard->text(QClipboard::Selection) == "brave"; }));
    // The paste lands at the pointer, offset 2, not at the caret. The caret ends after it: 2 + 5 =
    // 7.
    Send(QEvent::MouseButtonPress, On(2), Qt::MiddleButton);
    Send(QEvent::MouseButtonRelease, On(2), Qt::MiddleButton);
    EXPECT_EQ(view.Document().Mid(0, 10), QStringLiteral("我们brave今天去"));
    EXPECT_EQ(view.CaretPosition(), 7);
    // Another program's, and undone like any paste.
    clipboard->setText(QStringLiteral("外"), QClipboard::Selection);
    Send(QEvent::MouseButtonPress, On(0), Qt::MiddleButton);
    Send(QEvent::MouseButtonRelease, On(0), Qt::MiddleButton);
    EXPECT_EQ(view.Document().Mid(0, 3), QStringLiteral("外我们"));
    // Two undos, one per paste, restore kText exactly.
    Key(Qt::Key_Z, Qt::ControlModifier);
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(view.Document().Text(), kText);
}

// Opens the view's context menu by mouse or key and finds it as the application's active popup.
// Open must come before Choose or Enabled, which dereference `menu`. The find item's caption
// carries the selected word, such as 查找“北京”, so it is keyed by its 查找 prefix. With no popup the
// map is empty and `menu` is null.
class ContextMenu : public Mouse {
public:
    // Opens the menu as the right button does and returns its items by caption.
    std::map<QString, QAction*> Open(QContextMenuEvent::Reason reason = QContextMenuEvent::Mouse) {
        if (reason == QContextMenuEvent::Mouse) {
            QContextMenuEvent ev(reason, QPoint(300, 20),
                                 view.viewport()->mapToGlobal(QPoint(300, 20)));
            QApplication::sendEvent(view.viewport(), &ev);
        } else {
            Key(Qt::Key_Menu);
        }
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        std::map<QString, QAction*> items;
        if (menu == nullptr)
            return items;
        for (QAction* a : menu->actions()) {
            if (!a->isSeparator())
                items[a->text().startsWith(QStringLiteral("查找")) ? QStringLiteral("查找")
                                                                   : a->text()] = a;
        }
        return items;
    }
    // Runs an item as choosing it does: the menu closes, the item runs.
    void Choose(QAction* item) {
        // Closing first and then triggering is the order a real choice takes.
        menu->close();
        item->trigger();
    }
    // Which items are enabled, in the menu's order.
    [[nodiscard]] QStringList Enabled() const {
        QStringList on;
        for (QAction* a : menu->actions())
            if (!a->isSeparator() && a->isEnabled())
                on << a->text();
        return on;
    }
    QMenu* menu = nullptr;
};

TEST_F(ContextMenu, ItemsAreInChineseAndEnabledOnlyWhenTheyCanAct) {
    int finds = 0;
    view.onFind = [&] { ++finds; };
    // With the clipboard cleared, Paste starts disabled. With no selection, only 全选 and 查找… can
    // act.
    QGuiApplication::clipboard()->clear();
    auto items = Open();
    ASSERT_NE(menu, nullptr);
    QStringList captions;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            captions << a->text();
    EXPECT_EQ(captions,
              (QStringList{"撤销", "重做", "剪切", "复制", "粘贴", "删除", "全选", "查找…"}));
    EXPECT_EQ(Enabled(), (QStringList{"全选", "查找…"}));
    Choose(items["全选"]);
    EXPECT_EQ(Selection(), std::pair(qsizetype{0}, kText.size()));

    items = Open(QContextMenuEvent::Keyboard); // the Menu key
    ASSERT_NE(menu, nullptr);
    // With everything selected, 全选 and 粘贴 stay off while cut, copy, delete and find come on.
    EXPECT_EQ(Enabled(), (QStringList{"剪切", "复制", "删除", "查找…"}));
    Choose(items["复制"]);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), kText);

    DoubleClick(On(5));
    items = Open();
    EXPECT_EQ(items["查找"]->text(), QStringLiteral("查找“北京”"));
    Choose(items["查找"]);
    EXPECT_EQ(finds, 1);
    Choose(Open()["剪切"]);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("北京"));
    EXPECT_EQ(view.Document().Mid(0, 6), QStringLiteral("我们今天去。"));
    items = Open();
    // After the cut there is no selection but there is an undo step and clipboard text, so 撤销 and
    // 粘贴 are enabled.
    EXPECT_EQ(Enabled(), (QStringList{"撤销", "粘贴", "全选", "查找…"}));
    Choose(items["粘贴"]);
    EXPECT_EQ(view.Document().Mid(0, 8), QStringLiteral("我们今天去北京。"));
    Choose(Open()["撤销"]);
    EXPECT_EQ(view.Document().Mid(0, 6), QStringLiteral("我们今天去。"));
    Choose(Open()["重做"]);
    EXPECT_EQ(view.Document().Mid(0, 8), QStringLiteral("我们今天去北京。"));
    view.Select(0, 2);
    Choose(Open()["删除"]);
    EXPECT_EQ(view.Document().Mid(0, 6), QStringLiteral("今天去北京。"));
    // Delete removed 我们 but left the clipboard holding the earlier cut.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("北京")); // not cut

    // Without a find command there is no such item; Shift+F10 opens the menu too.
    view.onFind = nullptr;
    Key(Qt::Key_F10, Qt::ShiftModifier);
    menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().last()->text(), QStringLiteral("全选"));
    menu->close();
}

TEST_F(Mouse, TheInputMethodFollowsTheCaret) {
    QSignalSpy told(QGuiApplication::inputMethod(), &QInputMethod::cursorRectangleChanged);
    auto caretRect = [&] { return view.inputMethodQuery(Qt::ImCursorRectangle).toRectF(); };
    const qsizetype latin = kText.indexOf(u'H');
    Click(On(latin + 6));
    EXPECT_GT(told.count(), 0);
    QRectF expected = *view.CharacterRect(latin + 6);
    // The input-method rectangle is in view coordinates: the character's viewport rectangle
    // shifted by the viewport's offset in the view.
    EXPECT_NEAR(caretRect().left(), expected.left() + view.viewport()->x(), 1);
    EXPECT_NEAR(caretRect().top(), expected.top() + view.viewport()->y(), 1);

    // A scroll that leaves the caret where it was moves its rectangle.
    view.SetDocument(test::PlainDocument(test::ChineseLikeText(100'000, 3)));
    view.SetReadingPosition(1000);
    Click(On(view.ReadingPosition() + 300));
    const QRectF before = caretRect();
    told.clear();
    // One notch of -120, which is towards the end, scrolls the page up under an unmoved caret. Its
    // rectangle rises, keeps its x, and the input method is told.
    QWheelEvent wheel(QPointF(300, 300), view.viewport()->mapToGlobal(QPointF(300, 300)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &wheel);
    EXPECT_GT(told.count(), 0);
    EXPECT_LT(caretRect().top(), before.top());
    EXPECT_EQ(caretRect().left(), before.left());
}

// A touchpad's pixels add up to whole lines: nothing moves short of a line.
TEST_F(Mouse, TouchpadPixelsAddUpToWholeLines) {
    // A single paragraph of one repeated character, so every line starts a fixed number of
    // characters after the last.
    view.SetDocument(test::PlainDocument(QString(50'000, u'书')));
    view.SetReadingPosition(10'000);
    const qint32 top = view.ReadingPosition();
    const qsizetype nextLine = view.LineBounds(top).second;
    const int line = qRound(QFontMetricsF(view.font(), view.viewport()).lineSpacing());
    auto swipe = [&](int pixels) {
        QWheelEvent ev(QPointF(300, 300), view.viewport()->mapToGlobal(QPointF(300, 300)),
                       QPoint(0, pixels), QPoint(0, pixels), Qt::NoButton, Qt::NoModifier,
                       Qt::ScrollUpdate, false);
        QApplication::sendEvent(view.viewport(), &ev);
    };
    // Four-pixel swipes stay short of a line. With a 22-pixel line, for instance, five swipes move
    // 20 and the view stays put. The sixth brings the total to 24, which moves one line and leaves
    // 2 over.
    for (int moved = 4; moved < line; moved += 4)
        swipe(-4);
    EXPECT_EQ(view.ReadingPosition(), top);
    swipe(-4);
    EXPECT_EQ(view.ReadingPosition(), nextLine);
    // Line + 4 pixels the other way drops that remainder and moves exactly one line back up.
    swipe(line + 4); // back up, the remainder of the other way dropped
    EXPECT_EQ(view.ReadingPosition(), top);
}

} // namespace
} // namespace lirabo
