/*
 * Tests LoadHistory and SaveHistory against a real settings file in a temporary folder. The
 * recent-file text, position text and last index are stored as keys of a [group0] section. A save
 * rewrites only those keys and keeps every other byte, and a failed or refused write leaves the
 * old file whole. Other tests check where the default settings path goes under XDG_CONFIG_HOME and
 * HOME, and that folders others may write into are refused. Tests that need resource limits or
 * another user fork a child, so the test process itself is not changed.
 */
#include "base/Exceptions.h"
#include "history/HistoryStore.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using lirabo::ReadingHistory;
using lirabo::SettingsFile;
using lirabo::test::ScopedEnv;
using lirabo::test::TempFolder;

namespace {

// The first argument is the name shown in error messages, as the failed-write test expects 'Unable
// to write to tini.ini'. The second is the file's path in the temporary folder.
SettingsFile In(const TempFolder& dir) {
    return {"tini.ini", dir.File("tini.ini")};
}

// A small file with one history entry; tests compare the file against it byte for byte to show a
// save changed nothing or only the index.
const std::string kOldFile = "[group0]\nrecentfiles=/keep.txt;\nrecentfilesp=3;\nlastindex=0\n";

TEST(SettingsFile, NoFileGivesTheDefaults) {
    TempFolder dir;
    ReadingHistory h;
    // A value other than the default, so the test shows that loading a missing file resets the
    // index to 0 rather than keeping it.
    h.CurrentIndex = 42;
    lirabo::LoadHistory(In(dir), h);
    EXPECT_EQ(h.HistoryFilesText, "");
    EXPECT_EQ(h.HistoryPositionsText, "");
    EXPECT_EQ(h.HistoryFiles.Count(), 0);
    EXPECT_EQ(h.HistoryPositions.Count(), 0);
    EXPECT_EQ(h.CurrentIndex, 0);
}

TEST(SettingsFile, SaveThenLoadGivesBackTheHistory) {
    TempFolder dir;
    ReadingHistory saved;
    saved.HistoryFilesText = "/home/ann/a.txt;\"/home/ann/my book.txt\";";
    saved.HistoryPositionsText = "0;1250;";
    saved.CurrentIndex = 1;
    // Long values come back whole: no cut at 2047 bytes.
    for (int i = 0; i < 300; ++i) {
        // 300 more entries push each value well past 2047 bytes; with the two entries before them
        // that makes 302 paths, plus the trailing empty entry, which gives the 303 counted below.
        saved.HistoryFilesText += "/home/ann/books/volume" + std::to_string(i) + ".txt;";
        saved.HistoryPositionsText += std::to_string(i * 7) + ";";
    }
    lirabo::SaveHistory(In(dir), saved);

    ReadingHistory loaded;
    lirabo::LoadHistory(In(dir), loaded);
    EXPECT_EQ(loaded.HistoryFilesText, saved.HistoryFilesText);
    EXPECT_EQ(loaded.HistoryPositionsText, saved.HistoryPositionsText);
    EXPECT_EQ(loaded.CurrentIndex, 1);
    EXPECT_EQ(loaded.HistoryFiles.Count(), 303);
    EXPECT_EQ(loaded.HistoryFiles.Get(1), "/home/ann/my book.txt");
    EXPECT_EQ(loaded.HistoryPositions.Get(1), "1250");
}

// A save writes its values out as they are, around the rest of the file:
// lines far more than one write takes and values longer than one, byte for byte.
TEST(SettingsFile, ASaveKeepsEveryByteOfLongValuesAndManyLines) {
    TempFolder dir;
    std::string notes;
    for (int i = 0; i < 20000; ++i)
        notes += "; note " + std::to_string(i) + "\n";
    // 20000 comment lines before the section and a second section after it must survive the save
    // unchanged.
    TempFolder::Write(dir.File("tini.ini"), notes + "[group0]\nlastindex=0\n[other]\nkeep=me\n");
    ReadingHistory saved;
    for (int i = 0; i < 20000; ++i) {
        saved.HistoryFilesText += "/books/" + std::to_string(i) + ".txt;";
        saved.HistoryPositionsText += std::to_string(i) + ";";
    }
    saved.CurrentIndex = 7;
    lirabo::SaveHistory(In(dir), saved);
    // lastindex is updated in place, and the missing keys are added after it, recentfiles first
    // and then recentfilesp.
    EXPECT_EQ(TempFolder::Read(dir.File("tini.ini")),
              notes + "[group0]\nlastindex=7\nrecentfiles=" + saved.HistoryFilesText +
                  "\nrecentfilesp=" + saved.HistoryPositionsText + "\n[other]\nkeep=me\n");
}

// A file of millions of short lines (here 15 MB of line ends on each side of the
// history) is read and saved in about its own size: under an address-space
// limit of 64 MB more than the process holds, where a table of its lines
// alone would take several times the file.
TEST(SettingsFile, MillionsOfLinesReadAndSaveInAboutTheirSize) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer reserves more address space than any limit here";
#endif
    TempFolder dir;
    // 15 << 20 is 15 MiB of newlines, about 15.7 million empty lines, placed on each side of the
    // section.
    const std::string blank(std::size_t{15} << 20, '\n');
    TempFolder::Write(dir.File("tini.ini"), blank + kOldFile + blank);
    // The limit is set in a forked child so that the test process keeps its own address space.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::ifstream status("/proc/self/status");
        std::string line;
        rlim_t held = 0;
        // VmSize in /proc/self/status is given in kB, hence the multiplication by 1024 to get
        // bytes.
        while (std::getline(status, line))
            if (line.rfind("VmSize:", 0) == 0)
                held = std::stoull(line.substr(7)) * 1024;
        // Soft and hard limits are both set to the current size plus 64 MiB. The file is about 31
        // MiB, so holding it together with a table of its lines would go over the limit.
        const rlimit limit{held + (rlim_t{64} << 20), held + (rlim_t{64} << 20)};
        if (held == 0 || setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(2);
        try {
            ReadingHistory h;
            lirabo::LoadHistory(In(dir), h);
            if (h.HistoryFiles.Get(0) != "/keep.txt")
                _exit(3);
            h.CurrentIndex = 5;
            lirabo::SaveHistory(In(dir), h);
        } catch (const std::exception&) {
            // Any exception, including std::bad_alloc when the limit is hit, becomes exit code 1.
            _exit(1);
        }
        // _exit keeps the child from going on to run the rest of the test program after this test
        // body.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: out of memory, 2: no limit set, 3: read wrong";
    std::string saved = kOldFile;
    // 11 is the length of 'lastindex=0'; the expected file is the old one with only that value
    // changed and both newline blocks intact.
    saved.replace(saved.find("lastindex=0"), 11, "lastindex=5");
    EXPECT_EQ(TempFolder::Read(dir.File("tini.ini")), blank + saved + blank);
}

TEST(SettingsFile, ClearedHistoryIsWrittenAsEmptyKeys) {
    TempFolder dir;
    ReadingHistory h;
    h.HistoryFilesText = "/a.txt;";
    h.HistoryPositionsText = "5;";
    h.Rebuild();
    // Clear sets the index to -1 and empties both texts, so the saved keys are present but empty.
    h.Clear();
    lirabo::SaveHistory(In(dir), h);
    EXPECT_EQ(TempFolder::Read(dir.File("tini.ini")),
              "[group0]\nrecentfiles=\nrecentfilesp=\nlastindex=-1\n");
}

TEST(SettingsFile, ReadsHandWrittenFiles) {
    TempFolder dir;
    // CRLF line ends, mixed-case section and key names, spaces around '=' and the hexadecimal
    // index 0x1 are all accepted on load.
    TempFolder::Write(dir.File("tini.ini"),
                      "; Lirabo\r\n[Other]\r\nx=1\r\n[GROUP0]\r\nRecentFiles = /a.txt;/b.txt;\r\n"
                      "RECENTFILESP=10;20;\r\nLastIndex= 0x1\r\n");
    ReadingHistory h;
    lirabo::LoadHistory(In(dir), h);
    EXPECT_EQ(h.HistoryFiles.Count(), 3);
    EXPECT_EQ(h.HistoryPositions.Get(1), "20");
    EXPECT_EQ(h.CurrentIndex, 1);

    h.CurrentIndex = 0;
    lirabo::SaveHistory(In(dir), h);
    // On save the keys are rewritten in lower case with no spaces, the CRLF line ends are kept,
    // and the lines before them stay as they were.
    EXPECT_EQ(TempFolder::Read(dir.File("tini.ini")),
              "; Lirabo\r\n[Other]\r\nx=1\r\n[GROUP0]\r\nrecentfiles=/a.txt;/b.txt;\r\n"
              "recentfilesp=10;20;\r\nlastindex=0\r\n");
}

TEST(SettingsFile, ShortPositionListIsFilledUp) {
    TempFolder dir;
    // Three paths but only one position: the parsed position list is padded with '0' entries to
    // match the four file entries, the trailing empty one included.
    TempFolder::Write(dir.File("tini.ini"), "[group0]\nrecentfiles=/a;/b;/c;\nrecentfilesp=7;\n");
    ReadingHistory h;
    lirabo::LoadHistory(In(dir), h);
    EXPECT_EQ(h.HistoryPositions.Entries(), (std::vector<std::string>{"7", "0", "0", ""}));
    EXPECT_EQ(h.HistoryPositionsText, "7;")
        << "the stored text changes only when a position is recorded";
}

TEST(SettingsFile, FileIsPrivateAndFolderIsMadeAtFirstWrite) {
    TempFolder dir;
    const SettingsFile settings("tini.ini", dir.File("config/lirabo/tini.ini"));
    // The folder config/lirabo does not exist before this save; the save creates it with mode 0700
    // and the file with 0600.
    lirabo::SaveHistory(settings, ReadingHistory{});
    struct stat st {};
    ASSERT_EQ(stat(settings.Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(dir.File("config/lirabo").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A write that fails half-way (here: the file size limit, which binds root too)
// raises the write error and leaves the old file whole.
TEST(SettingsFile, FailedWriteLeavesTheOldFile) {
    TempFolder dir;
    TempFolder::Write(dir.File("tini.ini"), kOldFile);

    ReadingHistory big;
    // A 64 KiB value is far beyond the 4096-byte file size limit set below, so the write fails
    // part way.
    big.HistoryFilesText = std::string(64 * 1024, 'x') + ";";
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 4096;
    // With SIGXFSZ ignored, going over the limit makes the write call return an error instead of
    // killing the process.
    signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    try {
        lirabo::SaveHistory(In(dir), big);
        ADD_FAILURE() << "the write did not fail";
    } catch (const lirabo::EIniFileException& e) {
        EXPECT_STREQ(e.what(), "Unable to write to tini.ini");
    }
    // The limit and the signal are restored before the file is read back, so the later checks run
    // without the limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(TempFolder::Read(dir.File("tini.ini")), kOldFile);
    EXPECT_EQ(std::filesystem::directory_iterator(dir.Path())->path().filename(), "tini.ini")
        << "no temporary file left behind";
}

TEST(SettingsFile, ReadOnlyFolderRaisesTheWriteErrorAndKeepsTheFile) {
    // Root is not stopped by folder permissions, so for root the save would not fail.
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into a read-only folder";
    TempFolder dir;
    TempFolder::Write(dir.File("tini.ini"), kOldFile);
    ReadingHistory h;
    h.HistoryFilesText = "/new.txt;";
    // Mode 0500 takes away write permission on the folder; it is given back before the old file is
    // read and compared.
    chmod(dir.Path().c_str(), 0500);
    EXPECT_THROW(lirabo::SaveHistory(In(dir), h), lirabo::EIniFileException);
    chmod(dir.Path().c_str(), 0700);
    EXPECT_EQ(TempFolder::Read(dir.File("tini.ini")), kOldFile);
}

TEST(SettingsFile, UnwritablePlacesRaiseTheWriteError) {
    TempFolder dir;
    TempFolder::Write(dir.File("plainfile"), "x");
    mkdir(dir.File("folder.ini").c_str(), 0700);
    const std::vector<std::string> places = {
        dir.File("plainfile/lirabo/tini.ini"), // a file where a folder must go
        dir.File("folder.ini"),                // a folder where the file must go
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place);
        EXPECT_THROW(lirabo::SaveHistory(SettingsFile("tini.ini", place), ReadingHistory{}),
                     lirabo::EIniFileException);
    }
    ReadingHistory withBreak;
    // A value with a line break cannot be stored on one key line, so the save throws and no file
    // is created.
    withBreak.HistoryFilesText = "/a\nb.txt;";
    EXPECT_THROW(lirabo::SaveHistory(In(dir), withBreak), lirabo::EIniFileException);
    EXPECT_NE(access(dir.File("tini.ini").c_str(), F_OK), 0) << "nothing written";
}

TEST(SettingsFile, DefaultLocationFollowsXdg) {
    const ScopedEnv configHome("XDG_CONFIG_HOME", "/x/conf");
    const ScopedEnv home("HOME", "/home/ann");
    EXPECT_EQ(lirabo::DefaultSettingsPath(), "/x/conf/lirabo/tini.ini");
    configHome.Set("relative"); // not absolute: ignored
    EXPECT_EQ(lirabo::DefaultSettingsPath(), "/home/ann/.config/lirabo/tini.ini");
    // Set(nullptr) removes the variable, and the path falls back to .config under HOME.
    configHome.Set(nullptr);
    EXPECT_EQ(lirabo::DefaultSettingsPath(), "/home/ann/.config/lirabo/tini.ini");
}

// A settings folder that is not the user's own, or that others may write
// into, is never used: there is then no settings path, and a save into it
// raises the write error and writes nothing.
TEST(SettingsFile, AFolderOthersMayWriteIntoIsNeverUsed) {
    const ScopedEnv home("HOME", "/home/ann");
    struct Case {
        const char* name;
        mode_t mode; // 0: the folder is not made
        bool otherOwner;
        bool used;
    };
    const Case cases[] = {
        {"missing, made at the first save", 0, false, true},
        {"own, private", 0700, false, true},
        {"own, group may write", 0770, false, false},
        {"own, anyone may write", 0777, false, false},
        {"another user's (root only)", 0700, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        // Each case points XDG_CONFIG_HOME at its own temporary folder, so the settings folder is
        // lirabo inside it.
        const ScopedEnv config("XDG_CONFIG_HOME", dir.Path().c_str());
        const std::string folder = dir.File("lirabo");
        if (c.mode != 0) {
            ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
            ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
        }
        // Only root can give the folder another owner; without root, or if chown fails, the case
        // is skipped rather than failed.
        if (c.otherOwner && (geteuid() != 0 || chown(folder.c_str(), 65534, 65534) != 0)) {
            std::printf("[ settings ] a folder of another owner needs root: skipped\n");
            continue;
        }
        // A refused folder gives an empty settings path rather than some other location.
        EXPECT_EQ(lirabo::DefaultSettingsPath(), c.used ? folder + "/tini.ini" : "");
        const SettingsFile settings("tini.ini", folder + "/tini.ini");
        ReadingHistory h;
        h.HistoryFilesText = "/a.txt;";
        h.HistoryPositionsText = "0;";
        if (c.used) {
            EXPECT_NO_THROW(lirabo::SaveHistory(settings, h));
        } else {
            EXPECT_THROW(lirabo::SaveHistory(settings, h), lirabo::EIniFileException);
            // A refused save must throw before it creates the file.
            EXPECT_NE(access(settings.Path().c_str(), F_OK), 0) << "written into";
        }
    }
}

// With no HOME and no passwd entry (a container's user), there is no folder of
// the user's own: no settings path, rather than a shared one such as /tmp.
TEST(SettingsFile, NoHomeGivesNoSettingsPath) {
    // This user must have no passwd entry, which is checked below, so no home folder can be looked
    // up for it.
    constexpr uid_t kUnknownUser = 54321;
    if (geteuid() != 0)
        GTEST_SKIP() << "becoming a user without a passwd entry needs root";
    if (getpwuid(kUnknownUser) != nullptr)
        GTEST_SKIP() << "user " << kUnknownUser << " has a passwd entry here";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Both variables are removed and the user is changed only in the child, so only the passwd
        // lookup is left to find a home; exit 0 means no path was given.
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("HOME");
        if (setuid(kUnknownUser) != 0)
            _exit(2);
        _exit(lirabo::DefaultSettingsPath().empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a settings path was given, 2: setuid failed";
}

} // namespace
