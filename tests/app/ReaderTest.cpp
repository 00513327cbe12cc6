/*
 * Drives the whole reader through the fixture, end to end, one scenario per test. Each test writes
 * documents into the temporary folder, calls Start, then drops files, triggers menu actions or the
 * recent-files dialog, and finally calls Close, Stop or Restart. It then checks the window
 * caption, the shown text, the in-memory History and the bytes of the settings file. Error boxes
 * are not shown on screen: their texts, captions and chosen buttons collect in the fixture's
 * errors, captions and choices lists, and queued retries answers decide whether a failed save is
 * tried again.
 */
#include "platform/SystemColors.h"
#include "tests/app/ReaderFixture.h"

#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using lirabo::test::ReaderFixture;
using lirabo::test::ScopedEnv;

namespace {

// An empty subclass, so these tests report under the suite name Reader.
class Reader : public ReaderFixture {};

TEST_F(Reader, FirstRunShowsAnEmptyWindowAndClosingMakesTheSettingsFile) {
    Start();
    EXPECT_EQ(Caption(), "Lirabo");
    EXPECT_TRUE(Shown().isEmpty());
    EXPECT_EQ(History.CurrentIndex, 0);
    EXPECT_EQ(Settings(), "(no file)") << "nothing is written at start-up";
    ASSERT_TRUE(Close());
    // Closing writes empty file and position lists ending in ";"-free blanks, and lastindex 0 even
    // though nothing was ever opened.
    EXPECT_EQ(Settings(), "[group0]\nrecentfiles=\nrecentfilesp=\nlastindex=0\n");
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(Reader, WindowLayout) {
    Start();
    // The central area is fixed at 1008 by 672, and the text view sits inside it from x 8 with
    // width 990, leaving a small margin on each side.
    EXPECT_EQ(Form1->centralWidget()->size(), QSize(1008, 672));
    EXPECT_EQ(Form1->minimumSize(), Form1->maximumSize()) << "fixed size";
    EXPECT_FALSE(Form1->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(Form1->RichEdit1->geometry(), QRect(8, 0, 990, 670));
    EXPECT_EQ(Form1->RichEdit1->font().pointSize(), 18);
    EXPECT_EQ(Form1->RichEdit1->font().family(), QStringLiteral("微软雅黑"));
    EXPECT_EQ(Form1->RichEdit1->Color(), lirabo::clInfoBk());
    EXPECT_EQ(Form1->RichEdit1->FontColor(), lirabo::clWindowText());
    EXPECT_NE(Form1->findChild<QWidget*>(QStringLiteral("RichEdit1")), nullptr);

    QMenu* n1 = Form1->findChild<QMenu*>(QStringLiteral("N1"));
    ASSERT_NE(n1, nullptr);
    EXPECT_EQ(n1->title(), QStringLiteral("操作"));
    QStringList items;
    for (QAction* a : n1->actions())
        items << a->objectName() + "=" + a->text();
    // The order of the actions in the menu is checked as well as their names and texts.
    EXPECT_EQ(items, (QStringList{"N2=最近浏览", "N3=夜间模式", "N4=日间模式", "N5=清空历史",
                                  "N10=打开…"}));
    EXPECT_EQ(Form1->N10->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
}

TEST_F(Reader, DroppingANewDocumentRemembersAndShowsIt) {
    const QString a = dir.Write("a.txt", "第一章\n天色渐渐暗了下来。\n");
    Start();
    Drop({a});
    EXPECT_EQ(Caption(), a);
    EXPECT_EQ(Shown(), QStringLiteral("第一章\n天色渐渐暗了下来。\n"));
    EXPECT_EQ(History.CurrentIndex, 0);
    // HistoryText takes the files list, the positions list and the last index, in that order; a
    // single new document gets position 0 and index 0.
    EXPECT_EQ(Settings(), HistoryText(a.toUtf8() + ";", "0;", 0));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(Reader, RestartReopensTheLastDocumentAtItsPlace) {
    const QString a = dir.Write("a.txt", "short\n");
    const QString novel = WriteNovel("novel.txt");
    Start();
    Drop({a});
    Drop({novel});
    Form1->RichEdit1->SetReadingPosition(90000);
    const qint32 place = Form1->RichEdit1->ReadingPosition();
    ASSERT_GT(place, 80000);
    // A grab of the view before the restart lets the test compare what is shown after it, not only
    // the stored number.
    const QImage before = Form1->RichEdit1->grab().toImage();

    Restart();
    EXPECT_EQ(Caption(), novel);
    EXPECT_EQ(History.CurrentIndex, 1);
    EXPECT_EQ(Form1->RichEdit1->ReadingPosition(), place);
    EXPECT_EQ(Form1->RichEdit1->grab().toImage(), before) << "the same page, pixel for pixel";
    // Both documents stay in drop order: the short one at index 0 with position 0, and the novel
    // at index 1 with its place.
    EXPECT_EQ(Settings(), HistoryText((a + ";" + novel + ";").toUtf8(),
                                      "0;" + QByteArray::number(place) + ";", 1));
}

TEST_F(Reader, DroppingAKnownDocumentReopensItAndAddsNothing) {
    const QString novel = WriteNovel("novel.txt");
    const QString b = dir.Write("b.txt", "b\n");
    Start();
    Drop({novel});
    Form1->RichEdit1->SetReadingPosition(50000);
    const qint32 place = Form1->RichEdit1->ReadingPosition();
    Drop({b}); // stores the novel's place first
    Drop({novel});
    EXPECT_EQ(Caption(), novel);
    EXPECT_EQ(History.CurrentIndex, 0);
    EXPECT_EQ(Form1->RichEdit1->ReadingPosition(), place);
    // The known novel is matched at index 0, so the list still holds two entries and is neither
    // duplicated nor reordered.
    EXPECT_EQ(History.HistoryFilesText, (novel + ";" + b + ";").toStdString());
}

TEST_F(Reader, OnlyTheFirstOfSeveralDroppedFilesIsTaken) {
    const QString a = dir.Write("a.txt", "a\n");
    const QString b = dir.Write("b.txt", "b\n");
    Start();
    Drop({a, b});
    // Only the first path of the drop is added, so the list holds one entry.
    EXPECT_EQ(History.HistoryFilesText, (a + ";").toStdString());
    EXPECT_EQ(Caption(), a);
}

TEST_F(Reader, OnlyTheViewTakesDropsAndOnlyLocalFiles) {
    const QString a = dir.Write("a.txt", "a\n");
    Start();
    Drop({a}, Form1->centralWidget());
    // Neither a drop on the central widget outside the view nor an https URI changes anything, so
    // the history stays empty.
    DropUris("https://example.com/a.txt\r\n");
    EXPECT_EQ(History.HistoryFilesText, "");
    EXPECT_EQ(Caption(), "Lirabo");
}

TEST_F(Reader, APathMatchesOnlyItsOwnEntry) {
    const QString doc = dir.Write("a.txt", "the document\n");
    const QString copy = dir.Write("a.txt.bak", "the copy\n");
    // The name "a.txt" is a prefix of "a.txt.bak", which sits at index 0; matching by prefix would
    // wrongly pick the copy.
    WriteSettings(HistoryText((copy + ";" + doc + ";").toUtf8(), "0;0;", 0));
    Start();
    Drop({doc});
    EXPECT_EQ(History.CurrentIndex, 1);
    EXPECT_EQ(Shown(), "the document\n");

    Drop({dir.Path()}); // a folder holding both is not either of them
    // Count includes the empty entry after the last ";". With copy, doc and the folder that makes
    // 4, and the folder is appended at index 2 even though opening it fails.
    EXPECT_EQ(History.HistoryFiles.Count(), 4);
    EXPECT_EQ(History.HistoryFiles.Get(2), dir.Path().toStdString());
    ASSERT_FALSE(errors.isEmpty());
    EXPECT_EQ(errors.last(), OpenError(dir.Path(), EISDIR));
}

TEST_F(Reader, PathsWithBlanksComeBackWhole) {
    // The name holds a blank and a ";", the separator of the stored list, yet it must come back as
    // one entry after Restart.
    const QString spaced = dir.Write("my novel; vol 1.txt", "spaced\n");
    const QString plain = dir.Write("plain.txt", "plain\n");
    Start();
    Drop({spaced});
    Drop({plain});
    Restart();
    // The count of 3 is the two documents plus the trailing empty entry.
    EXPECT_EQ(History.HistoryFiles.Count(), 3);
    EXPECT_EQ(History.HistoryFiles.Get(0), spaced.toStdString());
    EXPECT_EQ(History.HistoryPositions.Count(), 3);
    Drop({spaced});
    EXPECT_EQ(History.CurrentIndex, 0);
    EXPECT_EQ(Shown(), "spaced\n");
}

TEST_F(Reader, AMissingDocumentAtStartKeepsItsStoredPlace) {
    const QString gone = dir.File("gone.txt");
    // A stored place of 4321 for a file that does not exist; the close at the end must write it
    // back unchanged.
    WriteSettings(HistoryText(gone.toUtf8() + ";", "4321;", 0));
    Start();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], OpenError(gone, ENOENT));
    // captions holds the title of each error box; the first one comes before any document is
    // named.
    EXPECT_EQ(captions[0], QStringLiteral("reader_tests")); // the executable's name
    EXPECT_EQ(Caption(), gone);
    EXPECT_TRUE(Shown().isEmpty());
    EXPECT_TRUE(Form1->isVisible());
    ASSERT_TRUE(Close());
    EXPECT_EQ(Settings(), HistoryText(gone.toUtf8() + ";", "4321;", 0));
}

TEST_F(Reader, BadStoredValuesAreReportedAndNothingIsLost) {
    const QString a = dir.Write("a.txt", "a\n");
    struct Case {
        QByteArray settings;
        QString error; // empty: nothing shown
        QString caption;
    };
    const std::vector<Case> cases = {
        {HistoryText(a.toUtf8() + ";", "abc;", 0), "'abc' is not a valid integer value.", a},
        {HistoryText(a.toUtf8() + ";", "0;", 1), "", "Lirabo"},  // the trailing empty entry
        {HistoryText(a.toUtf8() + ";", "0;", 99), "", "Lirabo"}, // beyond the history
        {HistoryText(a.toUtf8() + ";", "0;", -5), "", "Lirabo"},
        {"[group0]\nrecentfiles=" + a.toUtf8() + ";\nlastindex=zz\n", "", a}, // "zz" reads as 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings.toStdString());
        // Each case starts with an empty errors list, so the joined text compares against that
        // case alone.
        errors.clear();
        WriteSettings(c.settings);
        Start();
        EXPECT_EQ(errors.join('|'), c.error);
        EXPECT_EQ(Caption(), c.caption);
        ASSERT_TRUE(Close());
        lirabo::ReadingHistory reread;
        // The file is read back after Close through the same loader, to confirm that no bad value
        // made the close drop the history.
        lirabo::LoadHistory(lirabo::SettingsFile("tini.ini", SettingsPath().toStdString()), reread);
        EXPECT_EQ(reread.HistoryFilesText, a.toStdString() + ";") << "the history is kept";
    }
}

TEST_F(Reader, UnloadableDocumentsFailClearly) {
    const QString fifo = dir.File("pipe");
    // A named pipe exists on disk but is not a regular file; the drop must report that rather than
    // try to read from it.
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    Start();
    Drop({fifo});
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], "Cannot open file \"" + fifo + "\". Not a regular file.");

    // A newline in the name cannot be written into a one-line settings entry, so the drop is
    // refused before anything is appended.
    const QString broken = dir.Write("line\nbreak.txt", "x\n");
    Drop({broken});
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[1].contains("line break")) << errors[1].toStdString();
    // The 2 entries are the pipe, which was appended although it failed, and the trailing empty
    // entry.
    EXPECT_EQ(History.HistoryFiles.Count(), 2) << "nothing appended for the broken name";
}

