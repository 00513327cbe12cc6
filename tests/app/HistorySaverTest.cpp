// Saves off the window's thread: in order, never holding the event loop, and
// what they carried kept when they fail; the window's drops, clearing, closing
// and termination through them.

#include "HistorySaver.h"

#include "base/Exceptions.h"
#include "history/FileIO.h"
#include "history/HistoryStore.h"
#include "platform/TerminationSignals.h"
#include "tests/app/ReaderFixture.h"

#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <array>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace lirabo::test {
namespace {

using namespace std::chrono_literals;

// What the process writes on standard error while this lives, into `path`.
class StandardErrorTo {
public:
    explicit StandardErrorTo(const std::string& path) : path_(path) {
        std::fflush(stderr);
        const int fd =
            open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            dup2(fd, STDERR_FILENO);
            close(fd);
        }
    }
    ~StandardErrorTo() { Text(); }
    StandardErrorTo(const StandardErrorTo&) = delete;
    StandardErrorTo& operator=(const StandardErrorTo&) = delete;
    // Standard error back as it was, and what was written meanwhile.
    std::string Text() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            dup2(saved_, STDERR_FILENO);
            close(saved_);
            saved_ = -1;
        }
        return TempFolder::Read(path_);
    }

private:
    std::string path_;
    int saved_ = dup(STDERR_FILENO);
};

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
    // A save of `snapshot` as it is now, its results kept.
    void Save(HistorySaver::Snapshot snapshot) {
        saver.Save([snapshot = std::move(snapshot)] { return snapshot; },
                   [this](const HistorySaver::Result& r) { results.push_back(r); });
    }

    TempFolder dir;
    SettingsFile settings{kSettingsFileName, dir.File("tini.ini")};
    ReadingHistory live;
    HistoryChanges changes;
    HistorySaver saver;
    std::vector<HistorySaver::Result> results;
};

TEST_F(Saver, TheSnapshotSharesTheWindowsHistoryAndStaysWhatItWas) {
    auto held = std::make_unique<FileLock>(settings.LockPath(), 0ms); // the save waits meanwhile
    ASSERT_TRUE(held->Held());
    HistorySaver::Snapshot snapshot = Reading("/a.txt", 10);
    EXPECT_TRUE(snapshot.history.HistoryFilesText.SharesBufferWith(live.HistoryFilesText))
        << "handed over without a copy";
    EXPECT_TRUE(snapshot.history.HistoryPositions.SharesBufferWith(live.HistoryPositionsText));
    Save(std::move(snapshot));
    // The window goes on while its save waits for the lock on the saver's thread.
    changes.RecordPosition(live, 99);
    changes.AppendDocument(live, "/b.txt");
    ReadHistoryTexts(live);
    held.reset();
    saver.Finish();
    EXPECT_EQ(Stored(), "[group0]\nrecentfiles=/a.txt;\nrecentfilesp=10;\nlastindex=0\n");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].history.HistoryPositionsText, "10;");
    EXPECT_EQ(results[0].history.HistoryPositions.Entries(), (std::vector<std::string>{"10", ""}));
    EXPECT_EQ(live.HistoryFilesText, "/a.txt;/b.txt;");
    EXPECT_EQ(live.HistoryPositionsText, "99;0;");
}

