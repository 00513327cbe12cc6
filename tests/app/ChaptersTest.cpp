// Chapters from the reader window: the 目录 window, the next and previous
// chapter keys, the 跳转 prompt and the scroll bar's tip, driven by real keys,
// with the place stored after each jump.
#include "tests/app/ReaderFixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>

using lirabo::test::ReaderFixture;

namespace {

// Drives the real reader window through keys. Positions are compared as offsets into `text`, which
// the window reads from book.txt.
class Chapters : public ReaderFixture {
protected:
    // Two volumes of chapters, each chapter a heading and some paragraphs.
    void Open() {
        // Chapters are numbered on across volumes, so chapter c of volume 2 is 第(10+c)章 标题c; for
        // example, 第17章 标题7.
        for (int v = 1; v <= 2; ++v) {
            text += QStringLiteral("第%1卷 卷名%1\n").arg(v);
            for (int c = 1; c <= 10; ++c) {
                text += QStringLiteral("第%1章 标题%2\n").arg((v - 1) * 10 + c).arg(c);
                for (int p = 0; p < 12; ++p)
                    text += QStringLiteral(
                        "　　他走过长长的河岸，看见远处的灯火一盏一盏地亮了起来。\n");
            }
        }
        Start();
        Form1->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
        path = dir.Write(QStringLiteral("book.txt"), text.toUtf8());
        Drop({path});
        Form1->RichEdit1->setFocus();
        ASSERT_NE(Form1->RichEdit1->Document().headings, nullptr);
        caption = Form1->windowTitle();
    }
    // The offset of the line `line` starts with.
    [[nodiscard]] qint32 At(const QString& line) const {
        // The first match is the line wanted: "第1章" does not occur inside "第11章", since 第 must
        // come right before the 1.
        const qsizetype at = text.indexOf(line);
        EXPECT_GE(at, 0) << line.toStdString();
        return static_cast<qint32>(at);
    }
    // Key events carrying the text, as an input method commits hanzi.
    static void Type(QWidget* target, const QString& typed) {
        // Key code 0 with only the text set, one event pair per character.
        for (const QChar ch : typed) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(target, &press);
            QApplication::sendEvent(target, &release);
        }
    }
    [[nodiscard]] qint32 Top() const { return Form1->RichEdit1->ReadingPosition(); }
    // The place stored once the window closes.
    [[nodiscard]] QByteArray Stored() {
        EXPECT_TRUE(Close());
        const QByteArray settings = Settings();
        // The value after "recentfilesp=", 13 characters, up to the next ';'.
        const qsizetype from = settings.indexOf("recentfilesp=") + 13;
        return settings.mid(from, settings.indexOf(';', from) - from);
    }
    [[nodiscard]] QString Selected() const {
        const std::optional<std::size_t> h = Form1->ChapterList1->Selected();
        return h ? (*Form1->RichEdit1->Document().headings)[*h].text : QString();
    }

    QString text;
    QString path;
    QString caption;
};

TEST_F(Chapters, TheListOpensAtTheChapterReadGoesAndFollows) {
    Open();
    // Forty characters into 第3章, so the list must select the chapter being read and not the one at
    // an exact heading.
    Form1->RichEdit1->SetReadingPosition(At(QStringLiteral("第3章")) + 40);
    QTest::keyClick(Form1->RichEdit1, Qt::Key_T, Qt::ControlModifier);
    lirabo::ChapterList* list = Form1->ChapterList1;
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible());
    EXPECT_EQ(list->windowTitle(), QStringLiteral("目录"));
    EXPECT_FALSE(list->isModal());
    QAbstractItemModel* rows = list->Tree->model();
    // Only the two volume headings are top-level rows, with their chapters as children.
    ASSERT_EQ(rows->rowCount(), 2) << "the volumes";
    EXPECT_EQ(rows->index(1, 0).data().toString(), QStringLiteral("第2卷 卷名2"));
    EXPECT_EQ(rows->rowCount(rows->index(0, 0)), 10);
    EXPECT_TRUE(list->Tree->isExpanded(rows->index(1, 0)));
    EXPECT_EQ(Selected(), QStringLiteral("第3章 标题3"));

    // Down twice and Return: 第5章 is the top line.
    QTest::keyClick(list->Tree, Qt::Key_Down);
    QTest::keyClick(list->Tree, Qt::Key_Down);
    QTest::keyClick(list->Tree, Qt::Key_Return);
    EXPECT_EQ(Top(), At(QStringLiteral("第5章")));
    // It follows the reading while open.
    QTest::keyClick(Form1->RichEdit1, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(Selected(), QStringLiteral("第6章 标题6"));

    // The filter narrows the rows as typed; Return in it goes to the row selected.
    Type(list->Filter, QStringLiteral("标题7"));
    rows = list->Tree->model();
    ASSERT_EQ(rows->rowCount(), 2);
    EXPECT_EQ(rows->rowCount(rows->index(0, 0)), 1);
    // The filter leaves one chapter under each volume; the one under volume 2 is 第17章.
    list->Tree->setCurrentIndex(rows->index(0, 0, rows->index(1, 0)));
    QTest::keyClick(list->Filter, Qt::Key_Return);
    EXPECT_EQ(Top(), At(QStringLiteral("第17章")));
    // A jump leaves the window title as it was before any jump.
    EXPECT_EQ(Form1->windowTitle(), caption);
    EXPECT_EQ(Stored(), QByteArray::number(At(QStringLiteral("第17章"))));
}