// A "%00" in a dropped URI: the part before it names a real file, which must
// not be opened under a name the history cannot keep. Refused as a line break is.
TEST_F(Reader, ADroppedNameHoldingANulIsRefused) {
    const QString shown = dir.Write("shown.txt", "shown\n");
    const QString a = dir.Write("a.txt", "a\n");
    Start();
    Drop({shown});
    // The stored bytes are captured so the test can show that the refused drops write nothing.
    const QByteArray stored = Settings();
    const QByteArray uri = QUrl::fromLocalFile(a).toEncoded();
    for (const QByteArray& bad : {uri + "%00.rtf", uri + "%00"}) {
        SCOPED_TRACE(bad.toStdString());
        errors.clear();
        DropUris(bad + "\r\n");
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors[0],
                  "Cannot open file \"" + a + "%00" + QString::fromUtf8(bad.mid(uri.size() + 3)) +
                      "\". The dropped name holds a NUL byte, which no file name can hold.");
        EXPECT_EQ(Caption(), shown);
        EXPECT_EQ(Shown(), "shown\n");
        // The 2 entries are shown.txt and the trailing empty entry.
        EXPECT_EQ(History.HistoryFiles.Count(), 2) << "nothing appended";
        EXPECT_EQ(Settings(), stored) << "nothing stored";
    }
}

