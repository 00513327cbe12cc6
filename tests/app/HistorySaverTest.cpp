// Saves off the window's thread: in order, never holding the event loop, and
// what they carried kept when they fail.

#include "HistorySaver.h"

#include "base/Exceptions.h"
#include "history/FileIO.h"
#include "history/HistoryStore.h"
#include "tests/app/ReaderFixture.h"

#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace lirabo::test {
namespace {

using namespace std::chrono_literals;

class Saver : public ::testing::Test {
protected:
    // The window's side: records `position` for `path`, appended when new and
    // made current, and hands the snapshot over as the window does.
    HistorySaver::Snapshot Reading(const std::string& path, std::int32_t position) {
        if (live.Find(path) < 0) {
            changes.AppendDocument(live, path);
            ReadHistoryTexts(live); // the lists, as a drop rebuilds them
        }
        live.CurrentIndex = live.Find(path);
        changes.RecordPosition(live, position);
        HistorySaver::Snapshot snapshot{settings, live, changes};
        changes.Synced(live);
        return snapshot;
    }
    [[nodiscard]] std::string Stored() const { return TempFolder::Read(settings.Path()); }

    TempFolder dir;
    SettingsFile settings{kSettingsFileName, dir.File("tini.ini")};
    ReadingHistory live;
    HistoryChanges changes;
    HistorySaver saver;
    std::vector<HistorySaver::Result> results;
};

TEST_F(Saver, SavesInFlightLandInTheOrderAsked) {
    QObject::connect(&saver, &HistorySaver::Saved,
                     [this](const HistorySaver::Result& r) { results.push_back(r); });
    // Held back together, so both are queued before either writes.
    auto held = std::make_unique<FileLock>(settings.LockPath(), 0ms);
    ASSERT_TRUE(held->Held());
    saver.Save(Reading("/a.txt", 10));
    saver.Save(Reading("/b.txt", 20));
    EXPECT_TRUE(saver.Busy());
    held.reset();
    saver.Finish();
    EXPECT_FALSE(saver.Busy());
    EXPECT_EQ(Stored(), "[group0]\nrecentfiles=/a.txt;/b.txt;\nrecentfilesp=10;20;\nlastindex=1\n");
    ASSERT_EQ(results.size(), 2u) << "each result delivered once";
    EXPECT_EQ(results[0].history.HistoryFilesText, "/a.txt;");
    EXPECT_EQ(results[1].history.HistoryFilesText, "/a.txt;/b.txt;");
    for (const HistorySaver::Result& r : results)
        EXPECT_FALSE(r.error);
}

TEST_F(Saver, TheEventLoopRunsWhileASaveWaitsForTheLock) {
    // Another reader holds the lock until the window's timer has ticked a few
    // times: a save that held the window's thread would never see it let go.
    settings.SetLockWait(20s);
    auto held = std::make_unique<FileLock>(settings.LockPath(), 0ms);
    ASSERT_TRUE(held->Held());
    int ticks = 0;
    int ticksAtResult = -1;
    QTimer timer;
    timer.setInterval(5ms);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticks == 5)
            held.reset();
    });
    QObject::connect(&saver, &HistorySaver::Saved, [&](const HistorySaver::Result& r) {
        ticksAtResult = ticks;
        results.push_back(r);
    });
    timer.start();
    saver.Save(Reading("/a.txt", 7));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !results.empty(); }, 10000));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].error);
    EXPECT_GE(ticksAtResult, 5) << "stored before the other reader let the lock go";
    EXPECT_EQ(Stored(), "[group0]\nrecentfiles=/a.txt;\nrecentfilesp=7;\nlastindex=0\n");
}

