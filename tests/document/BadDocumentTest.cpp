// Documents that are empty, binary, undecodable, huge, oddly named or hostile:
// each loads as some text or fails with the reader's own message, never a crash.

#include "base/Exceptions.h"
#include "document/DocumentFile.h"
#include "document/DocumentLoader.h"
#include "tests/support/TempFolder.h"

#include <QByteArray>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using lirabo::test::TempFolder;

QByteArray Random(qsizetype size, unsigned seed) {
    std::mt19937 random(seed);
    QByteArray bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// Bytes, not a QString, for the name: some names here are not UTF-8.
std::string Written(const TempFolder& dir, const std::string& name, const QByteArray& bytes) {
    std::string path = dir.File(name);
    std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
    return path;
}

std::string Error(const std::string& path) {
    try {
        (void)lirabo::LoadDocumentFile(path);
    } catch (const lirabo::Exception& e) {
        return e.what();
    }
    return "(loaded)";
}

void ExpectIndexed(const lirabo::TextDocument& doc) {
    ASSERT_GE(doc.ParagraphCount(), 1u);
    EXPECT_EQ(doc.ParagraphStart(0), 0);
    for (std::size_t i = 1; i < doc.ParagraphCount(); ++i) {
        ASSERT_GT(doc.ParagraphStart(i), doc.ParagraphStart(i - 1));
        ASSERT_EQ(doc.At(doc.ParagraphStart(i) - 1), u'\n');
    }
}

TEST(BadDocument, OddContentLoadsAsSomeText) {
    struct Case {
        const char* name;
        QByteArray bytes;
        bool someText;
    };
    QByteArray invalidEverywhere;
    for (int i = 0; i < 4096; ++i)
        invalidEverywhere +=
            QByteArray("\xFF\x80\xC0\xFE\x00\xF5", 6); // not UTF-8, GBK or Big5 text
    const Case cases[] = {
        {"empty", QByteArray(), false},
        {"only a UTF-8 byte-order mark", "\xEF\xBB\xBF", false},
        {"UTF-16 mark and an odd byte", QByteArray("\xFF\xFEH\x00i", 5), true},
        // A cut-off last unit shows as U+FFFD rather than vanishing.
        {"UTF-32 mark, cut short", QByteArray("\xFF\xFE\x00\x00\x41\x00", 6), true},
        {"NUL bytes", QByteArray(100000, '\0'), true},
        {"binary", Random(300000, 1), true},
        {"invalid in every encoding", invalidEverywhere, true},
        {"long ASCII, then one stray byte", QByteArray(200000, 'a') + "\n\xFF\n", true},
        {"looks like RTF, then binary", "{\\rtf1 " + Random(50000, 2), true},
        // Found by fuzzing: the symbol code page as the document's, with no font.
        {"RTF in code page 42 without a font table", "{\\rtf1\\ansi\\ansicpg42 x}", true},
        {"RTF cut off in a group", "{\\rtf1{\\fonttbl{\\f0 Song", false},
        {"RTF nested a hundred thousand deep", "{\\rtf1 " + QByteArray(100000, '{') + "deep",
         false},
    };
    TempFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const lirabo::TextDocument doc = lirabo::LoadDocumentFile(Written(dir, "doc", c.bytes));
        ExpectIndexed(doc);
        if (c.someText) {
            EXPECT_FALSE(doc.text.IsEmpty());
        }
    }
}

// What this process has read through read() and pread() so far.
qint64 BytesRead() {
    std::ifstream io("/proc/self/io");
    std::string key;
    qint64 value = 0;
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    return -1;
}

// A 32 GB sparse file is refused from its size alone, by the loader the
// reader uses: no encoding decodes that many bytes to as few characters as a
// reading position reaches, so only the detector's samples are read.
TEST(BadDocument, AHugeSparseFileIsRefusedBeforeItIsRead) {
    TempFolder dir;
    const std::string path = Written(dir, "sparse.txt", "");
    ASSERT_EQ(truncate(path.c_str(), qint64{32} << 30), 0);
    const qint64 before = BytesRead();
    ASSERT_GE(before, 0);
    EXPECT_EQ(Error(path), "The document holds more than the 2147483647 characters a reading "
                           "position can reach");
    EXPECT_LE(BytesRead() - before, qint64{20} << 20);
}

