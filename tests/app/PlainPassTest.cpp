// A large plain text without a kept index shows its first page at once and is
// counted in the background: what the window does while the pass runs.

#include "document/DocumentLoader.h"
#include "document/PlainTextPass.h"
#include "tests/app/HeldWorkFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <csignal>
#include <functional>
#include <memory>

using lirabo::test::HeldWorkFixture;

namespace {

constexpr int kPassTimeoutMs = 60000; // the sanitizer build counts slowly
constexpr int kParagraphs = 60000;    // about 6.7 MB: over the size that is counted aside

class PlainPass : public HeldWorkFixture {
protected:
    // No kept index: the next opening counts again.
    void ForgetIndexes() const { QDir(dir.File("cache")).removeRecursively(); }
    void WaitForPass() { QTRY_VERIFY_WITH_TIMEOUT(!Form1->IsCounting(), kPassTimeoutMs); }

    QString WriteBook() const { return WriteNovel("book.txt", kParagraphs); }
    // The offset of paragraph `i` of WriteNovel's text: its paragraphs differ in
    // the digits of their numbers only.
    static qint64 ParagraphStart(int i) {
        const qint64 rest = WriteNovelParagraph(0).size() - 1;
        qint64 at = 0;
        for (int p = 0; p < i; ++p)
            at += rest + QString::number(p).size();
        return at;
    }
    static QString WriteNovelParagraph(int i) {
        return QStringLiteral(
                   "第%1段：少年背着书箱，沿着崎岖的山路慢慢向前走去。天色渐渐暗了下来。\n")
            .arg(i);
    }
    [[nodiscard]] QLabel* Note() const {
        return Form1->findChild<QLabel*>(QStringLiteral("ReadingNote"));
    }
    qint32 Place() const { return Form1->RichEdit1->ReadingPosition(); }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) const {
        QTest::keyClick(Form1->RichEdit1, key, mods);
    }
};