// A settings folder that cannot be written (read-only, full, or a file in its
// place) never holds the reader: every failed save offers to retry, documents
// still open, and the window still closes.
class ReaderUnwritable : public ReaderFixture {
protected:
    // breakFolder makes the settings folder unwritable after Start, and mendFolder undoes it; both
    // are run only from inside this scenario.
    void NeverHoldsTheReader(const std::function<void()>& breakFolder,
                             const std::function<void()>& mendFolder) {
        const QString a = dir.Write("a.txt", "a\n");
        const QString b = dir.Write("b.txt", "bb\n");
        const QString unable = QStringLiteral("Unable to write to tini.ini.\n");
        const QString opens =
            unable + "The document opens all the same, but its place will not be kept.";
        Start();
        breakFolder();
        Drop({a});
        EXPECT_EQ(Caption(), a);
        EXPECT_EQ(Shown(), "a\n");
        Drop({b});
        EXPECT_EQ(Shown(), "bb\n");
        // Each of the three switches (drop a, drop b, then a from the dialog) tries a save, fails
        // and shows one box.
        Form1->N2->trigger();
        ASSERT_EQ(Form2->ListView1->count(), 2) << "both kept in the window";
        Form2->ListView1->setCurrentRow(0);
        Form2->ListView1DblClick();
        Settle();
        EXPECT_EQ(Shown(), "a\n");
        EXPECT_EQ(errors, QStringList(3, opens)) << "one box for each switch";
        EXPECT_EQ(choices, QStringList(3, QStringLiteral("仍然打开")));
        EXPECT_EQ(captions, QStringList(3, QStringLiteral("reader_tests")));

        errors.clear();
        choices.clear();
        // One queued answer: the first failed save on Close retries and fails again, and a second
        // box follows. That is why two boxes are expected.
        retries.push_back([] { return true; }); // retried: it fails again, and is asked again
        EXPECT_TRUE(Close());
        EXPECT_EQ(errors,
                  QStringList(2, unable + "Closing all the same loses the place reached since "
                                          "it was last stored."));
        EXPECT_EQ(choices, QStringList(2, QStringLiteral("仍然关闭")));
        // No save ever succeeded, so no settings file exists at all.
        EXPECT_EQ(Settings(), "(no file)");

        // Retried once the folder is mended, the save goes through.
        Start();
        breakFolder();
        errors.clear();
        // This retry mends the folder before answering, so the retried save succeeds and no second
        // box appears.
        retries.push_back([&] {
            mendFolder();
            return true;
        });
        Drop({a});
        EXPECT_EQ(errors, QStringList{opens});
        EXPECT_EQ(Settings(), HistoryText(a.toUtf8() + ";", "0;", 0));
        ASSERT_TRUE(Close());
        // The Close adds no new box, because the folder is writable again.
        EXPECT_EQ(errors.size(), 1);
    }
};