TEST_F(Saver, SavesInFlightLandInTheOrderAsked) {
    // Held back together, so both are asked for before either writes.
    auto held = std::make_unique<FileLock>(settings.LockPath(), 0ms);
    ASSERT_TRUE(held->Held());
    int saved = 0;
    QObject::connect(&saver, &HistorySaver::Saved, [&] { ++saved; });
    Save(Reading("/a.txt", 10));
    const HistorySaver::Snapshot second = Reading("/b.txt", 20);
    int savedBeforeSecond = -1;
    saver.Save(
        [&] {
            savedBeforeSecond = saved;
            return second;
        },
        [this](const HistorySaver::Result& r) { results.push_back(r); });
    EXPECT_TRUE(saver.Busy());
    held.reset();
    saver.Finish();
    EXPECT_FALSE(saver.Busy());
    EXPECT_EQ(Stored(), "[group0]\nrecentfiles=/a.txt;/b.txt;\nrecentfilesp=10;20;\nlastindex=1\n");
    ASSERT_EQ(results.size(), 2u) << "each result delivered once";
    EXPECT_EQ(savedBeforeSecond, 1) << "the second snapshot taken once the first landed";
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
    QObject::connect(&saver, &HistorySaver::Saved,
                     [&](const HistorySaver::Result&) { ticksAtResult = ticks; });
    timer.start();
    Save(Reading("/a.txt", 7));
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
    Save(Reading("/a.txt", 7));
    saver.Finish();
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0].error);
    EXPECT_THROW(std::rethrow_exception(results[0].error), EIniFileException);
    EXPECT_EQ(results[0].history.HistoryFilesText, "/a.txt;") << "the snapshot, not written";
    EXPECT_EQ(results[0].changes.Appended(), std::vector<std::string>{"/a.txt"});
    EXPECT_EQ(TempFolder::Read(folder + "/tini.ini"), "");
}

// Hurried (the process is ending), a save waiting for a lock another reader
// keeps stops waiting and saves without it, as after a wait that ran out;
// so does one asked for after.
TEST_F(Saver, AHurriedSaveStopsWaitingForTheLock) {
    settings.SetLockWait(60s);
    const FileLock held(settings.LockPath(), 0ms);
    ASSERT_TRUE(held.Held());
    Save(Reading("/a.txt", 7));
    QTest::qWait(50); // well into the wait
    saver.Hurry(0ms);
    Save(Reading("/b.txt", 8));
    EXPECT_TRUE(QTest::qWaitFor([&] { return results.size() == 2; }, 10000));
    EXPECT_EQ(Stored(), "[group0]\nrecentfiles=/a.txt;/b.txt;\nrecentfilesp=7;8;\nlastindex=1\n");
}

