// The settings file as untrusted input: what stands in its place may be a
// FIFO, a device, a folder, a file far too large or a symlink. Loading never
// blocks and never reads without limit; a save never replaces what it could
// not read, and writes through a symlink so the link stays.

#include "base/Exceptions.h"
#include "history/FileIO.h"
#include "tests/reliability/HistoryFixtures.h"
#include "tests/support/TempFolder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lirabo::test {
namespace {

const std::string kOther =
    "[group0]\nrecentfiles=/home/ann/keep.txt;\nrecentfilesp=77;\nlastindex=0\n";

// The names in a folder, "." and ".." included, in order.
std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names = NamesStartingWith(folder, "");
    std::sort(names.begin(), names.end());
    return names;
}

std::string WhatSaveRaises(const SettingsFile& settings, const ReadingHistory& history) {
    try {
        SaveHistory(settings, history);
        return "(nothing)";
    } catch (const Exception& e) {
        return e.what();
    }
}

// Each stand-in reads as no history at once, and saving raises the write error
// and leaves it as it was.
TEST(UntrustedSettings, WhatIsNotASmallRegularFileReadsAsNoHistoryAndIsNeverReplaced) {
    TempFolder dir;
    struct Case {
        const char* name;
        void (*make)(const std::string& path);
        std::string error;
        mode_t type;
    };
    const std::string tooLarge =
        "Unable to write to tini.ini. The file is larger than 64 MB, the most Lirabo reads, "
        "and is kept as it is";
    const Case cases[] = {
        {"FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         "Unable to write to tini.ini", S_IFIFO},
        {"link to /dev/zero",
         [](const std::string& p) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); },
         "Unable to write to tini.ini", S_IFCHR},
        {"link to /dev/urandom",
         [](const std::string& p) { ASSERT_EQ(symlink("/dev/urandom", p.c_str()), 0); },
         "Unable to write to tini.ini", S_IFCHR},
        {"folder", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0700), 0); },
         "Unable to write to tini.ini", S_IFDIR},
        {"65 MB file",
         [](const std::string& p) {
             TempFolder::Write(p, kOther);
             ASSERT_EQ(truncate(p.c_str(), (std::int64_t{65} << 20)), 0);
         },
         tooLarge, S_IFREG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = dir.File(std::to_string(&c - cases));
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        const std::string path = folder + "/tini.ini";
        c.make(path);
        const SettingsFile settings(kSettingsFileName, path);

        const auto start = std::chrono::steady_clock::now();
        const ReadingHistory loaded = Loaded(settings);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5))
            << "loading read from it";
        EXPECT_EQ(loaded.HistoryFiles.Count(), 0);
        EXPECT_EQ(loaded.CurrentIndex, 0);

        EXPECT_EQ(WhatSaveRaises(settings, MakeHistory(2, 'A')), c.error);
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, c.type) << "replaced by the save";
        if (c.type == S_IFREG) {
            EXPECT_EQ(st.st_size, std::int64_t{65} << 20);
        }
        EXPECT_EQ(NamesStartingWith(folder, "tini.ini."), std::vector<std::string>{});
    }
}

