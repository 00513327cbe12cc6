// Reaching the menu and the recent-files dialog from the keyboard, and the
// dialog's captions for long paths.
#include "platform/IconCaption.h"
#include "platform/SystemColors.h"
#include "tests/app/ReaderFixture.h"

#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWindow>
#include <functional>

using lirabo::test::ReaderFixture;

namespace {

class KeyboardAccess : public ReaderFixture {
protected:
    void StartActive() {
        Start();
        Form1->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
        Form1->RichEdit1->setFocus();
    }
    QListWidget* List() const { return Form2->ListView1; }
};

TEST_F(KeyboardAccess, F10OpensTheMenuAndArrowsAndEnterChooseInIt) {
    StartActive();
    QTest::keyClick(Form1->RichEdit1, Qt::Key_F10);
    ASSERT_TRUE(Form1->N1->isVisible()) << "F10 opens 操作";
    QTest::keyClick(Form1->N1, Qt::Key_Down);
    QTest::keyClick(Form1->N1, Qt::Key_Down);
    EXPECT_EQ(Form1->N1->activeAction(), Form1->N3);
    QTest::keyClick(Form1->N1, Qt::Key_Return);
    EXPECT_FALSE(Form1->N1->isVisible());
    EXPECT_EQ(Form1->RichEdit1->Color(), lirabo::clBlack()) << "night mode chosen";

    // Alt alone highlights the menu bar; Down then opens the menu, Escape leaves it.
    QTest::keyClick(Form1->RichEdit1, Qt::Key_Alt);
    EXPECT_EQ(Form1->MainMenu1->activeAction(), Form1->N1->menuAction());
    QTest::keyClick(Form1->MainMenu1, Qt::Key_Down);
    ASSERT_TRUE(Form1->N1->isVisible());
    QTest::keyClick(Form1->N1, Qt::Key_Return); // the first item: the dialog
    EXPECT_TRUE(Form2->isVisible());
}

// Whatever took the keys (a menu clicked open and left with Escape, the menu
// reached by F10, the bar highlighted by Alt), once the menu has closed and
// after a drop the keys read the document: Page Down pages, Down opens no menu.
TEST_F(KeyboardAccess, AfterAMenuAndADropTheKeysReadTheDocument) {
    const QString novel = WriteNovel("novel.txt");
    StartActive();
    QWindow* window = Form1->windowHandle();
    const struct {
        const char* name;
        std::function<void()> takeKeys;
        bool menuCloses;
    } cases[] = {
        {"F10, then Escape",
         [&] {
             QTest::keyClick(Form1->focusWidget(), Qt::Key_F10);
             ASSERT_TRUE(Form1->N1->isVisible());
             QTest::keyClick(Form1->N1, Qt::Key_Escape);
         },
         true},
        {"操作 clicked, then Escape",
         [&] {
             const QRect title = Form1->MainMenu1->actionGeometry(Form1->N1->menuAction());
             QTest::mouseClick(Form1->MainMenu1, Qt::LeftButton, {}, title.center());
             ASSERT_TRUE(Form1->N1->isVisible());
             QTest::keyClick(Form1->N1, Qt::Key_Escape);
             QTest::mouseMove(Form1->RichEdit1->viewport()); // on to drop a file
         },
         true},
        {"Alt alone", [&] { QTest::keyClick(window, Qt::Key_Alt); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Form1->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
        c.takeKeys();
        QCoreApplication::processEvents();
        EXPECT_FALSE(Form1->N1->isVisible());
        if (c.menuCloses) {
            EXPECT_EQ(Form1->focusWidget(), Form1->RichEdit1) << "once the menu closed";
        }
        Drop({novel});
        ASSERT_EQ(Caption(), novel);
        Form1->RichEdit1->SetReadingPosition(0);
        QTest::keyClick(window, Qt::Key_PageDown);
        EXPECT_GT(Form1->RichEdit1->ReadingPosition(), 0) << "Page Down pages";
        QTest::keyClick(window, Qt::Key_Down);
        EXPECT_FALSE(Form1->N1->isVisible()) << "Down opens no menu";
        EXPECT_EQ(Form1->focusWidget(), Form1->RichEdit1);
        EXPECT_EQ(Form1->MainMenu1->activeAction(), nullptr) << "nothing highlighted in the bar";
    }
}

TEST_F(KeyboardAccess, EnterInTheDialogOpensTheSelectedEntryAsADoubleClick) {
    const QString novel = WriteNovel("novel.txt");
    const QString b = dir.Write("b.txt", "b\n");
    Start();
    Drop({novel});
    Drop({b});
    Form1->N2->trigger();
    Form1->RichEdit1->SetReadingPosition(0);
    Drop({novel}); // back to the novel, now at its start
    Form1->RichEdit1->SetReadingPosition(40000);
    const qint32 place = Form1->RichEdit1->ReadingPosition();

    List()->setCurrentRow(1);
    QTest::keyClick(List(), Qt::Key_Return);
    EXPECT_EQ(Caption(), b);
    EXPECT_EQ(History.CurrentIndex, 1);
    EXPECT_TRUE(Form2->isVisible()) << "the dialog stays open";
    List()->setCurrentRow(0);
    QTest::keyClick(List(), Qt::Key_Enter);
    EXPECT_EQ(Caption(), novel);
    EXPECT_EQ(Form1->RichEdit1->ReadingPosition(), place) << "the place was kept on leaving";

    List()->clearSelection();
    QTest::keyClick(List(), Qt::Key_Return); // nothing selected: nothing happens
    EXPECT_EQ(Caption(), novel);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(KeyboardAccess, LongPathsReadInAGridOfThreeLineCaptions) {
    const QString folder =
        QStringLiteral("/home/读者/我的 文档;备份/2024年/小说合集/武侠 与 仙侠/");
    const struct {
        const char* name;
        QString path;
        bool whole;
    } cases[] = {
        {"short", QStringLiteral("/home/reader/a.txt"), true},
        {"blank, ';' and CJK", folder + QStringLiteral("第一部 射雕;英雄传.txt"), false},
        {"deep", folder.repeated(4) + QStringLiteral("天龙八部.txt"), false},
        {"a long name of words",
         QStringLiteral("/home/reader/Books/Fantasy/A Very Long File Name 2 Of The Saga.txt"),
         false},
        {"a name longer than three lines", folder + QString(60, u'长') + QStringLiteral(".txt"),
         false},
    };
    Start();
    const QFontMetricsF metrics(Form2->ListView1->font());
    const qreal width = Form2->ListView1->gridSize().width() - 4;
    auto isLatin = [](QChar ch) { return ch.isLetterOrNumber() && ch.unicode() < 0x80; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList lines = lirabo::PathCaptionLines(c.path, metrics, width);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_LE(lines.size(), 3);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            EXPECT_LE(metrics.horizontalAdvance(lines[i]), width) << lines[i].toStdString();
            if (i > 0) {
                EXPECT_FALSE(isLatin(lines[i - 1].back()) && isLatin(lines[i].front()))
                    << "a word cut between lines: " << lines.join('|').toStdString();
            }
        }
        const QString shown = lines.join(QString());
        EXPECT_EQ(shown == c.path, c.whole) << shown.toStdString();
        const QString name = c.path.mid(c.path.lastIndexOf(u'/') + 1);
        EXPECT_LE(shown.count(u'…'), 1);
        if (lirabo::WrapCaption(name, metrics, width).size() <= 3) {
            EXPECT_TRUE(shown.endsWith(name)) << "the file name is whole: " << shown.toStdString();
        } else {
            // Too long for the caption alone: whole words of its end stay, the extension too.
            const QString tail = shown.mid(shown.lastIndexOf(u'…') + 1);
            EXPECT_TRUE(name.endsWith(tail) && tail.endsWith(".txt")) << shown.toStdString();
            EXPECT_FALSE(isLatin(name[name.size() - tail.size() - 1]) && isLatin(tail.front()))
                << "a word cut: " << shown.toStdString();
        }
    }

    // In the dialog: side by side in a grid, the whole path as a tooltip.
    const std::string deep = "/home/reader/My Documents;old/" + std::string(200, 'd') + "/b.txt";
    History.HistoryFiles =
        lirabo::StringList({"/home/reader/a.txt", deep, "/home/reader/c.txt", ""});
    Form1->N2->trigger();
    ASSERT_EQ(List()->count(), 3);
    List()->doItemsLayout();
    EXPECT_EQ(List()->visualItemRect(List()->item(0)).top(),
              List()->visualItemRect(List()->item(2)).top());
    EXPECT_LE(List()->visualItemRect(List()->item(1)).height(), 100);
    EXPECT_EQ(List()->item(1)->toolTip(), QString::fromStdString(deep));

    // Selected, a path shows whole below its icon as far as the list has room,
    // and a deeper one is elided there so that its file name still shows.
    QRect box;
    List()->setCurrentRow(0);
    EXPECT_EQ(Form2->SelectedCaption(&box).join(QString()), "/home/reader/a.txt");
    List()->setCurrentRow(1);
    const QStringList selected = Form2->SelectedCaption(&box);
    ASSERT_FALSE(selected.isEmpty());
    EXPECT_TRUE(selected.join(QString()).endsWith("/b.txt")) << selected.join('|').toStdString();
    EXPECT_LE(box.bottom(), List()->viewport()->height()) << "within the list";
    EXPECT_GT(selected.size(), 3) << "more lines than an unselected caption";
}

} // namespace