// Other settings (the view's) take their turn among the saves: written in the
// order asked, never as a history (no Saved), a failure told to its `landed`.
TEST_F(Saver, OtherSettingsLandInTurnAmongTheSaves) {
    auto held = std::make_unique<FileLock>(settings.LockPath(), 0ms);
    ASSERT_TRUE(held->Held());
    int saved = 0;
    QObject::connect(&saver, &HistorySaver::Saved, [&] { ++saved; });
    std::vector<std::string> order;
    const auto writeView = [&order](const char* zoom) {
        return [&order, zoom](const SettingsFile& s) {
            order.emplace_back(zoom); // the saver's thread, one job at a time
            s.Write("view", {{"zoom", zoom}});
        };
    };
    Save(Reading("/a.txt", 10));
    saver.SaveOther(settings, writeView("150"));
    Save(Reading("/b.txt", 20));
    saver.SaveOther(settings, writeView("175"),
                    [this](const HistorySaver::Result& r) { results.push_back(r); });
    held.reset();
    saver.Finish();
    EXPECT_EQ(order, (std::vector<std::string>{"150", "175"}));
    EXPECT_EQ(Stored(), "[group0]\nrecentfiles=/a.txt;/b.txt;\nrecentfilesp=10;20;\nlastindex=1\n"
                        "\n[view]\nzoom=175\n");
    EXPECT_EQ(saved, 2);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_FALSE(results[2].ofHistory);
    EXPECT_FALSE(results[2].error);

    saver.SaveOther(
        settings, [](const SettingsFile&) { throw EIniFileException("full"); },
        [this](const HistorySaver::Result& r) { results.push_back(r); });
    saver.Finish();
    ASSERT_EQ(results.size(), 4u);
    EXPECT_THROW(std::rethrow_exception(results[3].error), EIniFileException);
    EXPECT_EQ(saved, 2);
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
    EXPECT_NE(SettingsNow(), stored);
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

// Saves in flight land in the order asked, each taken once the one before it
// landed (so with what the window did since): the idle save, then a drop's
// (the document opens meanwhile), then closing's, all asked for while another
// reader keeps the lock.
TEST_F(ReaderIdleSave, ADropAndClosingWhileTheIdleSaveWaitsLandInOrder) {
    const QString novel = WriteNovel("novel.txt");
    const QString other = WriteNovel("other.txt");
    Start();
    Open(novel);
    const QByteArray before = Settings();
    auto held = std::make_unique<FileLock>(::SettingsFile->LockPath(), 0ms);
    ::SettingsFile->SetLockWait(20s);
    const std::int32_t place = ReadOn();
    ASSERT_TRUE(QTest::qWaitFor([] { return Form1->IsSaving(); }, 5000)) << "the idle save";
    SendDrop({other});
    EXPECT_EQ(Caption(), other);
    EXPECT_TRUE(Shown().startsWith(QStringLiteral("第0段")));
    Form1->RichEdit1->SetReadingPosition(5000);
    const std::int32_t otherPlace = Form1->RichEdit1->ReadingPosition();
    Form1->close();
    EXPECT_TRUE(Form1->isVisible()) << "closing waits for its save";
    EXPECT_EQ(SettingsNow(), before) << "nothing landed while the lock is kept";

    QList<QByteArray> landed;
    QObject::connect(Form1, &TForm1::HistoryMerged, [&] { landed.append(SettingsNow()); });
    held.reset();
    EXPECT_TRUE(QTest::qWaitFor([] { return !Form1->isVisible(); }, kSaveTimeoutMs));
    const QByteArray files = novel.toUtf8() + ";" + other.toUtf8() + ";";
    const QByteArray places = QByteArray::number(place) + ";";
    EXPECT_EQ(landed, (QList<QByteArray>{
                          HistoryText(novel.toUtf8() + ";", places, 0),
                          HistoryText(files, places + QByteArray::number(otherPlace) + ";", 1),
                          HistoryText(files, places + QByteArray::number(otherPlace) + ";", 1),
                      }));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Another reader keeps the lock: a drop's save, closing's and the end of the
// session's wait for it off the window's thread, the event loop running (a
// timer ticking) meanwhile.
TEST_F(ReaderIdleSave, ASaveWhileTheLockIsKeptHoldsNoEvents) {
    const QString novel = WriteNovel("novel.txt");
    const QString other = dir.Write("other.txt", "other\n");
    enum Way { kDrop, kClosing, kSessionEnd };
    for (const Way way : {kDrop, kClosing, kSessionEnd}) {
        const bool closing = way != kDrop;
        SCOPED_TRACE((std::array{"a drop", "closing", "the end of the session"}[way]));
        QFile::remove(SettingsPath());
        Start();
        Drop({novel});
        Form1->RichEdit1->SetReadingPosition(40000);
        const QByteArray place = QByteArray::number(Form1->RichEdit1->ReadingPosition()) + ";";
        auto held = std::make_unique<FileLock>(::SettingsFile->LockPath(), 0ms);
        ASSERT_TRUE(held->Held());
        ::SettingsFile->SetLockWait(20s);
        int ticks = 0;
        int ticksAtSave = -1;
        QTimer timer;
        timer.setInterval(5ms);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (++ticks == 10)
                held.reset();
        });
        QObject::connect(Form1, &TForm1::HistoryMerged, [&] {
            if (ticksAtSave < 0)
                ticksAtSave = ticks;
        });
        timer.start();
        if (way == kClosing)
            ASSERT_TRUE(Close());
        else if (way == kSessionEnd)
            emit Form1->findChild<lirabo::TerminationSignals*>()->SessionEnding(); // place stored
        else
            Drop({other});
        EXPECT_GE(ticksAtSave, 10) << "stored only once the other reader let the lock go";
        EXPECT_EQ(Settings(), closing ? HistoryText(novel.toUtf8() + ";", place, 0)
                                      : HistoryText(novel.toUtf8() + ";" + other.toUtf8() + ";",
                                                    place + "0;", 0));
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    }
}