TEST_F(ReaderUnwritable, AFileWhereTheSettingsFolderGoes) {
    QDir().mkpath(dir.File("config"));
    NeverHoldsTheReader([&] { dir.Write("config/lirabo", "not a folder"); },
                        [&] { QFile::remove(dir.File("config/lirabo")); });
}

TEST_F(ReaderUnwritable, AReadOnlySettingsFolder) {
    // Permission bits do not stop root from writing, so this case cannot fail a save when run as
    // root.
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into a read-only folder; the file case covers root";
    const QString folder = dir.File("config/lirabo");
    QDir().mkpath(folder);
    NeverHoldsTheReader([&] { chmod(QFile::encodeName(folder).constData(), 0500); },
                        [&] { chmod(QFile::encodeName(folder).constData(), 0700); });
    // The folder gets its write permission back even if the scenario stopped early, so the
    // temporary folder can be removed.
    chmod(QFile::encodeName(folder).constData(), 0700);
}

// Clearing a history that cannot be stored clears it in the window and says so.
TEST_F(ReaderUnwritable, ClearingSaysTheFileKeepsTheHistory) {
    const QString a = dir.Write("a.txt", "a\n");
    Start();
    Drop({a});
    // The first save has already succeeded; replacing the folder with a file makes the clear's
    // save fail.
    QDir(dir.File("config/lirabo")).removeRecursively();
    dir.Write("config/lirabo", "not a folder");
    Form1->N5->trigger();
    Settle();
    // The history is still emptied in memory, even though the save failed.
    EXPECT_EQ(History.HistoryFilesText, "");
    EXPECT_EQ(errors, QStringList{"Unable to write to tini.ini.\nThe history is cleared in this "
                                  "window; the settings file keeps it until a save works."});
    EXPECT_EQ(choices, QStringList{QStringLiteral("确定")});
}