TEST_F(Saver, AFailedSaveComesBackWithWhatItCarried) {
    // A folder others may write into is never saved into.
    const std::string folder = dir.File("open");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    settings = SettingsFile(kSettingsFileName, folder + "/tini.ini");
    QObject::connect(&saver, &HistorySaver::Saved,
                     [this](const HistorySaver::Result& r) { results.push_back(r); });
    saver.Save(Reading("/a.txt", 7));
    saver.Finish();
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0].error);
    EXPECT_THROW(std::rethrow_exception(results[0].error), EIniFileException);
    EXPECT_EQ(results[0].history.HistoryFilesText, "/a.txt;") << "the snapshot, not written";
    EXPECT_EQ(results[0].changes.Appended(), std::vector<std::string>{"/a.txt"});
    EXPECT_EQ(TempFolder::Read(folder + "/tini.ini"), "");
}

// The window's idle save through the saver.
class ReaderIdleSave : public ReaderFixture {
protected:
    // Drops a novel (stored with the drop) and lets the idle saves come soon.
    void Open(const QString& novel) {
        Form1->SetIdleSaveInterval(20ms);
        Drop({novel});
    }
    // Scrolls on: the place the idle save stores.
    static std::int32_t ReadOn() {
        Form1->RichEdit1->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        return Form1->RichEdit1->ReadingPosition();
    }
};

TEST_F(ReaderIdleSave, TheWindowRunsWhileTheSaveWaitsAndClosingStoresThePlace) {
    const QString novel = WriteNovel("novel.txt");
    Start();
    Open(novel);
    auto held = std::make_unique<FileLock>(::SettingsFile->LockPath(), 0ms);
    ASSERT_TRUE(held->Held());
    ::SettingsFile->SetLockWait(20s);
    const std::int32_t place = ReadOn();
    ASSERT_GT(place, 0);
    int ticks = 0;
    QTimer timer;
    timer.setInterval(10ms);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    // The idle save is long due, and waits for the lock all along.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 20; }, 5000)) << ticks;
    const QByteArray stored = HistoryText(novel.toUtf8() + ";", QByteArray::number(place) + ";", 0);
    EXPECT_NE(Settings(), stored);
    held.reset();
    ASSERT_TRUE(Close()); // waits for the save in flight, then stores
    EXPECT_EQ(Settings(), stored);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(ReaderIdleSave, APlaceAFailedIdleSaveCarriedIsStoredOnClosing) {
    const QString novel = WriteNovel("novel.txt");
    Start();
    Open(novel);
    const std::int32_t place = ReadOn();
    ASSERT_GT(place, 0);
    const QByteArray folder = QFile::encodeName(dir.File("config/lirabo"));
    ASSERT_EQ(chmod(folder.constData(), 0777), 0);
    QTest::qWait(200); // the idle save fails, quietly
    EXPECT_EQ(Settings(), HistoryText(novel.toUtf8() + ";", "0;", 0));
    ASSERT_EQ(chmod(folder.constData(), 0700), 0);
    ASSERT_TRUE(Close());
    EXPECT_EQ(Settings(), HistoryText(novel.toUtf8() + ";", QByteArray::number(place) + ";", 0));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(ReaderIdleSave, ADropWhileTheIdleSaveWaitsKeepsBoth) {
    const QString novel = WriteNovel("novel.txt");
    const QString other = dir.Write("other.txt", "other\n");
    Start();
    Open(novel);
    auto held = std::make_unique<FileLock>(::SettingsFile->LockPath(), 0ms);
    ::SettingsFile->SetLockWait(20s);
    const std::int32_t place = ReadOn();
    QTest::qWait(100); // the idle save is in flight
    held.reset();
    Drop({other}); // its save comes after the idle save, on what that stored
    EXPECT_EQ(Shown(), "other\n");
    EXPECT_EQ(Settings(), HistoryText(novel.toUtf8() + ";" + other.toUtf8() + ";",
                                      QByteArray::number(place) + ";0;", 0));
    EXPECT_EQ(History.HistoryFilesText, (novel + ";" + other + ";").toStdString());
}

} // namespace
} // namespace lirabo::test
