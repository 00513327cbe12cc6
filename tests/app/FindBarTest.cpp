// Finding in the document from the reader window: the find bar driven by real
// keys, the 导航 menu and F3 in the view.
#include "tests/app/ReaderFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <vector>

using lirabo::test::ReaderFixture;

namespace {

// Fixture that opens one UTF-8 text file in the reader window and drives its find bar with real
// key events; each test calls Open or Start before it touches Form1.
class FindBar : public ReaderFixture {
protected:
    void Open(const QString& text) {
        Start();
        Form1->activateWindow();
        // Waits until the window is active so that the key clicks that follow reach its widgets.
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
        Drop({dir.Write(QStringLiteral("book.txt"), text.toUtf8())});
        // Focus goes to the view so that Ctrl+F and F3 arrive where a reader would press them.
        Form1->RichEdit1->setFocus();
    }
    lirabo::FindBar* Bar() const { return Form1->FindBar1; }
    // Sends a key and waits for the search it starts to answer.
    void KeyAndWait(QWidget* target, Qt::Key key,
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The spy is made before the key is sent, so the answer the key causes is recorded.
        QSignalSpy answered(Bar(), &lirabo::FindBar::Answered);
        QTest::keyClick(target, key, modifiers);
        ASSERT_TRUE(answered.wait(5000));
    }
    void TypeAndWait(const QString& text) {
        QSignalSpy answered(Bar(), &lirabo::FindBar::Answered);
        // Key events carrying the text, as an input method commits hanzi.
        for (const QChar ch : text) {
            // Key code 0 with only text, so the field has to take the character from the event's
            // text.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(Bar()->Field, &press);
            QApplication::sendEvent(Bar()->Field, &release);
        }
        ASSERT_TRUE(answered.wait(5000));
        // Runs the events posted with the answer before the caller checks the window.
        QCoreApplication::processEvents();
    }
    // Selection as a half-open pair of character offsets, start then end; Range(1, 2) is the
    // second character.
    std::pair<qsizetype, qsizetype> Selection() const {
        return {Form1->RichEdit1->SelectionStart(), Form1->RichEdit1->SelectionEnd()};
    }
    using Range = std::pair<qsizetype, qsizetype>;
};

TEST_F(FindBar, SearchesAsYouTypeAndKeysGoOnBothWaysAndWrap) {
    // Offsets: 书 at 1, 書 at 3, the newline at 5 and 书 at 6, so the default search finds three
    // matches.
    Open(QStringLiteral("甲书乙書丙\n书丁"));
    const QSize window = Form1->size();
    const QRect view = Form1->RichEdit1->geometry();
    QTest::keyClick(Form1->RichEdit1, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(Bar()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), Bar()->Field);
    // Showing the bar must not resize the window or move the view; the bar lies over the view's
    // bottom edge instead.
    EXPECT_EQ(Form1->size(), window);
    EXPECT_EQ(Form1->RichEdit1->geometry(), view);
    EXPECT_EQ(Bar()->geometry().bottom(), view.bottom()) << "over the bottom edge of the view";
    // All three match options start off, so 书 also finds 書.
    for (QCheckBox* box : {Bar()->MatchCase, Bar()->MatchWidth, Bar()->MatchScript})
        EXPECT_FALSE(box->isChecked()) << box->text().toStdString();

    TypeAndWait(QStringLiteral("书"));
    EXPECT_EQ(Selection(), Range(1, 2));
    KeyAndWait(Bar()->Field, Qt::Key_Return);
    EXPECT_EQ(Selection(), Range(3, 4)) << "書 is a form of 书";
    {
        QSignalSpy counted(Bar(), &lirabo::FindBar::CountShown);
        // F3 in the field goes on like Return; the count is shown after the selection, so it is
        // awaited on its own spy.
        KeyAndWait(Bar()->Field, Qt::Key_F3);
        EXPECT_EQ(Selection(), Range(6, 7));
        ASSERT_TRUE(counted.wait(5000));
        EXPECT_EQ(Bar()->Status->text(), QStringLiteral("3/3"));
    }
    {
        QSignalSpy counted(Bar(), &lirabo::FindBar::CountShown);
        // From the last match at 6, Return wraps to 1, and the status adds the wrap note after
        // index and total.
        KeyAndWait(Bar()->Field, Qt::Key_Return);
        EXPECT_EQ(Selection(), Range(1, 2));
        ASSERT_TRUE(counted.wait(5000));
        EXPECT_EQ(Bar()->Status->text(), QStringLiteral("1/3 已从头继续"))
            << "the bar says it went on from the start";
    }
    // Shift+Return goes backwards: from 1 it wraps to the last match at 6, then steps back to 3.
    KeyAndWait(Bar()->Field, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(Selection(), Range(6, 7));
    KeyAndWait(Bar()->Field, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(Selection(), Range(3, 4));

    // Escape gives the keys back with the match selected; F3 there repeats the search.
    QTest::keyClick(Bar()->Field, Qt::Key_Escape);
    EXPECT_FALSE(Bar()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), Form1->RichEdit1);
    EXPECT_EQ(Selection(), Range(3, 4));
    // F3 and Shift+F3 in the view repeat the last search from the selected match at 3, forwards to
    // 6 and back to 3.
    KeyAndWait(Form1->RichEdit1, Qt::Key_F3);
    EXPECT_EQ(Selection(), Range(6, 7));
    KeyAndWait(Form1->RichEdit1, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(Selection(), Range(3, 4));
}

// Which match is selected is told before the total: "3/…", then "3/5".
TEST_F(FindBar, TellsTheMatchIndexBeforeTheTotal) {
    // 书 lies at 0, 2, 4, 6 and 8, so there are five matches.
    Open(QStringLiteral("书一书二书三书四书"));
    // An empty selection at 3 puts the caret before 书 at 4, the third of the five matches.
    Form1->RichEdit1->Select(3, 3);
    QTest::keyClick(Form1->RichEdit1, Qt::Key_F, Qt::ControlModifier);
    QStringList shown;
    QObject::connect(Bar(), &lirabo::FindBar::IndexShown, Bar(),
                     [&] { shown << Bar()->Status->text(); });
    QObject::connect(Bar(), &lirabo::FindBar::CountShown, Bar(),
                     [&] { shown << Bar()->Status->text(); });
    QSignalSpy counted(Bar(), &lirabo::FindBar::CountShown);
    TypeAndWait(QStringLiteral("书"));
    EXPECT_EQ(Selection(), Range(4, 5));
    // The total may already have been shown while the typing was awaited, so an earlier emission
    // counts too.
    ASSERT_TRUE(counted.wait(5000) || !counted.isEmpty());
    EXPECT_EQ(shown, QStringList({QStringLiteral("3/…"), QStringLiteral("3/5")}));
}

// Every match on the page is marked, those above and below it are not; the
// marks follow scrolling and edits and go with the bar.
TEST_F(FindBar, MarksEveryMatchOnThePage) {
    // Three hundred lines alternating 书 and 書, far more than one page holds, so only some matches
    // can be on screen.
    QString text;
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("第%1行%2在此\n")
                    .arg(i)
                    .arg(i % 2 ? QStringLiteral("書") : QStringLiteral("书"));
    Open(text);
    lirabo::TRichEdit* view = Form1->RichEdit1;
    // The offsets of every form of 书, and the ones from the top line on that the page holds.
    std::vector<qsizetype> all;
    // Each character here is one UTF-16 unit, so a match at offset i covers the range (i, i + 1).
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'书' || text[i] == u'書')
            all.push_back(i);
    }
    // The marks must be consecutive matches from the first one at or after the reading position,
    // with the match before it above that position, and more than five but fewer than a hundred of
    // them.
    const auto expectPageMarked = [&](const char* when) {
        const auto marks = view->MarkedRanges();
        ASSERT_GT(marks.size(), 5u) << when;
        ASSERT_LT(marks.size(), 100u) << when << ": the page only";
        const auto first = std::find(all.begin(), all.end(), marks.front().first);
        ASSERT_NE(first, all.end()) << when;
        EXPECT_GE(*first, view->ReadingPosition()) << when;
        if (first != all.begin()) {
            EXPECT_LT(*(first - 1), view->ReadingPosition()) << when << ": none above is marked";
        }
        for (std::size_t k = 0; k < marks.size(); ++k) {
            ASSERT_LT(first - all.begin() + static_cast<std::ptrdiff_t>(k),
                      static_cast<std::ptrdiff_t>(all.size()));
            EXPECT_EQ(marks[k], std::make_pair(*(first + static_cast<std::ptrdiff_t>(k)),
                                               *(first + static_cast<std::ptrdiff_t>(k)) + 1))
                << when;
        }
    };
    QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
    TypeAndWait(QStringLiteral("书"));
    expectPageMarked("at the start");

    // Moves the reading position to three characters before the 151st match, well inside the text.
    view->SetReadingPosition(static_cast<qint32>(all[150] - 3));
    expectPageMarked("scrolled");

    // Typed on the page: the new match is marked too.
    const qsizetype typed = all[151] + 1;
    // A 书 inserted just after all[151] becomes a match at that offset; all later matches move on
    // by one, which the insert and the loop mirror in all.
    view->ReplaceText(typed, typed, QStringLiteral("书"));
    all.insert(all.begin() + 152, typed);
    for (auto it = all.begin() + 153; it != all.end(); ++it)
        ++*it;
    expectPageMarked("after an edit");

    QTest::keyClick(Bar()->Field, Qt::Key_Escape);
    EXPECT_TRUE(view->MarkedRanges().empty()) << "the marks go with the bar";
}

TEST_F(FindBar, NotFoundLeavesTheSelectionAndSaysSo) {
    // 甲书乙書丙: 乙 is at 2, 书 at 1 and 書 at 3.
    Open(QStringLiteral("甲书乙書丙"));
    QTest::keyClick(Form1->RichEdit1, Qt::Key_F, Qt::ControlModifier);
    TypeAndWait(QStringLiteral("乙"));
    EXPECT_EQ(Selection(), Range(2, 3));
    // The search text no longer occurs, so the status says not found and the selection stays at 2.
    TypeAndWait(QStringLiteral("丁"));
    EXPECT_EQ(Bar()->Status->text(), QStringLiteral("找不到"));
    EXPECT_EQ(Selection(), Range(2, 3));
    // Telling the scripts apart: 书 no longer finds 書.
    Bar()->Field->clear();
    // Searched from the selection at 2 with scripts not told apart, the next match is 書 at 3.
    TypeAndWait(QStringLiteral("书"));
    EXPECT_EQ(Selection(), Range(3, 4)) << "書 after the caret";
    QSignalSpy answered(Bar(), &lirabo::FindBar::Answered);
    // Checking the box reruns the search; 書 no longer matches, so it wraps to the only 书, at 1.
    QTest::mouseClick(Bar()->MatchScript, Qt::LeftButton);
    ASSERT_TRUE(answered.wait(5000));
    EXPECT_EQ(Selection(), Range(1, 2)) << "the only 书, from the start";
}

// The field starts with a short selection on one line, else the last search.
TEST_F(FindBar, FieldStartsWithTheSelectionOrTheLastSearch) {
    // 第一段文字\n第二段: 一段 is at 1 to 3, and 3 to 8 runs across the newline at 5.
    Open(QStringLiteral("第一段文字\n第二段"));
    QTest::keyClick(Form1->RichEdit1, Qt::Key_F, Qt::ControlModifier);
    // Sets the last search to 二段 so that the cases falling back to it differ from an empty field.
    TypeAndWait(QStringLiteral("二段"));
    QTest::keyClick(Bar()->Field, Qt::Key_Escape);

    const struct {
        qsizetype anchor, caret;
        const char16_t* field;
    } cases[] = {
        {1, 3, u"一段"},
        {3, 8, u"二段"}, // across a paragraph: the last search
        {2, 2, u"二段"}, // nothing selected
    };
    for (const auto& c : cases) {
        Form1->RichEdit1->Select(c.anchor, c.caret);
        QTest::keyClick(Form1->RichEdit1, Qt::Key_F, Qt::ControlModifier);
        EXPECT_EQ(Bar()->Field->text(), QString::fromUtf16(c.field));
        // The whole field starts selected, so typing replaces what it started with.
        EXPECT_EQ(Bar()->Field->selectedText(), Bar()->Field->text());
        QTest::keyClick(Bar()->Field, Qt::Key_Escape);
    }
}

TEST_F(FindBar, NavigationMenuFollowsTheOperationsMenu) {
    Start();
    const QList<QAction*> menus = Form1->MainMenu1->actions();
    // Exactly two menus, 操作 then 导航, so navigation comes right after the operations menu.
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0]->text(), QStringLiteral("操作"));
    EXPECT_EQ(menus[1]->text(), QStringLiteral("导航"));
    QStringList ops;
    for (QAction* a : Form1->N1->actions())
        ops << a->text();
    EXPECT_EQ(ops, QStringList({QStringLiteral("最近浏览"), QStringLiteral("夜间模式"),
                                QStringLiteral("日间模式"), QStringLiteral("清空历史"),
                                QStringLiteral("打开…")}));
    const QList<QAction*> items = Form1->N6->actions();
    ASSERT_EQ(items.size(), 8); // the find items, a separator, the chapter items
    EXPECT_EQ(items[0]->text(), QStringLiteral("查找…"));
    EXPECT_EQ(items[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    EXPECT_EQ(items[1]->text(), QStringLiteral("查找下一个"));
    EXPECT_EQ(items[1]->shortcut(), QKeySequence(Qt::Key_F3));
    EXPECT_EQ(items[2]->text(), QStringLiteral("查找上一个"));
    EXPECT_EQ(items[2]->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F3));
    EXPECT_TRUE(items[3]->isSeparator());
    const std::pair<const char16_t*, QKeySequence> chapters[] = {
        {u"目录", QKeySequence(Qt::CTRL | Qt::Key_T)},
        {u"下一章", QKeySequence(Qt::CTRL | Qt::Key_PageDown)},
        {u"上一章", QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
        {u"跳转…", QKeySequence(Qt::CTRL | Qt::Key_G)}};
    // Items 4 to 7, after the separator, are the chapter commands in this order with these
    // shortcuts.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(items[4 + i]->text(), QString::fromUtf16(chapters[i].first));
        EXPECT_EQ(items[4 + i]->shortcut(), chapters[i].second);
    }
}

} // namespace