TEST_F(Reader, NightAndDayColours) {
    Start();
    Form1->N3->trigger();
    EXPECT_EQ(Form1->RichEdit1->Color(), QColor(Qt::black));
    EXPECT_EQ(Form1->RichEdit1->FontColor(), QColor(0xF0, 0xF0, 0xF0));
    // Choosing night again while in night mode changes nothing.
    Form1->N3->trigger();
    EXPECT_EQ(Form1->RichEdit1->Color(), QColor(Qt::black));
    Form1->N4->trigger();
    EXPECT_EQ(Form1->RichEdit1->Color(), lirabo::clInfoBk());
    // Day mode uses black text, not the system window-text colour that the start-up view used.
    EXPECT_EQ(Form1->RichEdit1->FontColor(), QColor(Qt::black));
    EXPECT_EQ(Form1->RichEdit1->font().pointSize(), 18) << "the font stays";
}

// Under a dark theme the view is legible at start, by day, and after the
// desktop switches its theme while the window is open.
TEST_F(Reader, ColoursFollowADarkTheme) {
    // The destructor puts the light palette back even when an assertion ends the test early, so
    // later tests are not affected.
    struct RestorePalette {
        QPalette light = QApplication::palette();
        ~RestorePalette() { QApplication::setPalette(light); }
    } restore;
    const QPalette& light = restore.light;
    QPalette dark = light;
    dark.setColor(QPalette::WindowText, Qt::white);
    // In this dark palette the tool-tip colours are the ones the view must take at start:
    // background 3F3F36 with white text.
    dark.setColor(QPalette::ToolTipBase, QColor(0x3F, 0x3F, 0x36));
    dark.setColor(QPalette::ToolTipText, Qt::white);
    QPalette adwaitaDark = light;
    adwaitaDark.setColor(QPalette::WindowText, QColor(0xF0, 0xF0, 0xF0));
    adwaitaDark.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xDC));
    adwaitaDark.setColor(QPalette::ToolTipText, Qt::black);
    QApplication::setPalette(dark);
    Start();
    EXPECT_EQ(Form1->RichEdit1->Color(), QColor(0x3F, 0x3F, 0x36));
    EXPECT_EQ(Form1->RichEdit1->FontColor(), QColor(Qt::white));
    Form1->N4->trigger();
    // The day background is this fixed value whatever the palette's tool-tip base is.
    EXPECT_EQ(Form1->RichEdit1->Color(), QColor(0xFF, 0xFF, 0xE1))
        << "day: the classic pale yellow";
    EXPECT_EQ(Form1->RichEdit1->FontColor(), QColor(Qt::black));
    Form1->N3->trigger();
    EXPECT_EQ(Form1->RichEdit1->Color(), QColor(Qt::black));
    // Stop ends the first reader so the second start can apply a palette change while the window
    // is open.
    Stop();

    Start();
    QApplication::setPalette(adwaitaDark);
    // Processing events delivers the palette change to the open window before the colours are
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(Form1->RichEdit1->Color(), QColor(0xFF, 0xFF, 0xDC));
    // The view takes the palette's tool-tip colours, FFFFDC with black text, not WindowText's
    // F0F0F0 on the pale base.
    EXPECT_EQ(Form1->RichEdit1->FontColor(), QColor(Qt::black)) << "not the window's light text";
}