// 清空历史 while an older save waits for the lock: that save lands first, and
// neither the file nor the window gets the cleared entries back.
TEST_F(ReaderIdleSave, ClearingIsNeverUndoneByAnOlderSave) {
    const QString novel = WriteNovel("novel.txt");
    Start();
    Open(novel);
    auto held = std::make_unique<FileLock>(::SettingsFile->LockPath(), 0ms);
    ::SettingsFile->SetLockWait(20s);
    ReadOn();
    ASSERT_TRUE(QTest::qWaitFor([] { return Form1->IsSaving(); }, 5000)) << "the idle save";
    Form1->N5->trigger();
    std::vector<std::string> heldAfterEachSave;
    QObject::connect(Form1, &TForm1::HistoryMerged,
                     [&] { heldAfterEachSave.push_back(History.HistoryFilesText.Str()); });
    held.reset();
    const QByteArray cleared = "[group0]\nrecentfiles=\nrecentfilesp=\nlastindex=-1\n";
    EXPECT_EQ(Settings(), cleared);
    EXPECT_EQ(heldAfterEachSave, (std::vector<std::string>{"", ""}));
    Restart();
    EXPECT_EQ(Caption(), "Lirabo");
    EXPECT_EQ(Settings(), cleared);
}

// A close whose save fails leaves the window open with the box; retried once
// the folder is mended, the place is stored and the window closes.
TEST_F(ReaderIdleSave, AFailedCloseKeepsTheWindowOpenWithItsBox) {
    const QString novel = WriteNovel("novel.txt");
    Start();
    Drop({novel});
    Form1->RichEdit1->SetReadingPosition(40000);
    const std::int32_t place = Form1->RichEdit1->ReadingPosition();
    const QByteArray folder = QFile::encodeName(dir.File("config/lirabo"));
    ASSERT_EQ(chmod(folder.constData(), 0777), 0); // never saved into
    bool visibleAtBox = false;
    retries.push_back([&] {
        visibleAtBox = Form1->isVisible();
        chmod(folder.constData(), 0700);
        return true;
    });
    ASSERT_TRUE(Close());
    EXPECT_TRUE(visibleAtBox);
    EXPECT_EQ(choices, QStringList{QStringLiteral("仍然关闭")});
    EXPECT_EQ(Settings(), HistoryText(novel.toUtf8() + ";", QByteArray::number(place) + ";", 0));
}

// SIGTERM while a save waits for a lock another reader keeps (the idle save,
// or closing's): the waits are cut short, the place is stored without the
// lock, and the program ends soon, by the signal, the event loop running
// until then.
TEST_F(ReaderIdleSave, ATerminationSignalDuringAWaitingSaveEndsSoonWithThePlace) {
    const QString novel = WriteNovel("novel.txt");
    for (const bool closing : {false, true}) {
        SCOPED_TRACE(closing ? "closing" : "the idle save");
        QFile::remove(SettingsPath());
        endedBy = 0;
        Start();
        Open(novel);
        auto held = std::make_unique<FileLock>(::SettingsFile->LockPath(), 0ms);
        ASSERT_TRUE(held->Held());
        ::SettingsFile->SetLockWait(8s);
        const std::int32_t place = ReadOn();
        if (closing)
            Form1->close();
        ASSERT_TRUE(QTest::qWaitFor([] { return Form1->IsSaving(); }, 5000));
        int ticks = 0;
        int ticksAtEnd = -1;
        bool shownAtEnd = false;
        QTimer timer;
        timer.setInterval(5ms);
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start();
        TerminationSignals::SetEndHook([&](int signo) {
            endedBy = signo;
            ticksAtEnd = ticks;
            shownAtEnd = Form1->isVisible();
        });
        raise(SIGTERM);
        const int ticksAtSignal = ticks;
        EXPECT_TRUE(QTest::qWaitFor([&] { return endedBy != 0; }, 5000)) << "within the wait";
        EXPECT_EQ(endedBy, SIGTERM);
        EXPECT_GE(ticksAtEnd - ticksAtSignal, 5) << "the loop ran while the save waited";
        EXPECT_EQ(SettingsNow(),
                  HistoryText(novel.toUtf8() + ";", QByteArray::number(place) + ";", 0));
        EXPECT_TRUE(shownAtEnd) << "ended by the signal, not by closing";
        held.reset();
        TerminationSignals::SetEndHook([this](int signo) { endedBy = signo; });
    }
}

