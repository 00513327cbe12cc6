// RTF is read on the thread pool: what the window does while a read is in
// flight, and when it is cancelled, fails or is overtaken.

#include "document/DocumentLoader.h"
#include "tests/app/HeldWorkFixture.h"

#include <QListWidget>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <csignal>
#include <memory>
#include <sys/time.h>

using lirabo::test::HeldWorkFixture;

namespace {

constexpr int kReadTimeoutMs = 60000; // the sanitizer build parses slowly

class RtfRead : public HeldWorkFixture {
protected:
    // An RTF of formatted Chinese paragraphs, `paragraphs` of them.
    QString WriteRtf(const QString& name, int paragraphs) const {
        QByteArray rtf = "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fcharset134 SimSun;}}\n";
        rtf.reserve(paragraphs * 90 + 100);
        for (int i = 0; i < paragraphs; ++i) {
            rtf += "\\pard\\f0\\fs24 \\'b5\\'da" + QByteArray::number(i) +
                   "\\'b6\\'ce{\\b \\'c9\\'d9\\'c4\\'ea} {\\i \\'b1\\'b3\\'d7\\'c5} "
                   "\\'ca\\'e9\\'cf\\'e4\\'a1\\'a3\\par\n";
        }
        rtf += "}";
        return dir.Write(name, rtf);
    }
    void WaitForRead() { QTRY_VERIFY_WITH_TIMEOUT(!Form1->IsReading(), kReadTimeoutMs); }
};

TEST_F(RtfRead, StoredPlaceInABigRtfIsRestoredAndKeptWhileReading) {
    const QString rtf = WriteRtf("big.rtf", 200000);
    WriteSettings(HistoryText(rtf.toUtf8() + ";", "1348890;", 0));
    Hold();
    Start();
    ASSERT_TRUE(Form1->IsReading());
    EXPECT_TRUE(Shown().isEmpty());
    EXPECT_EQ(Caption(), rtf);
    // A save while the document is not yet shown keeps the stored place.
    Form1->SaveReadingPosition();
    EXPECT_EQ(Settings(), HistoryText(rtf.toUtf8() + ";", "1348890;", 0));
    Release();
    WaitForRead();
    EXPECT_TRUE(Shown().startsWith(QStringLiteral("第0段少年 背着 书箱。")))
        << Shown().left(40).toStdString();
    // The start of paragraph 80 000: 10 of 13 characters, 90 of 14, 900 of 15,
    // 9 000 of 16, then 17 each, separators included.
    EXPECT_EQ(Form1->RichEdit1->Document().ParagraphStart(80000), 1348890);
    EXPECT_EQ(Form1->RichEdit1->ReadingPosition(), 1348890);
    ASSERT_TRUE(Close());
    EXPECT_EQ(Settings(), HistoryText(rtf.toUtf8() + ";", "1348890;", 0));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(RtfRead, ANewDropOrEscapeCancelsTheRead) {
    const QString rtf = WriteRtf("book.rtf", 100);
    const QString novel = WriteNovel("novel.txt", 50);
    Start();
    Hold();

    Drop({rtf});
    ASSERT_TRUE(Form1->IsReading());
    QTest::keyClick(Form1->RichEdit1, Qt::Key_Escape);
    EXPECT_FALSE(Form1->IsReading());

    Drop({rtf});
    ASSERT_TRUE(Form1->IsReading());
    Drop({novel});
    EXPECT_FALSE(Form1->IsReading());
    Release();
    QTest::qWait(100); // a result of the cancelled read would arrive now
    EXPECT_TRUE(Shown().startsWith(QStringLiteral("第0段")));
    EXPECT_EQ(Caption(), novel);
    ASSERT_TRUE(Close());
    EXPECT_EQ(Settings(), HistoryText(rtf.toUtf8() + ";" + novel.toUtf8() + ";", "0;0;", 1));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(RtfRead, SwitchingInTheRecentFilesDialogCancelsTheRead) {
    const QString rtf = WriteRtf("book.rtf", 100);
    const QString novel = WriteNovel("novel.txt", 50);
    WriteSettings(HistoryText(novel.toUtf8() + ";" + rtf.toUtf8() + ";", "0;0;", 1));
    Hold();
    Start();
    ASSERT_TRUE(Form1->IsReading());
    Form2->show();
    Form2->ListView1->setCurrentRow(0);
    Form2->ListView1DblClick();
    EXPECT_FALSE(Form1->IsReading());
    Release();
    QTest::qWait(100);
    EXPECT_EQ(Caption(), novel);
    EXPECT_TRUE(Shown().startsWith(QStringLiteral("第0段")));
}

TEST_F(RtfRead, AReadThatFailsShowsTheErrorBoxWhenItEnds) {
    const QString rtf = WriteRtf("book.rtf", 100);
    Start();
    Hold();
    Drop({rtf});
    ASSERT_TRUE(Form1->IsReading());
    // The file changes under the read: it no longer gives the bytes it was opened with.
    const timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimes(QFile::encodeName(rtf).constData(), times), 0);
    EXPECT_TRUE(errors.isEmpty());
    Release();
    WaitForRead();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], "Failed to Load Stream.");
    EXPECT_TRUE(Shown().isEmpty());
}

// Closing and the termination signals end the program at once: the worker is
// cancelled, not waited for, and the stored place is kept. Once with a worker
// held before it reads (only the cancel frees it), once in the middle of a parse.
TEST_F(RtfRead, ClosingOrATerminationSignalDuringAReadEndsItAndKeepsThePlace) {
    const QString rtf = WriteRtf("big.rtf", 300000); // about 30 MB
    const QByteArray stored = HistoryText(rtf.toUtf8() + ";", "777;", 0);
    for (const bool held : {true, false}) {
        for (const int signo : {0, SIGTERM, SIGINT}) {
            SCOPED_TRACE(testing::Message() << "held " << held << ", signal " << signo);
            WriteSettings(stored);
            endedBy = 0;
            if (held)
                Hold();
            Start();
            ASSERT_TRUE(Form1->IsReading());
            QTest::qWait(20); // well into the parse
            if (signo == 0) {
                ASSERT_TRUE(Close());
            } else {
                raise(signo);
                QTRY_COMPARE_WITH_TIMEOUT(endedBy, signo, 5000);
            }
            EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(1000));
            EXPECT_EQ(Settings(), stored);
            Stop();
            lirabo::SetBackgroundReadHook({});
            released_.reset(); // only a cancel may have freed the held worker
        }
    }
}

} // namespace