// What a screen reader calls the view and the recent-files list, and the
// empty view's hint, which goes once a document shows.
TEST_F(Reader, TheViewIsNamedAfterItsDocumentAndTheEmptyViewSaysWhatToDo) {
    const QString a = dir.Write("a.txt", "a\n");
    Start();
    EXPECT_EQ(Form1->RichEdit1->accessibleName(), QStringLiteral("阅读区"));
    EXPECT_TRUE(Form1->RichEdit1->ShowsEmptyHint());
    EXPECT_EQ(Form2->ListView1->accessibleName(), QStringLiteral("最近浏览"));
    Drop({a});
    // Once a document shows, the view's accessible name becomes the document's path.
    EXPECT_EQ(Form1->RichEdit1->accessibleName(), a);
    EXPECT_FALSE(Form1->RichEdit1->ShowsEmptyHint());
    EXPECT_EQ(Shown(), "a\n");
}

// The dialog's font follows the desktop's size, as the menu does; the view keeps 18 points.
TEST_F(Reader, TheDialogFontFollowsTheDesktopsSize) {
    // The destructor restores the application font when the scope ends, so the 14-point font does
    // not leak into other tests.
    struct RestoreFont {
        QFont desktop = QApplication::font();
        ~RestoreFont() { QApplication::setFont(desktop); }
    } restore;
    QFont large = restore.desktop;
    large.setPointSizeF(14);
    QApplication::setFont(large);
    Start();
    EXPECT_EQ(Form2->font().pointSizeF(), 14.0);
    EXPECT_EQ(Form2->ListView1->font().pointSizeF(), 14.0);
    EXPECT_EQ(Form1->MainMenu1->font().pointSizeF(), 14.0);
    EXPECT_EQ(Form1->RichEdit1->font().pointSize(), 18);
}

TEST_F(Reader, ClearingEmptiesTheHistoryAndLeavesTheView) {
    const QString a = dir.Write("a.txt", "a\n");
    Start();
    Drop({a});
    Form1->N5->trigger();
    // Clearing saves at once, with lastindex -1; the caption and the view keep the document.
    EXPECT_EQ(Settings(), "[group0]\nrecentfiles=\nrecentfilesp=\nlastindex=-1\n");
    EXPECT_EQ(Caption(), a);
    EXPECT_EQ(Shown(), "a\n");
    Restart();
    // With lastindex -1 the restart opens nothing.
    EXPECT_EQ(Caption(), "Lirabo");
    EXPECT_EQ(Settings(), "[group0]\nrecentfiles=\nrecentfilesp=\nlastindex=-1\n");

    const QString b = dir.Write("b.txt", "b\n");
    Drop({b});
    // The first document after a clear takes index 0 in an empty list.
    EXPECT_EQ(History.CurrentIndex, 0);
    EXPECT_EQ(History.HistoryFilesText, (b + ";").toStdString());
}

