// The reader under faults: documents that change under it while shown, and
// settings files it cannot have expected. It goes on after each, closing and
// drops still work, and the stored history stays.

#include "tests/app/ReaderFixture.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <random>

using lirabo::test::ReaderFixture;

namespace {

class ReaderFault : public ReaderFixture {};

TEST_F(ReaderFault, DocumentChangedWhileShownLosesNothing) {
    struct Case {
        const char* name;
        void (*change)(const QString& path);
        int errorAfterRestart; // the system's reason for the open error, 0 for none
        // Whether the reader, still showing it, says it changed. A file deleted or moved
        // away stays readable as it was through the reader's open file.
        bool toldWhileShown;
    };
    const Case cases[] = {
        {"deleted", [](const QString& p) { QFile::remove(p); }, ENOENT, false},
        {"truncated", [](const QString& p) { QFile(p).resize(0); }, 0, true},
        {"cut in half",
         [](const QString& p) {
             QFile f(p);
             f.resize(f.size() / 2 + 1); // most likely inside a character
         },
         0, true},
        {"a folder in its place",
         [](const QString& p) {
             QFile::remove(p);
             QDir().mkpath(p);
         },
         EISDIR, false},
        {"binary junk in its place",
         [](const QString& p) {
             std::mt19937 random(3);
             QByteArray junk(100000, '\0');
             for (char& c : junk)
                 c = static_cast<char>(random());
             QFile f(p);
             if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                 f.write(junk);
         },
         0, true},
    };
    const QString other = dir.Write("other.txt", "另一本书\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        QFile::remove(SettingsPath());
        const QString novel = WriteNovel(QStringLiteral("novel-%1.txt").arg(&c - cases), 30000);
        Start();
        Drop({novel});
        Form1->RichEdit1->SetReadingPosition(90000);
        const qint32 place = Form1->RichEdit1->ReadingPosition();
        ASSERT_GT(place, 0);

        const qsizetype size = Form1->RichEdit1->Document().Size();
        c.change(novel);
        // Reading on, to the end, the start and the middle (not read before), shows what can
        // be shown and says what changed.
        for (const auto key : {Qt::Key_End, Qt::Key_Home, Qt::Key_unknown}) {
            if (key == Qt::Key_unknown)
                Form1->RichEdit1->SetReadingPosition(static_cast<qint32>(size / 2));
            else
                QTest::keyClick(Form1->RichEdit1, key, Qt::ControlModifier);
            Form1->RichEdit1->viewport()->repaint();
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(Form1->RichEdit1->Document().Size(), size);
        EXPECT_EQ(errors.join('|'),
                  c.toldWhileShown
                      ? QStringLiteral("The file \"%1\" changed on disk while it was shown: the "
                                       "parts not read before show as replacement marks. Drop it "
                                       "again to read it anew.")
                            .arg(novel)
                      : QString());
        errors.clear();
        Form1->RichEdit1->SetReadingPosition(place);
        ASSERT_TRUE(Close()) << errors.join('\n').toStdString();
        EXPECT_EQ(Settings(),
                  HistoryText(novel.toUtf8() + ";", QByteArray::number(place) + ";", 0));

        Start();
        EXPECT_EQ(errors.join('|'),
                  c.errorAfterRestart == 0 ? QString() : OpenError(novel, c.errorAfterRestart));
        EXPECT_TRUE(Form1->isVisible());
        Drop({other});
        EXPECT_EQ(Caption(), other);
        EXPECT_EQ(Shown(), QStringLiteral("另一本书\n"));
        ASSERT_TRUE(Close());
        lirabo::ReadingHistory stored;
        lirabo::LoadHistory(lirabo::SettingsFile("tini.ini", SettingsPath().toStdString()), stored);
        EXPECT_EQ(stored.HistoryFiles.Get(0), novel.toStdString());
        EXPECT_EQ(stored.HistoryFiles.Get(1), other.toStdString());
        QDir(novel).removeRecursively();
    }
}

// A file written on while shown, as a log is: the part not read yet reads as
// it was (no replacement marks, nothing said), and the new end appears at once,
// the place kept, in a big file and in a small one. Dropping it again shows the
// whole file too.
TEST_F(ReaderFault, AFileThatGrowsWhileShownIsReadOn) {
    QString more;
    for (int i = 0; i < 20; ++i)
        more += QStringLiteral("追加的第%1行\n").arg(i);
    for (const bool big : {true, false}) {
        SCOPED_TRACE(big ? "2 MB" : "one line");
        errors.clear();
        const QString path = big ? WriteNovel(QStringLiteral("big.log"), 40000)
                                 : dir.Write(QStringLiteral("small.log"), "第一行\n");
        Start();
        Drop({path});
        const QString before = Shown();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(more.toUtf8());
        file.close();

        // The thumb dragged to the middle, read for the first time since.
        const auto middle = static_cast<qint32>(before.size() / 2);
        Form1->RichEdit1->SetReadingPosition(middle);
        const qint32 place = Form1->RichEdit1->ReadingPosition();
        Form1->RichEdit1->viewport()->repaint();
        EXPECT_TRUE(QTest::qWaitFor([&] { return Shown().size() > before.size(); }, 5000));
        Form1->RichEdit1->viewport()->repaint();
        QCoreApplication::processEvents();
        EXPECT_TRUE(Shown() == before + more);
        EXPECT_EQ(Form1->RichEdit1->ReadingPosition(), place);
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        ASSERT_TRUE(Close());
    }
}

// Settings files as editors and hands leave them: the reader starts, shows
// what it can, closes, and what the file held is still there.
TEST_F(ReaderFault, OddSettingsFilesAreReadAndKept) {
    const QString a = dir.Write("a.txt", "第一章\n");
    struct Case {
        const char* name;
        QByteArray settings;
        QString caption;
    };
    QByteArray junk(20 << 20, '\0');
    std::mt19937 random(5);
    for (char& c : junk)
        c = static_cast<char>(random());
    const std::vector<Case> cases = {
        {"byte-order mark", "\xEF\xBB\xBF" + HistoryText(a.toUtf8() + ";", "0;", 0), a},
        {"CR inside a value",
         "[group0]\nrecentfiles=" + a.toUtf8() + ";\r\nrecentfilesp=0;\rx\nlastindex=0\n", a},
        {"20 MB of junk after the history", HistoryText(a.toUtf8() + ";", "0;", 0) + junk, a},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        WriteSettings(c.settings);
        Start();
        EXPECT_EQ(Caption(), c.caption);
        ASSERT_TRUE(Close()) << errors.join('\n').toStdString();
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        lirabo::ReadingHistory stored;
        lirabo::LoadHistory(lirabo::SettingsFile("tini.ini", SettingsPath().toStdString()), stored);
        EXPECT_EQ(stored.HistoryFiles.Get(0), a.toStdString()) << "the history is kept";
        EXPECT_GE(Settings().size(), c.settings.size() - 1000) << "the rest of the file is kept";
    }
}

} // namespace
