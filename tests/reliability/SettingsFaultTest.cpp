// Settings that cannot be written: each save raises "Unable to write to
// tini.ini", leaves the stored file whole and no temporary file behind, and a
// later save, once the fault is gone, works.
//
// Faults that need mounts (a read-only folder, a full disk) run in a child
// with a mount namespace of its own, so nothing stays mounted whatever
// happens; where mounting is not allowed they are skipped.

#include "base/Exceptions.h"
#include "history/FileIO.h"
#include "tests/reliability/HistoryFixtures.h"
#include "tests/support/TempFolder.h"

#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lirabo::test {
namespace {

const std::string kStored =
    "[group0]\nrecentfiles=/home/ann/keep.txt;\nrecentfilesp=4321;\nlastindex=0\n";

enum Outcome : int {
    kRaisedAndKept = 0,
    kNoError = 1,
    kWrongError = 2,
    kFileChanged = 3,
    kTempLeft = 4,
    kSetupFailed = 5,
    kCannotMount = 77,
};

// Saves `history` and tells what came of it.
Outcome SaveAndCheck(const SettingsFile& settings, const ReadingHistory& history) {
    const std::string folder = settings.Path().substr(0, settings.Path().rfind('/'));
    std::string before;
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): read only when the save fails
    const ReadResult had = ReadWholeFile(settings.Path(), before);
    try {
        SaveHistory(settings, history);
        return kNoError;
    } catch (const EIniFileException& e) {
        if (std::string(e.what()) != "Unable to write to tini.ini")
            return kWrongError;
    } catch (...) {
        return kWrongError;
    }
    std::string after;
    if (ReadWholeFile(settings.Path(), after) != had || after != before)
        return kFileChanged;
    if (!NamesStartingWith(folder, "tini.ini.").empty())
        return kTempLeft;
    return kRaisedAndKept;
}

// Runs `fault` in a child with private mounts; it returns an Outcome.
Outcome InChild(const std::function<Outcome()>& fault) {
    const pid_t child = fork();
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            _exit(kCannotMount);
        _exit(fault());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? static_cast<Outcome>(WEXITSTATUS(status)) : kSetupFailed;
}

SettingsFile SettingsIn(const std::string& folder) {
    return {kSettingsFileName, folder + "/tini.ini"};
}

// The fault gone, the stored history is still there and a save works.
void ExpectStoredFileAndAWorkingSave(const std::string& folder, const ReadingHistory& history) {
    EXPECT_EQ(TempFolder::Read(folder + "/tini.ini"), kStored);
    const ReadingHistory again = Loaded(SettingsIn(folder));
    EXPECT_EQ(again.HistoryFiles.Get(0), "/home/ann/keep.txt");
    EXPECT_NO_THROW(SaveHistory(SettingsIn(folder), history));
    EXPECT_TRUE(SameHistory(Loaded(SettingsIn(folder)), history));
}

constexpr const char* kOutcomes = "1 no error, 2 wrong error, 3 file changed, 4 temp left, 5 setup";

struct Fault {
    const char* name;
    // Makes the fault in `folder` (which holds the stored file) and saves.
    std::function<Outcome(const std::string& folder)> run;
};

TEST(SettingsFault, EachFaultRaisesTheWriteErrorAndKeepsTheStoredFile) {
    const ReadingHistory big = MakeHistory(2000, 'B'); // over 100 KB
    const Fault faults[] = {
        {"read-only folder (bind mount)",
         [&](const std::string& folder) {
             return InChild([&] {
                 if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                     mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                           nullptr) != 0)
                     return kCannotMount;
                 return SaveAndCheck(SettingsIn(folder), big);
             });
         }},
        {"full disk (64 KB tmpfs)",
         [&](const std::string& folder) {
             return InChild([&] {
                 if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0)
                     return kCannotMount;
                 if (!ReplaceFileAtomically(folder + "/tini.ini", kStored))
                     return kSetupFailed;
                 return SaveAndCheck(SettingsIn(folder), big);
             });
         }},
        {"file size limit (RLIMIT_FSIZE)",
         [&](const std::string& folder) {
             return InChild([&] {
                 signal(SIGXFSZ, SIG_IGN);
                 const rlimit small{8192, 8192};
                 if (setrlimit(RLIMIT_FSIZE, &small) != 0)
                     return kSetupFailed;
                 return SaveAndCheck(SettingsIn(folder), big);
             });
         }},
        {"a folder in the file's place",
         [&](const std::string& folder) {
             const std::string inner = folder + "/inner";
             mkdir(inner.c_str(), 0700);
             mkdir((inner + "/tini.ini").c_str(), 0700);
             return SaveAndCheck(SettingsIn(inner), big);
         }},
        {"a file in the folder's place",
         [&](const std::string& folder) {
             TempFolder::Write(folder + "/lirabo", "not a folder");
             const Outcome o = SaveAndCheck(SettingsIn(folder + "/lirabo"), big);
             return TempFolder::Read(folder + "/lirabo") == "not a folder" ? o : kFileChanged;
         }},
        {"a file in a grandparent folder's place",
         [&](const std::string& folder) {
             TempFolder::Write(folder + "/config", "x");
             return SaveAndCheck(SettingsIn(folder + "/config/lirabo"), big);
         }},
    };
    int injected = 0;
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        TempFolder dir;
        const std::string folder = dir.File("lirabo");
        ASSERT_TRUE(ReplaceFileAtomically(folder + "/tini.ini", kStored));
        const Outcome outcome = fault.run(folder);
        if (outcome == kCannotMount) {
            std::printf("[ fault ] skipped here: %s\n", fault.name);
            continue;
        }
        EXPECT_EQ(outcome, kRaisedAndKept) << kOutcomes;
        ++injected;
        ExpectStoredFileAndAWorkingSave(folder, big);
    }
    std::printf("[ fault ] %d settings faults injected\n", injected);
}

TEST(SettingsFault, ReadOnlyFolderByPermissions) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into a folder whatever its permissions";
    const ReadingHistory big = MakeHistory(2000, 'B');
    TempFolder dir;
    const std::string folder = dir.File("lirabo");
    ASSERT_TRUE(ReplaceFileAtomically(folder + "/tini.ini", kStored));
    chmod(folder.c_str(), 0500);
    const Outcome outcome = SaveAndCheck(SettingsIn(folder), big);
    chmod(folder.c_str(), 0700);
    EXPECT_EQ(outcome, kRaisedAndKept) << kOutcomes;
    ExpectStoredFileAndAWorkingSave(folder, big);
}

// A missing folder, and the folders above it, are made at the first save.
TEST(SettingsFault, MissingParentsAreMade) {
    TempFolder dir;
    const SettingsFile settings(kSettingsFileName, dir.File("a/b/c/lirabo/tini.ini"));
    const ReadingHistory h = MakeHistory(5, 'A');
    ASSERT_NO_THROW(SaveHistory(settings, h));
    EXPECT_TRUE(SameHistory(Loaded(settings), h));
}

} // namespace
} // namespace lirabo::test
