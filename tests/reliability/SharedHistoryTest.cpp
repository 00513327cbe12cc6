// Two readers on one settings file, each a process of its own holding its
// history in memory as a window does: whatever the order of their saves, the
// file ends up with both readers' documents and the latest reading, byte for
// byte as the merge rule says. A lock left by a killed process or held too
// long never stops a save.

#include "history/FileIO.h"
#include "history/HistoryMerge.h"
#include "tests/reliability/HistoryFixtures.h"
#include "tests/support/TempFolder.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace lirabo::test {
namespace {

// A reader process, told what to do one line at a time:
//   load | append PATH (saved, loaded and opened, as a drop does) | open PATH
//   | record N | clear (and save) | save
// and answering each with one line: "ok" or the error's message.
class Reader {
public:
    // Forks one reader. The child builds its own SettingsFile with this lock wait and serves
    // commands until its input ends. The parent keeps only the write end of the command pipe and
    // the read end of the answer pipe.
    explicit Reader(const std::string& settingsPath,
                    std::chrono::milliseconds lockWait = std::chrono::milliseconds(2000)) {
        // toChild carries command lines to the child, and fromChild carries answer lines back.
        int toChild[2];
        int fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0)
            throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            // The child must close its copy of the command pipe's write end, or it would never see
            // end of input when the parent closes in_.
            close(toChild[1]);
            close(fromChild[0]);
            SettingsFile settings(kSettingsFileName, settingsPath);
            settings.SetLockWait(lockWait);
            // Serve ends in _exit, so the child never falls through into the parent's code below.
            Serve(settings, toChild[0], fromChild[1]);
        }
        // Closing the child's ends here means Answer's read returns 0 once the child is gone,
        // instead of blocking for good.
        close(toChild[0]);
        close(fromChild[1]);
        in_ = toChild[1];
        out_ = fromChild[0];
    }
    // Closing in_ ends Serve's loop. SIGKILL still stops a child that is busy, and waitpid reaps
    // it so nothing is left behind between cases.
    ~Reader() {
        close(in_);
        close(out_);
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    // A copy would close the same descriptors and kill the same child a second time.
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    std::string operator()(const std::string& command) const {
        // "(write failed)" is never "ok", so a short write fails the caller's assertion.
        return Send(command) ? Answer() : "(write failed)";
    }
    // The command alone, so that two readers can be set going together.
    [[nodiscard]] bool Send(const std::string& command) const {
        const std::string line = command + "\n";
        return write(in_, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    }
    // Reads one byte at a time up to the newline. At end of input it returns what it has, often
    // empty, so a dead child shows up as a wrong answer rather than a hang.
    [[nodiscard]] std::string Answer() const {
        std::string answer;
        char c = 0;
        while (read(out_, &c, 1) == 1 && c != '\n')
            answer += c;
        return answer;
    }

private:
    // Splits each complete line at its first blank. "record 70" gives word "record" and arg "70".
    // "load" gives arg "" because the line and the word are the same length. "append /d/my
    // book.txt" keeps the blank inside the path. An unknown word does nothing and answers "ok".
    [[noreturn]] static void Serve(const SettingsFile& settings, int in, int out) {
        // history and changes live across commands, so the reader keeps its state between saves,
        // as a window does.
        ReadingHistory history;
        HistoryChanges changes;
        std::string line;
        char c = 0;
        while (read(in, &c, 1) == 1) {
            if (c != '\n') {
                line += c;
                continue;
            }
            std::string answer = "ok";
            const std::string word = line.substr(0, line.find(' '));
            const std::string arg = line.size() > word.size() ? line.substr(word.size() + 1) : "";
            // Any exception's message becomes the answer, so the parent's assertion prints it. A
            // non-numeric record argument makes stoi throw.
            try {
                if (word == "load") {
                    LoadHistory(settings, history);
                    changes.Synced(history);
                } else if (word == "append") {
                    changes.AppendDocument(history, arg);
                    SaveMergedHistory(settings, history, changes);
                    // After the merged save, the reload picks up what the other reader wrote. Its
                    // document is then reopened by its index in the reloaded list, which the merge
                    // may have moved.
                    LoadHistory(settings, history); // as the window does after a drop
                    changes.Synced(history);
                    history.CurrentIndex = history.Find(arg);
                } else if (word == "open") {
                    history.CurrentIndex = history.Find(arg);
                } else if (word == "record") {
                    changes.RecordPosition(history, std::stoi(arg));
                } else if (word == "clear") {
                    changes.Clear(history);
                    SaveMergedHistory(settings, history, changes);
                } else if (word == "save") {
                    SaveMergedHistory(settings, history, changes);
                }
            } catch (const std::exception& e) {
                answer = e.what();
            }
            answer += "\n";
            // A failed write means no one reads the answers any more, so the loop ends.
            if (write(out, answer.data(), answer.size()) < 0)
                break;
            line.clear();
        }
        // _exit skips the static and test-framework destructors copied from the parent, which must
        // not run a second time in the child.
        _exit(0);
    }

    // Stays -1 until the constructor stores the child's pid. in_ and out_ are the parent's pipe
    // ends.
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
};

// Stored("/d/x.txt;", "10;", 0) gives
// "[group0]\nrecentfiles=/d/x.txt;\nrecentfilesp=10;\nlastindex=0\n", the exact bytes expected in
// the file.
std::string Stored(const std::string& files, const std::string& positions, int last) {
    return "[group0]\nrecentfiles=" + files + "\nrecentfilesp=" + positions +
           "\nlastindex=" + std::to_string(last) + "\n";
}

// Each case writes `before`, and both readers load it. Steps run one at a time, each waiting for
// its answer, and the file must then equal `after` byte for byte.
TEST(SharedHistory, TwoReadersMergeWhateverTheOrderOfTheirSaves) {
    struct Step {
        char reader; // 'A' or 'B'
        std::string command;
    };
    struct Case {
        const char* name;
        std::string before;
        std::vector<Step> steps;
        std::string after;
    };
    const std::string start = Stored("/d/x.txt;", "10;", 0);
    // In "an idle reader", B records 10, the value it loaded, and the expected file keeps A's 4000
    // for /d/x.txt.
    const std::vector<Case> cases = {
        {"both append",
         start,
         {{'B', "append /d/b1.txt"},
          {'B', "append /d/b2.txt"},
          {'B', "append /d/b3.txt"},
          {'A', "append /d/a.txt"},
          {'A', "save"}},
         Stored("/d/x.txt;/d/b1.txt;/d/b2.txt;/d/b3.txt;/d/a.txt;", "10;0;0;0;0;", 4)},
        {"both append the same document",
         start,
         {{'B', "append /d/same.txt"},
          {'A', "append /d/same.txt"},
          {'A', "record 70"},
          {'A', "save"}},
         Stored("/d/x.txt;/d/same.txt;", "10;70;", 1)},
        {"one appends while the other reads on",
         start,
         {{'A', "open /d/x.txt"},
          {'A', "record 900"},
          {'B', "append /d/b.txt"},
          {'B', "record 5"},
          {'A', "save"},
          {'B', "save"}},
         Stored("/d/x.txt;/d/b.txt;", "900;5;", 1)},
        {"an idle reader does not put an old place back",
         Stored("/d/x.txt;/d/y.txt;", "10;20;", 0),
         {{'A', "open /d/x.txt"},
          {'B', "open /d/x.txt"},
          {'A', "record 4000"},
          {'A', "save"},
          {'B', "record 10"},
          {'B', "save"}},
         Stored("/d/x.txt;/d/y.txt;", "4000;20;", 0)},
        {"a reader showing nothing keeps the other's current document",
         Stored("/d/x.txt;", "10;", -1),
         {{'B', "append /d/b.txt"}, {'B', "save"}, {'A', "save"}},
         Stored("/d/x.txt;/d/b.txt;", "10;0;", 1)},
        {"clear, then the other appends",
         start,
         {{'A', "clear"}, {'B', "append /d/b.txt"}, {'A', "save"}},
         Stored("/d/b.txt;", "0;", -1)},
        {"the other appends, then clear",
         start,
         {{'B', "append /d/b.txt"}, {'A', "clear"}, {'B', "record 33"}, {'B', "save"}},
         Stored("", "", -1)},
        {"clear, then both append",
         start,
         {{'A', "clear"}, {'A', "append /d/a.txt"}, {'B', "append /d/b.txt"}, {'A', "save"}},
         Stored("/d/a.txt;/d/b.txt;", "0;0;", 0)},
        {"paths with blanks keep their quoted form",
         start,
         {{'B', "append /d/my book.txt"}, {'A', "append /d/a;b.txt"}},
         Stored("/d/x.txt;\"/d/my book.txt\";\"/d/a;b.txt\";", "10;0;0;", 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const std::string path = dir.File("tini.ini");
        TempFolder::Write(path, c.before);
        // Two processes, one per reader. They are destroyed at the end of each pass, and also when
        // an ASSERT returns early.
        const Reader a(path);
        const Reader b(path);
        ASSERT_EQ(a("load"), "ok");
        ASSERT_EQ(b("load"), "ok");
        for (const Step& step : c.steps)
            ASSERT_EQ((step.reader == 'A' ? a : b)(step.command), "ok") << step.command;
        EXPECT_EQ(TempFolder::Read(path), c.after);
    }
}

// A lone reader writes what it holds, exactly as before there was a merge.
TEST(SharedHistory, ALoneReaderWritesWhatItHolds) {
    TempFolder dir;
    const std::string path = dir.File("tini.ini");
    // A hand-edited file: short positions, odd spacing, another section.
    const std::string before = "; mine\n[group0]\nrecentfiles = "
                               "/d/x.txt;/d/y.txt;\nrecentfilesp=7;\nlastindex=1\n[other]\nk=v\n";
    TempFolder::Write(path, before);
    const Reader a(path);
    ASSERT_EQ(a("load"), "ok");
    ASSERT_EQ(a("save"), "ok");
    // Only the blanks around '=' change. The comment line and the [other] section are kept.
    EXPECT_EQ(TempFolder::Read(path),
              "; mine\n[group0]\nrecentfiles=/d/x.txt;/d/y.txt;\nrecentfilesp=7;\nlastindex=1\n"
              "[other]\nk=v\n");
    ASSERT_EQ(a("open /d/y.txt"), "ok");
    ASSERT_EQ(a("record 12"), "ok");
    // Append saves before it sets CurrentIndex. The file therefore gets lastindex=1, for /d/y.txt,
    // and the short positions list "7;" grows to y's 12 and z's 0.
    ASSERT_EQ(a("append /d/z.txt"), "ok");
    EXPECT_EQ(TempFolder::Read(path),
              "; mine\n[group0]\nrecentfiles=/d/x.txt;/d/y.txt;/d/z.txt;\nrecentfilesp=7;12;0;\n"
              "lastindex=1\n[other]\nk=v\n");
}

TEST(SharedHistory, ALockOfAKilledProcessOrOneHeldTooLongNeverStopsASave) {
    TempFolder dir;
    const std::string path = dir.File("tini.ini");
    TempFolder::Write(path, Stored("/d/x.txt;", "10;", 0));
    SettingsFile settings(kSettingsFileName, path);
    // The holder's lock below outlasts this 200 ms wait, yet the save further down must still
    // write.
    settings.SetLockWait(std::chrono::milliseconds(200));

    for (const bool killed : {true, false}) {
        SCOPED_TRACE(killed ? "killed holder" : "live holder");
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t holder = fork();
        ASSERT_GE(holder, 0);
        // The holder takes the lock without waiting, reports 'y' or 'n', then pauses until killed.
        if (holder == 0) {
            const FileLock lock(settings.LockPath(), std::chrono::milliseconds(0));
            [[maybe_unused]] const ssize_t n = write(ready[1], lock.Held() ? "y" : "n", 1);
            pause();
            _exit(0);
        }
        char held = 0;
        // Blocks until the holder has tried for the lock, so the checks below never run before it.
        ASSERT_EQ(read(ready[0], &held, 1), 1);
        close(ready[0]);
        close(ready[1]);
        ASSERT_EQ(held, 'y');
        if (killed) {
            kill(holder, SIGKILL);
            waitpid(holder, nullptr, 0);
            // Once its process is killed, the lock can be taken again at once.
            EXPECT_TRUE(FileLock(settings.LockPath(), std::chrono::milliseconds(0)).Held())
                << "the lock outlived its process";
        } else {
            EXPECT_FALSE(FileLock(settings.LockPath(), std::chrono::milliseconds(0)).Held());
        }

        // Loaded afresh each pass, so the second pass builds on the first pass's save.
        ReadingHistory history = Loaded(settings);
        HistoryChanges changes;
        changes.Synced(history);
        changes.AppendDocument(history, killed ? "/d/after-kill.txt" : "/d/unlocked.txt");
        SaveMergedHistory(settings, history, changes);
        // The live holder is killed only after the save, so that save ran while the lock was held.
        if (!killed) {
            kill(holder, SIGKILL);
            waitpid(holder, nullptr, 0);
        }
    }
    EXPECT_EQ(TempFolder::Read(path),
              Stored("/d/x.txt;/d/after-kill.txt;/d/unlocked.txt;", "10;0;0;", 0));
}

// A save that comes between another save's read and its rename is never
// written over: the other save finds the file changed and merges again.
TEST(SharedHistory, ASaveBetweenAnotherSavesReadAndRenameIsMergedIn) {
    TempFolder dir;
    const std::string path = dir.File("tini.ini");
    TempFolder::Write(path, Stored("/d/x.txt;", "10;", 0));
    SettingsFile settings(kSettingsFileName, path);
    // The callback below runs a second, nested save on this same file.
    settings.SetLockWait(std::chrono::milliseconds(0));

    ReadingHistory a = Loaded(settings);
    HistoryChanges aChanges;
    aChanges.Synced(a);
    aChanges.AppendDocument(a, "/d/a.txt");
    ReadingHistory b = Loaded(settings);
    HistoryChanges bChanges;
    bChanges.Synced(b);
    // B records 900 on /d/x.txt, which is index 0.
    b.CurrentIndex = 0;
    bChanges.RecordPosition(b, 900);
    bChanges.AppendDocument(b, "/d/b.txt");

    int asked = 0;
    ReadingHistory merged;
    std::string index;
    // The callback gets the file's current contents and returns the keys to write, merging a's
    // changes the way a save does.
    settings.Update(kHistorySection, [&](const IniFile& now) {
        // Only on the first call does B save, after the file was read and before it is renamed.
        if (asked++ == 0)
            SaveMergedHistory(settings, b, bChanges); // the other reader, between read and rename
        ReadingHistory stored;
        ReadHistory(now, stored);
        merged = MergeHistory(stored, a, aChanges);
        index = std::to_string(merged.CurrentIndex);
        return SettingsFile::Values{{kFilesKey, merged.HistoryFilesText},
                                    {kPositionsKey, merged.HistoryPositionsText},
                                    {kLastIndexKey, index}};
    });
    // Two calls: the first merge is dropped because the file changed under it, and the second
    // takes in B's save.
    EXPECT_EQ(asked, 2);
    // B's document comes before a's, and B's 900 is kept for /d/x.txt.
    EXPECT_EQ(TempFolder::Read(path), Stored("/d/x.txt;/d/b.txt;/d/a.txt;", "900;0;0;", 0));
}

// The lock held by a stopped process: two readers that drop a document and
// read on, and save at the same moment, round after round, lose nothing.
TEST(SharedHistory, TwoReadersSavingTogetherPastAStuckLockLoseNothing) {
    TempFolder dir;
    const std::string path = dir.File("tini.ini");
    TempFolder::Write(path, Stored("/d/x.txt;", "10;", 0));
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    // The holder takes the lock and stops itself, so a live but stopped process holds the lock for
    // the rest of the test.
    if (holder == 0) {
        const FileLock lock(SettingsFile(kSettingsFileName, path).LockPath(),
                            std::chrono::milliseconds(0));
        raise(SIGSTOP);
        _exit(0);
    }
    // Kills and reaps the holder even when an ASSERT leaves the test early.
    struct Reap {
        pid_t pid;
        ~Reap() {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } const reap{holder};
    int status = 0;
    // WUNTRACED makes waitpid return when the child stops, so the lock is known to be taken before
    // the readers start.
    ASSERT_EQ(waitpid(holder, &status, WUNTRACED), holder);
    ASSERT_TRUE(WIFSTOPPED(status));
    ASSERT_FALSE(
        FileLock(SettingsFile(kSettingsFileName, path).LockPath(), std::chrono::milliseconds(0))
            .Held());
    {
        // A 20 ms lock wait lets each save get past the stuck lock quickly.
        const Reader a(path, std::chrono::milliseconds(20));
        const Reader b(path, std::chrono::milliseconds(20));
        ASSERT_EQ(a("load"), "ok");
        ASSERT_EQ(b("load"), "ok");
        std::string files = "/d/x.txt;";
        std::string positions = "10;";
        for (int round = 0; round < 15; ++round) {
            SCOPED_TRACE(round);
            const std::string n = std::to_string(round);
            // Both appends are sent before either answer is read, so the two saves run at the same
            // time. The saves below work the same way.
            for (const auto& [reader, name] : {std::pair{&a, "a"}, std::pair{&b, "b"}}) {
                ASSERT_TRUE(reader->Send("append /d/" + std::string(name) + n + ".txt"));
            }
            ASSERT_EQ(a.Answer(), "ok");
            ASSERT_EQ(b.Answer(), "ok");
            ASSERT_EQ(a("record " + std::to_string(1000 + round)), "ok");
            ASSERT_EQ(b("record " + std::to_string(2000 + round)), "ok");
            ASSERT_TRUE(a.Send("save"));
            ASSERT_TRUE(b.Send("save"));
            ASSERT_EQ(a.Answer(), "ok");
            ASSERT_EQ(b.Answer(), "ok");
        }
        // Every document must be there, with the place its own reader recorded: 1000 + round for a
        // and 2000 + round for b.
        const ReadingHistory stored = Loaded(SettingsFile(kSettingsFileName, path));
        for (int round = 0; round < 15; ++round) {
            for (const char* name : {"a", "b"}) {
                const std::string doc = "/d/" + std::string(name) + std::to_string(round) + ".txt";
                const std::int32_t at = stored.Find(doc);
                ASSERT_GE(at, 0) << doc << " lost";
                EXPECT_EQ(stored.HistoryPositions.Get(at),
                          std::to_string((name[0] == 'a' ? 1000 : 2000) + round))
                    << "the place in " << doc << " lost";
            }
        }
        EXPECT_EQ(stored.HistoryFiles.Count(), 32);
    }
}

} // namespace
} // namespace lirabo::test