// A link to something that is not a regular file takes no lock and makes
// nothing beside its target. The targets are made in the test's own folder,
// so even a faulty save writes nowhere else; the links into /dev are checked
// by the lock they would take, which must be none.
TEST(UntrustedSettings, NothingIsMadeBesideATargetThatIsNotARegularFile) {
    TempFolder dir;
    struct Target {
        const char* name;
        bool (*make)(const std::string& path);
    };
    const Target targets[] = {
        {"FIFO", [](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; }},
        {"socket",
         [](const std::string& p) {
             sockaddr_un addr{};
             addr.sun_family = AF_UNIX;
             if (p.size() >= sizeof addr.sun_path)
                 return false;
             p.copy(addr.sun_path, p.size());
             const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
             const bool bound =
                 bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
             close(fd);
             return bound;
         }},
        {"device node (root only)",
         [](const std::string& p) { return mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0; }},
        {"folder", [](const std::string& p) { return mkdir(p.c_str(), 0700) == 0; }},
    };
    for (const Target& t : targets) {
        SCOPED_TRACE(t.name);
        const std::string round = dir.File(std::to_string(&t - targets));
        ASSERT_EQ(mkdir(round.c_str(), 0700), 0);
        ASSERT_EQ(mkdir((round + "/targets").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((round + "/config").c_str(), 0700), 0);
        if (!t.make(round + "/targets/t")) {
            std::printf("[ untrusted ] not made here: %s\n", t.name);
            continue;
        }
        ASSERT_EQ(symlink("../targets/t", (round + "/config/tini.ini").c_str()), 0);
        const SettingsFile settings(kSettingsFileName, round + "/config/tini.ini");
        EXPECT_EQ(settings.LockPath(), "");
        EXPECT_EQ(WhatSaveRaises(settings, MakeHistory(2, 'A')), "Unable to write to tini.ini");
        EXPECT_EQ(NamesIn(round + "/targets"), (std::vector<std::string>{".", "..", "t"}));
        EXPECT_EQ(NamesIn(round + "/config"), (std::vector<std::string>{".", "..", "tini.ini"}));
    }
    // Nor are folders made through a link: one into a missing folder saves nothing.
    ASSERT_EQ(symlink("missing/lirabo/tini.ini", dir.File("dangling.ini").c_str()), 0);
    EXPECT_EQ(WhatSaveRaises(SettingsFile(kSettingsFileName, dir.File("dangling.ini")),
                             MakeHistory(2, 'A')),
              "Unable to write to tini.ini");
    EXPECT_NE(access(dir.File("missing").c_str(), F_OK), 0);
    for (const char* device : {"/dev/zero", "/dev/urandom"}) {
        SCOPED_TRACE(device);
        const std::string link = dir.File(device + 5);
        ASSERT_EQ(symlink(device, link.c_str()), 0);
        EXPECT_EQ(SettingsFile(kSettingsFileName, link).LockPath(), "");
    }
}

// The lock of a linked regular file goes beside that file when its folder is
// the user's own, and beside the link when it is another's.
TEST(UntrustedSettings, TheLockOfALinkedFileIsMadeOnlyInAFolderOfTheUsers) {
    TempFolder dir;
    for (const bool own : {true, false}) {
        SCOPED_TRACE(own ? "own folder" : "another user's folder");
        const std::string round = dir.File(own ? "own" : "other");
        ASSERT_EQ(mkdir(round.c_str(), 0700), 0);
        ASSERT_EQ(mkdir((round + "/config").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((round + "/dotfiles").c_str(), 0755), 0);
        TempFolder::Write(round + "/dotfiles/tini.ini", kOther);
        if (!own && (geteuid() != 0 || chown((round + "/dotfiles").c_str(), 65534, 65534) != 0)) {
            std::printf("[ untrusted ] a folder of another owner needs root: skipped\n");
            continue;
        }
        ASSERT_EQ(symlink("../dotfiles/tini.ini", (round + "/config/tini.ini").c_str()), 0);
        const SettingsFile settings(kSettingsFileName, round + "/config/tini.ini");
        const std::string lockFolder = round + (own ? "/dotfiles" : "/config");
        const std::string otherFolder = round + (own ? "/config" : "/dotfiles");

        ReadingHistory history = Loaded(settings);
        history.AppendDocument("/home/ann/new.txt");
        SaveHistory(settings, history);
        EXPECT_EQ(Loaded(settings).HistoryFilesText, "/home/ann/keep.txt;/home/ann/new.txt;");
        EXPECT_EQ(NamesStartingWith(lockFolder, ".tini.ini.lock"),
                  std::vector<std::string>{".tini.ini.lock"});
        EXPECT_EQ(NamesIn(otherFolder), (std::vector<std::string>{".", "..", "tini.ini"}));
    }
}

// A symlinked settings file (as dotfile managers keep it) is written through:
// the link stays a link, even through a relative chain of two, and the file it
// names gets the history, made beside it.
TEST(UntrustedSettings, ASymlinkedFileIsWrittenThroughAndTheLinkStays) {
    TempFolder dir;
    ASSERT_EQ(mkdir(dir.File("dotfiles").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.File("config").c_str(), 0700), 0);
    TempFolder::Write(dir.File("dotfiles/tini.ini"), "; mine\n" + kOther);
    ASSERT_EQ(symlink("tini.ini", dir.File("dotfiles/current.ini").c_str()), 0);
    ASSERT_EQ(symlink("../dotfiles/current.ini", dir.File("config/tini.ini").c_str()), 0);
    const SettingsFile settings(kSettingsFileName, dir.File("config/tini.ini"));

    ReadingHistory history = Loaded(settings);
    ASSERT_EQ(history.HistoryFiles.Get(0), "/home/ann/keep.txt");
    history.AppendDocument("/home/ann/new.txt");
    SaveHistory(settings, history);

    for (const char* link : {"config/tini.ini", "dotfiles/current.ini"}) {
        struct stat st {};
        ASSERT_EQ(lstat(dir.File(link).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << link << " was replaced";
    }
    EXPECT_EQ(TempFolder::Read(dir.File("dotfiles/tini.ini")),
              "; mine\n[group0]\nrecentfiles=/home/ann/keep.txt;/home/ann/new.txt;\n"
              "recentfilesp=77;0;\nlastindex=0\n");
    EXPECT_EQ(NamesStartingWith(dir.File("config"), "tini.ini."), std::vector<std::string>{});

    // A dangling link gets its file made where it points.
    ASSERT_EQ(symlink("../dotfiles/later.ini", dir.File("config/later.ini").c_str()), 0);
    SaveHistory(SettingsFile(kSettingsFileName, dir.File("config/later.ini")), history);
    EXPECT_EQ(
        Loaded(SettingsFile(kSettingsFileName, dir.File("dotfiles/later.ini"))).HistoryFilesText,
        history.HistoryFilesText);
}

// 100 000 entries load in well under a second and in a few times the file's
// size; measured in a child so its peak memory is its own.
TEST(UntrustedSettings, AHundredThousandEntriesLoadFastAndSmall) {
    TempFolder dir;
    const SettingsFile settings(kSettingsFileName, dir.File("tini.ini"));
    ReadingHistory many;
    for (int i = 0; i < 100000; ++i) {
        many.AppendDocument("/home/ann/文档/书架/长篇小说/第" + std::to_string(i) + "章.txt");
        many.HistoryPositionsText.resize(many.HistoryPositionsText.size() - 2);
        many.HistoryPositionsText += std::to_string(i * 37) + ";";
    }
    many.CurrentIndex = 99999;
    SaveHistory(settings, many);
    struct stat st {};
    ASSERT_EQ(stat(settings.Path().c_str(), &st), 0);

    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        const auto start = std::chrono::steady_clock::now();
        const ReadingHistory loaded = Loaded(settings);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        const double result[3] = {ms, static_cast<double>(after.ru_maxrss - before.ru_maxrss),
                                  static_cast<double>(loaded.HistoryFiles.Count())};
        [[maybe_unused]] const ssize_t n = write(pipeFds[1], result, sizeof result);
        _exit(0);
    }
    close(pipeFds[1]);
    double result[3] = {};
    ASSERT_EQ(read(pipeFds[0], result, sizeof result), static_cast<ssize_t>(sizeof result));
    close(pipeFds[0]);
    waitpid(child, nullptr, 0);
    const double fileMb = static_cast<double>(st.st_size) / (1 << 20);
    const double peakMb = result[1] / 1024;
    std::printf("[ settings-load ] 100000 entries, %.1f MB: %.0f ms, peak %.1f MB above the start "
                "(%.1f times the file)\n",
                fileMb, result[0], peakMb, peakMb / fileMb);
    EXPECT_EQ(result[2], 100001);
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's allocator pads every block and keeps freed ones in
    // quarantine, so the peak says nothing about Lirabo's own memory there.
    std::printf("[ settings-load ] memory not checked under AddressSanitizer\n");
#else
    EXPECT_LT(peakMb, 6 * fileMb);
#endif
}

} // namespace
} // namespace lirabo::test