// A termination signal while a failed save's box is up (closing's, or a
// drop's, the box waiting for the reader): the signal's save lands with the
// box still up and the program ends by the signal as soon as it has, saying
// on standard error only what is true: nothing when the place is stored, why
// when it could not be.
TEST_F(ReaderIdleSave, ATerminationSignalWhileAFailedSavesBoxIsUpEndsOnceItsSaveLanded) {
    const QString novel = WriteNovel("novel.txt");
    const QString other = dir.Write("other.txt", "other\n");
    const QByteArray folder = QFile::encodeName(dir.File("config/lirabo"));
    for (const bool closing : {true, false}) {
        for (const bool mended : {true, false}) {
            SCOPED_TRACE(std::string(closing ? "closing" : "a drop") +
                         (mended ? ", the folder mended" : ", the folder still refused"));
            QFile::remove(SettingsPath());
            endedBy = 0;
            choices.clear();
            Start();
            Drop({novel});
            Form1->RichEdit1->SetReadingPosition(40000);
            const QByteArray place = QByteArray::number(Form1->RichEdit1->ReadingPosition());
            const QByteArray before = SettingsNow();
            ASSERT_EQ(chmod(folder.constData(), 0777), 0); // never saved into
            bool savingAtEnd = true;
            TerminationSignals::SetEndHook([&](int signo) {
                endedBy = signo;
                savingAtEnd = Form1->IsSaving();
            });
            bool endedWithTheBoxUp = false;
            std::string said;
            retries.push_back([&] {
                if (mended)
                    chmod(folder.constData(), 0700);
                StandardErrorTo standardError(dir.File("stderr.txt").toStdString());
                raise(SIGTERM);
                // The box's own event loop, as long as the reader leaves it up.
                endedWithTheBoxUp = QTest::qWaitFor([&] { return endedBy != 0; }, 10000);
                said = standardError.Text();
                return false;
            });
            if (closing)
                Form1->close();
            else
                SendDrop({other});
            ASSERT_TRUE(QTest::qWaitFor([&] { return endedBy != 0; }, kSaveTimeoutMs));
            EXPECT_TRUE(endedWithTheBoxUp);
            EXPECT_EQ(endedBy, SIGTERM);
            EXPECT_FALSE(savingAtEnd) << "ended once its save landed, not at the deadline";
            EXPECT_EQ(said.find("may not be stored"), std::string::npos) << said;
            EXPECT_EQ(said.find("could not be stored") != std::string::npos, !mended) << said;
            const QByteArray stored =
                closing
                    ? HistoryText(novel.toUtf8() + ";", place + ";", 0)
                    : HistoryText(novel.toUtf8() + ";" + other.toUtf8() + ";", place + ";0;", 1);
            EXPECT_EQ(SettingsNow(), mended ? stored : before);
            EXPECT_EQ(choices.size(), 1) << "no box for the signal's own save";
            chmod(folder.constData(), 0700);
            TerminationSignals::SetEndHook([this](int signo) { endedBy = signo; });
        }
    }
}

} // namespace
} // namespace lirabo::test
