// lirabo-inspect as a maintainer runs it: the program itself in a child
// process, its standard output and exit code.

#include "tests/support/TempFolder.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace lirabo {
namespace {

using test::TempFolder;

struct Outcome {
    int exitCode = -1; // -1: ended by a signal
    std::string out;   // at most `keep` bytes of it
    std::size_t outBytes = 0;
    std::string err;
};

// Reads both pipes to their ends; keeps at most `keep` bytes of standard output.
void Drain(int outFd, int errFd, Outcome& o, std::size_t keep) {
    char buf[65536];
    for (int open = 2; open > 0;) {
        fd_set fds;
        FD_ZERO(&fds);
        if (outFd >= 0)
            FD_SET(outFd, &fds);
        if (errFd >= 0)
            FD_SET(errFd, &fds);
        if (select(std::max(outFd, errFd) + 1, &fds, nullptr, nullptr, nullptr) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        for (int* fd : {&outFd, &errFd}) {
            if (*fd < 0 || !FD_ISSET(*fd, &fds))
                continue;
            const ssize_t n = read(*fd, buf, sizeof buf);
            if (n <= 0) {
                close(*fd);
                *fd = -1;
                --open;
                continue;
            }
            const auto got = static_cast<std::size_t>(n);
            if (fd == &outFd) {
                o.outBytes += got;
                if (o.out.size() < keep)
                    o.out.append(buf, std::min(got, keep - o.out.size()));
            } else {
                o.err.append(buf, got);
            }
        }
    }
}

// Runs lirabo-inspect with `args`, XDG_CONFIG_HOME set to `config` when given,
// and its address space limited to `addressSpace` bytes when not 0.
Outcome Inspect(const std::vector<std::string>& args, const std::string& config = {},
                rlim_t addressSpace = 0, std::size_t keep = std::size_t{1} << 20) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        close(out[0]);
        close(err[0]);
        if (!config.empty())
            setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        if (addressSpace != 0) {
            const rlimit limit{addressSpace, addressSpace};
            setrlimit(RLIMIT_AS, &limit);
        }
        std::vector<char*> argv{const_cast<char*>(LIRABO_INSPECT)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(LIRABO_INSPECT, argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    Outcome o;
    Drain(out[0], err[0], o, keep);
    int status = 0;
    waitpid(child, &status, 0);
    o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return o;
}

TEST(Inspect, HistoryAsTheReaderLoadsIt) {
    const TempFolder dir;
    const std::string ini = dir.File("tini.ini");
    TempFolder::Write(ini, "[group0]\nrecentfiles=/books/a.txt;\"/books/my b.rtf\";\n"
                           "recentfilesp=120;0;\nlastindex=1\n");
    Outcome o = Inspect({"history", ini});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.out, "settings file: " + ini +
                         "\ncurrent entry: 1\ndocuments: 2\n"
                         "  0  position 120  /books/a.txt\n"
                         "* 1  position 0  /books/my b.rtf\n");

    o = Inspect({"history", "--json", ini});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.out, "{\"recentfiles\": \"/books/a.txt;\\\"/books/my b.rtf\\\";\", "
                     "\"recentfilesp\": \"120;0;\", "
                     "\"files\": [\"/books/a.txt\", \"/books/my b.rtf\", \"\"], "
                     "\"positions\": [\"120\", \"0\", \"\"], \"lastindex\": 1}\n");

    // The reader's own file by default, not made yet; a named file must exist.
    o = Inspect({"history"}, dir.Path());
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.out, "settings file: " + dir.Path() +
                         "/lirabo/tini.ini (not made yet)\ncurrent entry: 0\ndocuments: 0\n");
    o = Inspect({"history", dir.File("none.ini")});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_TRUE(o.out.empty());
    EXPECT_NE(o.err.find("none.ini"), std::string::npos) << o.err;
    EXPECT_EQ(Inspect({"history", "--bad"}).exitCode, 2);
}