TEST_F(Reader, TypingIsShownAndNeverSaved) {
    const QString a = dir.Write("a.txt", "abc\n");
    Start();
    Drop({a});
    QTest::keyClicks(Form1->RichEdit1, "xyz");
    EXPECT_TRUE(Shown().contains("xyz"));
    ASSERT_TRUE(Close());
    QFile f(a);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The document on disk still holds only its original bytes after the typing and the close.
    EXPECT_EQ(f.readAll(), "abc\n");
}

// Return 46 times at the start, back to the place, close: the next start opens
// at the same place, since nothing typed is stored and nothing typed moves it.
TEST_F(Reader, TypingAboveThePlaceDoesNotMoveIt) {
    const QString novel = WriteNovel("novel.txt");
    Start();
    Drop({novel});
    Form1->RichEdit1->SetReadingPosition(50000);
    const qint32 place = Form1->RichEdit1->ReadingPosition();
    // Ctrl+Home moves the cursor to the very start, above the stored place.
    QTest::keyClick(Form1->RichEdit1, Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < 46; ++i)
        QTest::keyClick(Form1->RichEdit1, Qt::Key_Return);
    // The 46 inserted newlines push the same text 46 characters on. After the restart the place
    // reads as the original number, because the typing is gone and was never stored.
    Form1->RichEdit1->SetReadingPosition(place + 46);
    ASSERT_EQ(Form1->RichEdit1->ReadingPosition(), place + 46);
    Restart();
    EXPECT_EQ(Form1->RichEdit1->ReadingPosition(), place);
    EXPECT_EQ(Settings(), HistoryText(novel.toUtf8() + ";", QByteArray::number(place) + ";", 0));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// A few moments after the view stops moving (here a short interval), the
// place is stored once; while nothing changes, nothing is saved.
TEST_F(Reader, ThePlaceIsStoredSoonAfterTheViewStopsMoving) {
    const QString novel = WriteNovel("novel.txt");
    Start();
    // A 20 ms idle interval keeps the wait short; the interval is set before the drop so the
    // drop's own save uses it too.
    Form1->SetIdleSaveInterval(std::chrono::milliseconds(20));
    Drop({novel});
    QWidget* viewport = Form1->RichEdit1->viewport();
    for (int notch = 0; notch < 12; ++notch) {
        // Each wheel event is one notch of -120, which scrolls down; twelve of them plus a page
        // step move well past the start.
        QWheelEvent wheel(QPointF(200, 200), QPointF(viewport->mapToGlobal(QPoint(200, 200))),
                          QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &wheel);
    }
    Form1->RichEdit1->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    const qint32 place = Form1->RichEdit1->ReadingPosition();
    ASSERT_GT(place, 0);
    const QByteArray stored = HistoryText(novel.toUtf8() + ";", QByteArray::number(place) + ";", 0);
    // Waits up to 10 s for the idle save to write exactly the new place.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Settings() == stored; }, 10000))
        << Settings().toStdString();

    // The inode of the saved file is recorded; a later save that puts a new file in its place
    // would change it.
    struct stat saved {};
    ASSERT_EQ(stat(SettingsPath().toLocal8Bit().constData(), &saved), 0);
    QScrollBar* bar = Form1->RichEdit1->verticalScrollBar();
    // One step down and one step back up move the view but end at the same place, so the idle save
    // has nothing new to store.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    ASSERT_EQ(Form1->RichEdit1->ReadingPosition(), place);
    // The wait is ten times the 20 ms interval, long enough for a needless save to happen.
    QTest::qWait(200);
    struct stat now {};
    ASSERT_EQ(stat(SettingsPath().toLocal8Bit().constData(), &now), 0);
    EXPECT_EQ(now.st_ino, saved.st_ino) << "saved again though the place did not change";
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// A switch of document reaches the file with the idle save, so a process
// lost afterwards (as by kill -9: the window goes without closing) starts
// again on the document switched to.
TEST_F(Reader, ASwitchOfDocumentIsStoredWithoutAClose) {
    // The idle interval comes from the environment here, because each case starts a new reader.
    const ScopedEnv idle("LIRABO_IDLE_SAVE_MS", "20");
    const QString a = dir.Write("a.txt", "a\n");
    const QString b = dir.Write("b.txt", "b\n");
    const struct {
        const char* name;
        std::function<void()> switchTo;
        QString expected;
    } cases[] = {
        {"a new document dropped", [&] { Drop({b}); }, b},
        {"a known document dropped", [&] { Drop({a}); }, a},
        {"another chosen in the dialog",
         [&] {
             Form1->N2->trigger();
             Form2->ListView1->setCurrentRow(1);
             Form2->ListView1DblClick();
         },
         b},
    };
    // The settings are written once, so each case starts on whatever the case before it left. The
    // start is a, then b after the first case, then a after the second; so each expected document
    // differs from the one shown at start.
    WriteSettings(HistoryText(a.toUtf8() + ";", "0;", 0));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        // If the reader already showed the target document, the switch would prove nothing.
        ASSERT_NE(Caption(), c.expected);
        c.switchTo();
        ASSERT_EQ(Caption(), c.expected);
        // The file ends with the index line, so its arrival shows that the switch's save has
        // landed.
        const QByteArray last = "lastindex=" + QByteArray::number(History.CurrentIndex) + "\n";
        EXPECT_TRUE(QTest::qWaitFor([&] { return Settings().endsWith(last); }, 10000))
            << Settings().toStdString();
        Stop(); // no close: nothing more is stored
        Start();
        EXPECT_EQ(Caption(), c.expected);
        Stop();
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(Reader, TerminationStoresThePlaceAndEnds) {
    const QString novel = WriteNovel("novel.txt");
    // The same flow is run for each terminating signal in turn.
    for (const int signo : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signo);
        endedBy = 0;
        // Removing the file makes sure the compared settings come from this signal's handling
        // alone.
        QFile::remove(SettingsPath());
        Start();
        Drop({novel});
        // The place differs for each signal number, for example 30015 for SIGTERM on Linux.
        Form1->RichEdit1->SetReadingPosition(30000 + signo);
        const qint32 place = Form1->RichEdit1->ReadingPosition();
        raise(signo);
        // The wait and the event pass let the reader act on the signal before the file is checked.
        QTest::qWait(50);
        QCoreApplication::processEvents();
        EXPECT_EQ(Settings(),
                  HistoryText(novel.toUtf8() + ";", QByteArray::number(place) + ";", 0));
        // endedBy records which signal ended the reader.
        EXPECT_EQ(endedBy, signo);
    }
}

// A signal ignored when the reader starts (nohup, a background job) stays
// ignored; SIGTERM ends the reader all the same.
TEST_F(Reader, SignalsIgnoredAtStartStayIgnoredButSigtermEnds) {
    for (const int signo : {SIGHUP, SIGINT, SIGTERM}) {
        SCOPED_TRACE(signo);
        endedBy = 0;
        // The signal is set to be ignored before Start, and the earlier action is kept in before
        // so it can be restored.
        struct sigaction ignore {
        }, before{};
        ignore.sa_handler = SIG_IGN;
        sigaction(signo, &ignore, &before);
        Start();
        raise(signo);
        QTest::qWait(50);
        QCoreApplication::processEvents();
        // Of the three signals, only SIGTERM still ends the reader when it was ignored at start.
        EXPECT_EQ(endedBy, signo == SIGTERM ? SIGTERM : 0);
        Stop();
        struct sigaction after {};
        // Putting the earlier action back also returns, in after, the action the reader left in
        // place, which the check below reads.
        sigaction(signo, &before, &after);
        if (signo != SIGTERM) {
            EXPECT_EQ(after.sa_handler, SIG_IGN) << "still ignored after the window went";
        }
    }
}

} // namespace