TEST(BadDocument, OddPathsLoadOrGiveTheSystemsReason) {
    TempFolder dir;
    const std::string base = dir.Path();

    // Bytes that are not UTF-8 (GBK "第一") in the name.
    const std::string gbk = Written(dir, "\xB5\xDA\xD2\xBB.txt", "hello");
    EXPECT_EQ(lirabo::LoadDocumentFile(gbk).Text(), u"hello");

    // Nested folders up to a path just under PATH_MAX.
    std::string deep = base;
    while (deep.size() + 250 < PATH_MAX - 20) {
        deep += "/" + std::string(200, 'd');
        ASSERT_EQ(mkdir(deep.c_str(), 0700), 0) << std::strerror(errno);
    }
    deep += "/doc.txt";
    std::ofstream(deep) << "deep";
    EXPECT_EQ(lirabo::LoadDocumentFile(deep).Text(), u"deep");

    const std::string tooLong = deep + "/" + std::string(PATH_MAX, 'x');
    const std::string longName = base + "/" + std::string(NAME_MAX + 1, 'n') + ".txt";
    for (const std::string& path : {tooLong, longName}) {
        EXPECT_EQ(Error(path), "Cannot open file \"" + path + "\". " + std::strerror(ENAMETOOLONG));
    }
}

// Fields, objects and templates show their results and text only: no other
// file is opened, whatever the field names. Opens are watched with inotify.
TEST(BadDocument, RtfNeverReadsAnotherFile) {
    TempFolder dir;
    const std::string secret = Written(dir, "secret.txt", "TOP-SECRET-7f3a\n");
    const QByteArray target = QByteArray::fromStdString(secret);
    const QByteArray rtf =
        "{\\rtf1\\ansi{\\*\\template file://" + target +
        "}"
        "Before "
        "{\\field{\\*\\fldinst {HYPERLINK \"file://" +
        target +
        "\"}}{\\fldrslt {\\ul link}}} "
        "{\\field{\\*\\fldinst INCLUDETEXT \"file://" +
        target +
        "\" \\\\* MERGEFORMAT}{\\fldrslt included}} "
        "{\\field{\\*\\fldinst INCLUDETEXT \"" +
        target +
        "\"}} "
        "{\\field{\\*\\fldinst INCLUDEPICTURE \"" +
        target +
        "\" \\\\d}{\\fldrslt }} "
        "{\\object\\objlink\\objupdate{\\*\\objclass Package}{\\*\\objdata 0105000002000000}"
        "{\\*\\objlinkfile " +
        target +
        "}{\\result object-result}} "
        "after.\\par}";
    const std::string doc = Written(dir, "fields.rtf", rtf);

    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, secret.c_str(), IN_OPEN | IN_ACCESS), 0);

    const lirabo::TextDocument shown = lirabo::LoadDocumentFile(doc);

    char events[4096];
    const ssize_t got = read(watch, events, sizeof events);
    close(watch);
    EXPECT_LT(got, 0) << "the loader opened " << secret;
    EXPECT_EQ(shown.format, "rtf");
    EXPECT_FALSE(shown.Text().contains(QStringLiteral("TOP-SECRET")));
    EXPECT_FALSE(shown.Text().contains(QStringLiteral("secret.txt")));
    EXPECT_TRUE(shown.Text().contains(QStringLiteral("Before")));
    EXPECT_TRUE(shown.Text().contains(QStringLiteral("link")));
    EXPECT_TRUE(shown.Text().contains(QStringLiteral("included")));
    EXPECT_TRUE(shown.Text().contains(QStringLiteral("after.")));
}

} // namespace
