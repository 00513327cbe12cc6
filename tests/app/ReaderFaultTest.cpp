// The reader under faults: documents that change under it while shown, and
// settings files it cannot have expected. It goes on after each, closing and
// drops still work, and the stored history stays.

#include "tests/app/ReaderFixture.h"

#include <QDir>
#include <QFile>
#include <random>

using lirabo::test::ReaderFixture;

namespace {

class ReaderFault : public ReaderFixture {};

TEST_F(ReaderFault, DocumentChangedWhileShownLosesNothing) {
    struct Case {
        const char* name;
        void (*change)(const QString& path);
        int errorAfterRestart; // the system's reason for the open error, 0 for none
    };
    const Case cases[] = {
        {"deleted", [](const QString& p) { QFile::remove(p); }, ENOENT},
        {"truncated", [](const QString& p) { QFile(p).resize(0); }, 0},
        {"cut in half",
         [](const QString& p) {
             QFile f(p);
             f.resize(f.size() / 2 + 1); // most likely inside a character
         },
         0},
        {"a folder in its place",
         [](const QString& p) {
             QFile::remove(p);
             QDir().mkpath(p);
         },
         EISDIR},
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
         0},
    };
    const QString other = dir.Write("other.txt", "另一本书\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        QFile::remove(SettingsPath());
        const QString novel = WriteNovel(QStringLiteral("novel-%1.txt").arg(&c - cases));
        Start();
        Drop({novel});
        Form1->RichEdit1->SetReadingPosition(90000);
        const qint32 place = Form1->RichEdit1->ReadingPosition();
        ASSERT_GT(place, 0);

        c.change(novel);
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
