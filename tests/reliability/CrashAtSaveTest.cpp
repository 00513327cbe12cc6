// A reader killed at any moment of saving leaves a settings file that holds
// either the history before that save or the one after, whole, never a mix.

#include "base/Exceptions.h"
#include "history/FileIO.h"
#include "tests/reliability/HistoryFixtures.h"
#include "tests/support/TempFolder.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace lirabo::test {
namespace {

// Saves `a` and `b` by turns until killed.
[[noreturn]] void SaveForever(const SettingsFile& settings, const ReadingHistory& a,
                              const ReadingHistory& b) {
    try {
        for (;;) {
            SaveHistory(settings, b);
            SaveHistory(settings, a);
        }
    } catch (...) {
        _exit(3);
    }
}

TEST(CrashAtSave, EveryKillLeavesTheOldOrTheNewHistoryWhole) {
    constexpr int kRounds = 300;
    TempFolder dir;
    const std::string folder = dir.File("lirabo");
    const SettingsFile settings(kSettingsFileName, folder + "/tini.ini");
    const ReadingHistory a = MakeHistory(200, 'A');
    const ReadingHistory b = MakeHistory(200, 'B');
    ASSERT_GT(a.HistoryFilesText.size(), 10000u);

    // The two files a save can leave, made the same way: other content kept.
    ASSERT_TRUE(ReplaceFileAtomically(settings.Path(), "; notes\n[other]\nkeep=me\n"));
    SaveHistory(settings, b);
    std::string fileB;
    ASSERT_EQ(ReadWholeFile(settings.Path(), fileB), ReadResult::Ok);
    SaveHistory(settings, a);
    std::string fileA;
    ASSERT_EQ(ReadWholeFile(settings.Path(), fileA), ReadResult::Ok);
    ASSERT_NE(fileA, fileB);

    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> delayUs(0, 3000);
    int heldA = 0;
    int heldB = 0;
    int killedMidWrite = 0;
    std::size_t leftovers = 0;
    for (int round = 0; round < kRounds; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            SaveForever(settings, a, b);
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the saving child failed";

        std::string now;
        ASSERT_EQ(ReadWholeFile(settings.Path(), now), ReadResult::Ok) << "round " << round;
        ASSERT_TRUE(now == fileA || now == fileB) << "round " << round << ": a file of "
                                                  << now.size() << " bytes that is neither history";
        const ReadingHistory loaded = Loaded(settings);
        ASSERT_TRUE(SameHistory(loaded, now == fileA ? a : b)) << "round " << round;
        ++(now == fileA ? heldA : heldB);

        // Saves that complete leave nothing behind; only a kill between making
        // the temporary file and renaming it can, so one at most per round.
        const std::size_t temps = NamesStartingWith(folder, "tini.ini.").size();
        ASSERT_LE(temps, leftovers + 1) << "round " << round;
        if (temps > leftovers)
            ++killedMidWrite;
        leftovers = temps;
    }
    struct stat st {};
    ASSERT_EQ(stat(settings.Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Once a minute old, every file the kills left is removed by the next save.
    const timespec old[2] = {{std::time(nullptr) - 120, 0}, {std::time(nullptr) - 120, 0}};
    for (const std::string& name : NamesStartingWith(folder, "tini.ini.")) {
        EXPECT_EQ(name.rfind("tini.ini.saving-", 0), 0u) << name;
        ASSERT_EQ(utimensat(AT_FDCWD, (folder + "/" + name).c_str(), old, 0), 0);
    }
    SaveHistory(settings, b);
    EXPECT_EQ(NamesStartingWith(folder, "tini.ini."), std::vector<std::string>{})
        << "temporary files left by killed saves outlive the next save";
    EXPECT_TRUE(SameHistory(Loaded(settings), b));
    std::printf("[ crash-at-save ] %d rounds survived: old/new history A %d, B %d; "
                "%d kills mid-write left %zu temporary files\n",
                kRounds, heldA, heldB, killedMidWrite, leftovers);
    RecordProperty("rounds", kRounds);
    RecordProperty("temporary_files_left", static_cast<int>(leftovers));
}

// A save killed after making its temporary file leaves it behind; the next
// save that succeeds removes such files once they are a minute old, and keeps
// younger ones (another reader may be saving) and files of other names.
TEST(CrashAtSave, StaleTemporaryFilesAreRemovedByTheNextSave) {
    TempFolder dir;
    const SettingsFile settings(kSettingsFileName, dir.File("tini.ini"));
    const std::vector<std::string> stale = {"tini.ini.saving-AbC123", "tini.ini.saving-zz9ZZ0"};
    const std::vector<std::string> kept = {"tini.ini.saving-young1",  "tini.ini.bak",
                                           "tini.ini.backup",         "tini.ini.AbC123",
                                           "tini.ini.saving-AbC1234", "other.saving-Xy12Z3"};
    const timespec old[2] = {{std::time(nullptr) - 120, 0}, {std::time(nullptr) - 120, 0}};
    for (const auto& name : stale) {
        TempFolder::Write(dir.File(name), "[group0]\nrecentfiles=/half");
        ASSERT_EQ(utimensat(AT_FDCWD, dir.File(name).c_str(), old, 0), 0);
    }
    for (const auto& name : kept) {
        TempFolder::Write(dir.File(name), "x");
        if (name != "tini.ini.saving-young1") {
            ASSERT_EQ(utimensat(AT_FDCWD, dir.File(name).c_str(), old, 0), 0);
        }
    }

    SaveHistory(settings, MakeHistory(3, 'A'));

    for (const auto& name : stale)
        EXPECT_NE(access(dir.File(name).c_str(), F_OK), 0) << name << " left behind";
    for (const auto& name : kept)
        EXPECT_EQ(access(dir.File(name).c_str(), F_OK), 0) << name << " removed";
    EXPECT_TRUE(SameHistory(Loaded(settings), MakeHistory(3, 'A')));
}

} // namespace
} // namespace lirabo::test