TEST_F(PlainPass, ANewDocumentShowsAtOnceAndIsCountedMeanwhile) {
    const QString book = WriteBook();
    Start();
    Hold();
    Drop({book});
    ASSERT_TRUE(Form1->IsCounting());
    EXPECT_TRUE(Shown().startsWith(QStringLiteral("第0段：")));
    const qsizetype first = Form1->RichEdit1->Document().Size();
    EXPECT_LT(first, ParagraphStart(kParagraphs) / 10);
    // The bar spans about the whole book, estimated from the bytes.
    QScrollBar* bar = Form1->RichEdit1->verticalScrollBar();
    EXPECT_GT(bar->maximum(), ParagraphStart(kParagraphs) * 9 / 10);
    EXPECT_LT(bar->maximum(), ParagraphStart(kParagraphs) * 11 / 10);
    // Keys and menus answer while it is counted.
    Key(Qt::Key_PageDown);
    const qint32 paged = Place();
    EXPECT_GT(paged, 0);
    Form1->N3Click();
    Release();
    WaitForPass();
    EXPECT_EQ(Form1->RichEdit1->Document().Size(), ParagraphStart(kParagraphs));
    EXPECT_EQ(Place(), paged);
    EXPECT_LT(bar->maximum(), ParagraphStart(kParagraphs));
    Restart(); // its index is kept now: no pass
    EXPECT_FALSE(Form1->IsCounting());
    EXPECT_EQ(Place(), paged);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(PlainPass, ADropOrClosingCancelsThePass) {
    const QString book = WriteBook();
    const QString small = WriteNovel("small.txt", 50);
    Start();
    Hold();
    Drop({book});
    ASSERT_TRUE(Form1->IsCounting());
    Drop({small});
    EXPECT_FALSE(Form1->IsCounting());
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(5000)); // freed by its cancel alone
    EXPECT_EQ(Caption(), small);
    EXPECT_TRUE(Shown().startsWith(QStringLiteral("第0段")));
    EXPECT_EQ(Form1->RichEdit1->Document().Size(), ParagraphStart(50));

    Drop({book});
    ASSERT_TRUE(Form1->IsCounting());
    ASSERT_TRUE(Close());
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
    EXPECT_EQ(Settings(), HistoryText(book.toUtf8() + ";" + small.toUtf8() + ";", "0;0;", 0));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// A stored place deep in the book, without a kept index: it is gone to once
// counted, and every save or signal before stores it as it was.
TEST_F(PlainPass, AStoredPlaceNotYetCountedIsKeptAndGoneTo) {
    const QString book = WriteBook();
    const qint64 deep = ParagraphStart(50000);
    const QByteArray stored = HistoryText(book.toUtf8() + ";", QByteArray::number(deep) + ";", 0);
    for (const int signo : {0, SIGTERM}) {
        SCOPED_TRACE(signo);
        WriteSettings(stored);
        ForgetIndexes();
        endedBy = 0;
        Hold();
        Start();
        ASSERT_TRUE(Form1->IsCounting());
        QTRY_VERIFY(Note()->isVisible()); // after about 300 ms
        Key(Qt::Key_PageDown);            // moves the start shown, not the place asked for
        Form1->SaveReadingPosition();
        EXPECT_EQ(Settings(), stored);
        if (signo != 0) {
            raise(signo);
            QTRY_COMPARE(endedBy, signo);
            EXPECT_EQ(Settings(), stored);
            Stop();
            continue;
        }
        Release();
        WaitForPass();
        EXPECT_FALSE(Note()->isVisible());
        EXPECT_EQ(Place(), deep);
        ASSERT_TRUE(Close());
        EXPECT_EQ(Settings(), stored);
    }
    // A place within the first page is shown at once, and stored exactly.
    const qint64 near = ParagraphStart(3);
    WriteSettings(HistoryText(book.toUtf8() + ";", QByteArray::number(near) + ";", 0));
    ForgetIndexes();
    Hold();
    Start();
    ASSERT_TRUE(Form1->IsCounting());
    EXPECT_EQ(Place(), near);
    Key(Qt::Key_Down, Qt::ControlModifier);
    const qint32 moved = Place();
    EXPECT_GT(moved, near);
    Form1->SaveReadingPosition();
    EXPECT_EQ(Settings(), HistoryText(book.toUtf8() + ";", QByteArray::number(moved) + ";", 0));
    Release();
    WaitForPass();
    EXPECT_EQ(Place(), moved);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Ctrl+End and the bar taken to its end before the count reaches it: the view
// goes to the last page once counted; Escape forgets the move.
TEST_F(PlainPass, AMovePastTheCountGoesThereOnceCounted) {
    const QString book = WriteBook();
    Start();
    Drop({book}); // counted once without a hold: the last page to compare with
    WaitForPass();
    Key(Qt::Key_End, Qt::ControlModifier);
    const qint32 lastPage = Place();
    ASSERT_GT(lastPage, ParagraphStart(kParagraphs - 40));
    for (const char* how : {"ctrl+end", "bar", "escape"}) {
        SCOPED_TRACE(how);
        Stop();
        ForgetIndexes();
        WriteSettings(HistoryText(book.toUtf8() + ";", "0;", 0));
        Hold();
        Start();
        ASSERT_TRUE(Form1->IsCounting());
        qint64 asked = -1; // the bar's offset, from the estimate
        if (std::string(how) == "bar") {
            QScrollBar* bar = Form1->RichEdit1->verticalScrollBar();
            asked = bar->maximum();
            bar->setValue(bar->maximum());
        } else {
            Key(Qt::Key_End, Qt::ControlModifier);
        }
        EXPECT_EQ(Place(), 0);
        QTRY_VERIFY(Note()->isVisible());
        if (std::string(how) == "escape")
            Key(Qt::Key_Escape);
        Release();
        WaitForPass();
        EXPECT_FALSE(Note()->isVisible());
        if (asked >= 0) // the line holding the offset asked for, or the last page
            EXPECT_EQ(Place(),
                      std::min<qsizetype>(Form1->RichEdit1->LineBounds(asked).first, lastPage));
        else
            EXPECT_EQ(Place(), std::string(how) == "escape" ? 0 : lastPage);
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Text typed or deleted above a place that waits for the count moves it, as
// it moves any other: the place is shown where its text went, and stored, while
// it waits and after, as the document's own offset. The bar's place is taken
// from the text shown, what was typed included.
TEST_F(PlainPass, APlaceWaitingForTheCountFollowsWhatIsTyped) {
    const QString book = WriteBook();
    struct Case {
        const char* name;
        int paragraph; // the place stored before the opening: its start
        std::function<void()> edit;
        qint64 shift; // how far the edit moved what follows it
        bool bar;     // the bar taken far past the count after the edit
    };
    const Case cases[] = {
        {"typed", 50000, [] { QTest::keyClicks(Form1->RichEdit1, "abc"); }, 3, false},
        {"deleted", kParagraphs - 1000,
         [this] {
             Form1->RichEdit1->Select(0, 100); // more than a line, across paragraphs
             Key(Qt::Key_Delete);
         },
         -100, false},
        {"typed, then the bar", 0, [] { QTest::keyClicks(Form1->RichEdit1, "abc"); }, 3, true},
    };
    const auto stored = [&book](qint64 place) {
        return HistoryText(book.toUtf8() + ";", QByteArray::number(place) + ";", 0);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stop();
        ForgetIndexes();
        qint64 own =
            ParagraphStart(c.paragraph); // the place waited for, in the document's own offsets
        WriteSettings(stored(own));
        Hold();
        Start();
        ASSERT_TRUE(Form1->IsCounting());
        ASSERT_EQ(Place(), 0);
        c.edit();
        qsizetype asked = -1;
        if (c.bar) {
            QScrollBar* bar = Form1->RichEdit1->verticalScrollBar();
            asked = bar->maximum() / 2;
            bar->setValue(static_cast<int>(asked));
            own = asked - c.shift;
        }
        ASSERT_TRUE(Form1->AwaitsCount());
        Form1->SaveReadingPosition();
        EXPECT_EQ(Settings(), stored(own));
        Release();
        WaitForPass();
        if (c.bar) {
            EXPECT_EQ(Place(), Form1->RichEdit1->LineBounds(asked).first);
        } else {
            EXPECT_EQ(Place(), own + c.shift);
            EXPECT_EQ(Form1->RichEdit1->Document().Mid(Place(), 20),
                      WriteNovelParagraph(c.paragraph).left(20));
        }
        Form1->SaveReadingPosition();
        EXPECT_EQ(Settings(), stored(Place() - c.shift));
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// The runs counted show as they come: paging goes on past the first blocks
// while the pass is held, and what was typed, the selection, the place and
// the undo history stay when the rest comes.
TEST_F(PlainPass, CountedTextShowsAsItComesAndTypedTextStays) {
    const QString book = WriteBook();
    const qint64 whole = ParagraphStart(kParagraphs);
    Start();
    HoldAfterRuns(1);
    Drop({book});
    ASSERT_TRUE(Form1->IsCounting());
    const qsizetype first = Form1->RichEdit1->Document().Size();
    QTRY_VERIFY(Form1->RichEdit1->Document().Size() > first + lirabo::kFirstPageUnits);
    ASSERT_TRUE(Form1->IsCounting());
    ASSERT_LT(Form1->RichEdit1->Document().Size(), whole);
    Form1->RichEdit1->SetReadingPosition(static_cast<qint32>(first - 100));
    for (int page = 0; page < 3; ++page)
        Key(Qt::Key_PageDown);
    const qint32 place = Place();
    EXPECT_GT(place, first);
    ASSERT_TRUE(Form1->IsCounting());

    QTest::keyClicks(Form1->RichEdit1, "x");
    Key(Qt::Key_Right, Qt::ShiftModifier);
    const qsizetype caret = Form1->RichEdit1->CaretPosition();
    Release();
    WaitForPass();
    EXPECT_EQ(Form1->RichEdit1->Document().Size(), whole + 1);
    EXPECT_EQ(Form1->RichEdit1->Document().Mid(place, 1), QStringLiteral("x"));
    EXPECT_EQ(Place(), place);
    EXPECT_EQ(Form1->RichEdit1->CaretPosition(), caret);
    EXPECT_EQ(Form1->RichEdit1->SelectionEnd() - Form1->RichEdit1->SelectionStart(), 1);
    Form1->SaveReadingPosition();
    EXPECT_EQ(Settings(), HistoryText(book.toUtf8() + ";", QByteArray::number(place) + ";", 0));
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Form1->RichEdit1->Document().Size(), whole);
    EXPECT_EQ(Form1->RichEdit1->Document().Mid(whole - 10, 10),
              WriteNovelParagraph(kParagraphs - 1).right(10));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// A file cut short during the pass says once that it changed and keeps what it
// showed; one written on is read on once counted.
TEST_F(PlainPass, AFileTruncatedOrGrownDuringThePass) {
    const QString book = WriteBook();
    Start();
    Hold();
    Drop({book});
    ASSERT_TRUE(Form1->IsCounting());
    const QString start = Form1->RichEdit1->Document().Mid(0, 200);
    ASSERT_TRUE(QFile::resize(book, QFileInfo(book).size() / 2));
    Release();
    WaitForPass();
    QTRY_COMPARE(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("The file \"%1\" changed on disk").arg(book)))
        << errors[0].toStdString();
    EXPECT_EQ(Form1->RichEdit1->Document().Mid(0, 200), start);
    ASSERT_TRUE(Close());
    errors.clear();

    const QString log = WriteNovel("log.txt", kParagraphs);
    Start();
    Hold();
    Drop({log});
    ASSERT_TRUE(Form1->IsCounting());
    {
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(WriteNovelParagraph(kParagraphs).toUtf8());
    }
    Release();
    WaitForPass();
    QTRY_COMPARE(Form1->RichEdit1->Document().Size(), ParagraphStart(kParagraphs + 1));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

} // namespace

namespace {

// A book counted in the background has its chapters once the pass ends, as one
// counted on the window's thread, and keeps them with its index.
TEST_F(PlainPass, TheChaptersComeWithTheEndOfThePass) {
    constexpr int kChapters = 40;
    QString text;
    std::vector<qint64> starts;
    for (int c = 1; c <= kChapters; ++c) {
        starts.push_back(text.size());
        text += QStringLiteral("第%1章 山雨\n").arg(c);
        for (int i = 0; i < kParagraphs / kChapters; ++i)
            text += WriteNovelParagraph(i).mid(QString::number(i).size() + 2);
    }
    const QString book = dir.Write("chapters.txt", text.toUtf8());
    Start();
    Hold();
    Drop({book});
    ASSERT_TRUE(Form1->IsCounting());
    Release();
    WaitForPass();
    const auto headings = Form1->RichEdit1->Document().headings;
    ASSERT_NE(headings, nullptr);
    ASSERT_EQ(headings->size(), std::size_t{kChapters});
    EXPECT_EQ((*headings)[1].offset, starts[1]);
    Form1->N12->trigger(); // 下一章
    EXPECT_EQ(Place(), starts[1]);
    Restart(); // from the kept index, whose headings come just after the first page
    EXPECT_FALSE(Form1->IsCounting());
    ASSERT_TRUE(
        QTest::qWaitFor([] { return Form1->RichEdit1->Document().headings != nullptr; }, 5000));
    EXPECT_EQ(Form1->RichEdit1->Document().headings->size(), std::size_t{kChapters});
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

} // namespace