TEST_F(Chapters, NextAndPreviousChapterKeys) {
    Open();
    const auto key = [](Qt::Key k) { QTest::keyClick(Form1->RichEdit1, k, Qt::ControlModifier); };
    // Offset 0 is the first volume's heading, so there is nothing before it to go to.
    key(Qt::Key_PageUp);
    EXPECT_EQ(Top(), 0) << "before nothing: the first heading is the top line already";
    key(Qt::Key_PageDown);
    EXPECT_EQ(Top(), At(QStringLiteral("第1章")));
    key(Qt::Key_PageDown);
    EXPECT_EQ(Top(), At(QStringLiteral("第2章")));
    Form1->RichEdit1->SetReadingPosition(At(QStringLiteral("第2章")) + 100);
    key(Qt::Key_PageUp);
    EXPECT_EQ(Top(), At(QStringLiteral("第2章"))) << "the start of the chapter read";
    key(Qt::Key_PageUp);
    EXPECT_EQ(Top(), At(QStringLiteral("第1章"))) << "its heading at the top: the one before";
    // Back past 第1章 lands on the volume heading at 0.
    key(Qt::Key_PageUp);
    EXPECT_EQ(Top(), 0);
    EXPECT_EQ(Form1->N12->text(), QStringLiteral("下一章"));
    EXPECT_EQ(Form1->N13->text(), QStringLiteral("上一章"));
    // The 下一章 menu action from offset 0 goes where Ctrl+PageDown would, to 第1章.
    Form1->N12->trigger();
    EXPECT_EQ(Stored(), QByteArray::number(At(QStringLiteral("第1章"))));
}

// Text typed above the chapters moves them: a jump goes to the heading's line
// where it now is, and stores its place in the document's own offsets.
TEST_F(Chapters, AChapterIsGoneToThroughWhatWasTyped) {
    Open();
    Type(Form1->RichEdit1, QStringLiteral("序言"));
    const auto key = [](Qt::Key k) { QTest::keyClick(Form1->RichEdit1, k, Qt::ControlModifier); };
    key(Qt::Key_PageDown);
    // The two typed characters push each heading two code units later in the shown text.
    EXPECT_EQ(Top(), At(QStringLiteral("第1章")) + 2);
    key(Qt::Key_PageDown);
    EXPECT_EQ(Top(), At(QStringLiteral("第2章")) + 2);
    // The stored place leaves out the typed text: it is the offset in the file as read.
    EXPECT_EQ(Stored(), QByteArray::number(At(QStringLiteral("第2章"))));
}

// A book opened from its kept index shows at its place at once and takes its
// chapters a moment later, read off the window's thread, the place kept.
TEST_F(Chapters, AKeptIndexBringsItsChaptersOnceThePlaceShows) {
    QString book;
    // Headings followed by forty paragraphs each, until the book holds at least two million
    // characters.
    for (int c = 1; book.size() < 2 * 1024 * 1024; ++c)
        book += QStringLiteral("第%1章 标题\n").arg(c) +
                QStringLiteral("　　他走过长长的河岸，看见远处的灯火一盏一盏地亮了起来。\n")
                    .repeated(40);
    Start();
    Drop({dir.Write(QStringLiteral("big.txt"), book.toUtf8())});
    // Counting must end first, or no index is kept for the next start to use.
    ASSERT_TRUE(QTest::qWaitFor([] { return !Form1->IsCounting(); }, 30000)) << "its index kept";
    ASSERT_NE(Form1->RichEdit1->Document().headings, nullptr);
    const lirabo::Headings counted = *Form1->RichEdit1->Document().headings;
    const std::size_t middle = counted.size() / 2;
    Form1->RichEdit1->SetReadingPosition(static_cast<qint32>(counted[middle].offset));
    const qint32 place = Top();
    Restart();
    // The place shows at once on restart, before the kept headings are read.
    EXPECT_EQ(Top(), place);
    ASSERT_TRUE(QTest::qWaitFor([] { return !Form1->ReadsKeptHeadings(); }, 10000));
    ASSERT_NE(Form1->RichEdit1->Document().headings, nullptr);
    EXPECT_EQ(*Form1->RichEdit1->Document().headings, counted);
    EXPECT_EQ(Top(), place);
    QTest::keyClick(Form1->RichEdit1, Qt::Key_PageDown, Qt::ControlModifier);
    // Ctrl+PageDown uses the headings read back, going to the next one after the middle.
    EXPECT_EQ(Top(), counted[middle + 1].offset);
}