TEST(Inspect, DocumentAsTheReaderShowsIt) {
    const TempFolder dir;
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> options;
        std::string out;
    };
    const Case cases[] = {
        {"plain.txt",
         "\xE7\xAC\xAC\xE4\xB8\x80\xE8\xA1\x8C\r\nline two\n",
         {},
         "format: plain\nencoding: UTF-8\n\n\xE7\xAC\xAC\xE4\xB8\x80\xE8\xA1\x8C\nline two\n\n"},
        // the JSON line is the view's format, read back: 15 points from \fs30
        {"rich.rtf",
         "{\\rtf1\\ansi{\\fonttbl{\\f1 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}"
         "\\qc a{\\b\\f1\\fs30\\cf1 b}\\line c\\par}",
         {"--formats"},
         "format: rtf\nencoding: windows-1252\n\nab\xE2\x80\xA8"
         "c\n"
         "{\"alignment\": \"center\", \"leftIndent\": 0, \"rightIndent\": 0, "
         "\"firstLineIndent\": 0, \"spaceBefore\": 0, \"spaceAfter\": 0, \"lineSpacing\": 0, "
         "\"runs\": [{\"offset\": 1, \"length\": 1, \"bold\": true, \"italic\": false, "
         "\"underline\": false, \"size\": 15, \"font\": \"Arial\", \"colour\": \"#ff0000\"}]}\n"},
        {"without --formats",
         "{\\rtf1\\b a\\par b}",
         {},
         "format: rtf\nencoding: windows-1252\n\na\nb\n"},
        {"headings",
         "Prologue\nChapter 1\nrain\nChapter 2\n",
         {"--headings"},
         "format: plain\nencoding: UTF-8\n\nheadings: 3\n0 1 Prologue\n9 1 Chapter 1\n"
         "24 1 Chapter 2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("doc");
        TempFolder::Write(path, c.bytes);
        std::vector<std::string> args{"document"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(path);
        const Outcome o = Inspect(args);
        EXPECT_EQ(o.exitCode, 0) << o.err;
        EXPECT_EQ(o.out, c.out);
    }

    const Outcome missing = Inspect({"document", dir.File("missing.txt")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("missing.txt"), std::string::npos) << missing.err;
    EXPECT_EQ(Inspect({"document"}).exitCode, 2);
}

// A huge document of one line is printed as it is decoded, in bounded memory:
// under an address-space limit below what its text takes whole, it is printed
// to its end; and running out of memory is said, never an abort. Sparse files
// cost nothing to make: plain text that reads as NULs, an RTF of NULs after
// its first bytes.
TEST(Inspect, BoundedMemoryAtAnySizeAndOutOfMemoryIsSaid) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here";
#endif
    const TempFolder dir;
    constexpr rlim_t kLimit = rlim_t{256} << 20;
    const auto sparse = [&dir](const char* name, const std::string& start, off_t size) {
        const std::string path = dir.File(name);
        TempFolder::Write(path, start);
        EXPECT_EQ(truncate(path.c_str(), size), 0);
        return path;
    };

    // Whole, its text would take 512 MB as UTF-16, and as much again to print.
    constexpr off_t kText = off_t{256} << 20;
    const Outcome text = Inspect({"document", sparse("huge.txt", "", kText)}, {}, kLimit, 64);
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out.substr(0, 14), "format: plain\n");
    EXPECT_EQ(text.outBytes, std::string("format: plain\nencoding: UTF-8\n\n").size() +
                                 static_cast<std::size_t>(kText) + 1);

    // RTF is read whole: past the limit, the program says so and exits.
    const Outcome rtf =
        Inspect({"document", sparse("huge.rtf", "{\\rtf1 a", off_t{320} << 20)}, {}, kLimit);
    EXPECT_EQ(rtf.exitCode, 1) << "ended by a signal (-1) or not refused: " << rtf.err;
    EXPECT_NE(rtf.err.find("out of memory"), std::string::npos) << rtf.err;
    EXPECT_TRUE(rtf.out.empty());
}

} // namespace
} // namespace lirabo