TEST_F(Chapters, GoToAPercentage) {
    Open();
    QTest::keyClick(Form1->RichEdit1, Qt::Key_G, Qt::ControlModifier);
    lirabo::GoToPrompt* prompt = Form1->GoToPrompt1;
    ASSERT_NE(prompt, nullptr);
    ASSERT_TRUE(prompt->isVisible());
    EXPECT_EQ(prompt->focusWidget(), prompt->Field);
    QTest::keyClicks(prompt->Field, QStringLiteral("abc"));
    // Return in the field with "abc" is refused: the prompt stays and the place does not move.
    QTest::keyClick(prompt->Field, Qt::Key_Return);
    EXPECT_TRUE(prompt->isVisible()) << "not a percentage: the prompt stays";
    EXPECT_EQ(Top(), 0);
    prompt->Field->clear();
    QTest::keyClicks(prompt->Field, QStringLiteral("50%"));
    QTest::keyClick(prompt->Field, Qt::Key_Return);
    EXPECT_FALSE(prompt->isVisible());
    const qsizetype half = text.size() / 2;
    // The start of the line holding character half-1: the last newline before half, plus one.
    const qint32 line = static_cast<qint32>(text.lastIndexOf(u'\n', half - 1) + 1);
    EXPECT_EQ(Top(), line) << "the line holding half the characters";

    QTest::keyClick(Form1->RichEdit1, Qt::Key_G, Qt::ControlModifier);
    QTest::keyClicks(prompt->Field, QStringLiteral("90"));
    // Escape closes the prompt without going to 90%.
    QTest::keyClick(prompt->Field, Qt::Key_Escape);
    EXPECT_FALSE(prompt->isVisible());
    EXPECT_EQ(Top(), line) << "Escape leaves";
    EXPECT_EQ(Stored(), QByteArray::number(line));
}

TEST_F(Chapters, PercentagesAsTyped) {
    // Full-width digits and ％ count, as do blanks around the number.
    const std::pair<const char16_t*, double> good[] = {
        {u"50", 0.5}, {u"50%", 0.5}, {u" 12.5 % ", 0.125}, {u"０", 0}, {u"１００％", 1}};
    for (const auto& [typed, fraction] : good)
        EXPECT_EQ(lirabo::ParsePercentage(QString::fromUtf16(typed)), fraction);
    // Empty input, a lone %, out of range values and inner blanks are all refused.
    for (const char16_t* typed : {u"", u"%", u"101", u"-1", u"half", u"5 0"})
        EXPECT_FALSE(lirabo::ParsePercentage(QString::fromUtf16(typed)).has_value());
}

TEST_F(Chapters, DraggingTheScrollBarTellsTheChapterAndThePercentage) {
    Open();
    QScrollBar* bar = Form1->RichEdit1->verticalScrollBar();
    // The tip shows only while the slider is held down, and the slider position is read as a
    // character offset.
    bar->setSliderDown(true);
    const int place = At(QStringLiteral("第12章")) + 30;
    bar->setSliderPosition(place);
    const int percent =
        static_cast<int>(std::lround(100.0 * place / static_cast<double>(text.size())));
    // Chapter 12 is 第12章 标题2, the second chapter of volume 2; the percentage is the place over the
    // text's length, rounded.
    EXPECT_EQ(Form1->ChapterMarks1->Tip(), QStringLiteral("第12章 标题2 · %1%").arg(percent));
    bar->setSliderDown(false);
    EXPECT_TRUE(Form1->ChapterMarks1->Tip().isEmpty());
    EXPECT_EQ(Form1->windowTitle(), caption);
    // With no headings the tip is the percentage alone: 5 of 10 gives 50%.
    EXPECT_EQ(lirabo::PlaceTip({}, 5, 10), QStringLiteral("50%"));
}

} // namespace
