// Settings files as a hand, another program or a broken disk may leave them:
// each is read sanely without a crash, and the next save keeps the history
// that was read (and the rest of the file).

#include "base/Exceptions.h"
#include "history/FileIO.h"
#include "history/IniFile.h"
#include "history/ListText.h"
#include "tests/reliability/HistoryFixtures.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <random>

namespace lirabo::test {
namespace {

struct BadFile {
    const char* name;
    std::string bytes;
    std::vector<std::string> files;     // the real entries read
    std::vector<std::string> positions; // their positions
    std::int32_t lastIndex;
};

std::vector<std::string> Real(const StringList& list) {
    std::vector<std::string> entries = list.Entries();
    if (!entries.empty() && entries.back().empty())
        entries.pop_back();
    return entries;
}

std::string Junk(std::size_t size) {
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

TEST(BadSettings, EachFileIsReadSanelyAndTheNextSaveKeepsIt) {
    using namespace std::string_literals;
    const std::string history =
        "[group0]\nrecentfiles=/a.txt;/b.txt;\nrecentfilesp=10;20;\nlastindex=1\n";
    const BadFile cases[] = {
        {"garbage", "\x01\x02 garbage \xFF\xFE no keys\n=\n[\n]]\n", {}, {}, 0},
        {"NUL bytes in a path and around",
         "\0\0\n[group0]\nrecentfiles=/a\0b.txt;/c.txt;\nrecentfilesp=1;2;\0\n"s,
         {"/a\0b.txt"s, "/c.txt"},
         {"1", "2", "\0"s},
         0},
        {"fewer positions than files",
         "[group0]\nrecentfiles=/a;/b;/c;\nrecentfilesp=5;\nlastindex=2\n",
         {"/a", "/b", "/c"},
         {"5", "0", "0"},
         2},
        {"no positions at all", "[group0]\nrecentfiles=/a;/b;\n", {"/a", "/b"}, {"0", "0"}, 0},
        {"more positions than files",
         "[group0]\nrecentfiles=/a;\nrecentfilesp=5;6;7;\n",
         {"/a"},
         {"5", "6", "7"},
         0},
        {"positions that are not numbers",
         "[group0]\nrecentfiles=/a;/b;\nrecentfilesp=x;$;\n",
         {"/a", "/b"},
         {"x", "$"},
         0},
        {"lastindex out of range",
         "[group0]\nrecentfiles=/a;\nrecentfilesp=0;\nlastindex=99\n",
         {"/a"},
         {"0"},
         99},
        {"lastindex negative",
         "[group0]\nrecentfiles=/a;\nrecentfilesp=0;\nlastindex=-5\n",
         {"/a"},
         {"0"},
         -5},
        {"lastindex not a number",
         "[group0]\nrecentfiles=/a;\nrecentfilesp=0;\nlastindex=first\n",
         {"/a"},
         {"0"},
         0},
        {"lastindex too large",
         "[group0]\nrecentfiles=/a;\nlastindex=99999999999\n",
         {"/a"},
         {"0"},
         0},
        {"lastindex in hex",
         "[group0]\nrecentfiles=/a;/b;\nlastindex=0x1\n",
         {"/a", "/b"},
         {"0", "0"},
         1},
        {"duplicate sections and keys: the first counts",
         "[group0]\nrecentfiles=/first;\nrecentfiles=/"
         "second;\n[other]\nx=1\n[GROUP0]\nrecentfiles=/third;\n"
         "lastindex=7\n",
         {"/first"},
         {"0"},
         0},
        {"no final line end",
         history.substr(0, history.size() - 1),
         {"/a.txt", "/b.txt"},
         {"10", "20"},
         1},
        {"CRLF line ends",
         "[group0]\r\nrecentfiles=/a.txt;/b.txt;\r\nrecentfilesp=10;20;\r\nlastindex=1\r\n",
         {"/a.txt", "/b.txt"},
         {"10", "20"},
         1},
        {"UTF-8 byte-order mark before the section",
         "\xEF\xBB\xBF" + history,
         {"/a.txt", "/b.txt"},
         {"10", "20"},
         1},
        {"non-UTF-8 path (GBK bytes)",
         "[group0]\nrecentfiles=/home/\xB5\xDA\xD2\xBB.txt;\nrecentfilesp=3;\n",
         {"/home/\xB5\xDA\xD2\xBB.txt"},
         {"3"},
         0},
        {"a quote left open",
         "[group0]\nrecentfiles=\"/a b.txt;/c.txt;\nrecentfilesp=1;2;\n",
         {"/a b.txt;/c.txt"},
         {"1", "2"},
         0},
        {"a lone CR at the end of the file",
         "[group0]\nrecentfiles=/a;\nlastindex=0\r",
         {"/a"},
         {"0"},
         0},
        {"20 MB of junk", Junk(20u << 20), {}, {}, 0},
        {"20 MB of junk after the history",
         history + Junk(20u << 20),
         {"/a.txt", "/b.txt"},
         {"10", "20"},
         1},
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const SettingsFile settings(kSettingsFileName, dir.File("tini.ini"));
        TempFolder::Write(settings.Path(), c.bytes);

        const ReadingHistory first = Loaded(settings);
        EXPECT_EQ(Real(first.HistoryFiles), c.files);
        EXPECT_EQ(Real(first.HistoryPositions), c.positions);
        EXPECT_EQ(first.CurrentIndex, c.lastIndex);
        EXPECT_GE(first.HistoryPositions.Count(), first.HistoryFiles.Count());

        // What was read survives the next save, and so does the rest of the file.
        const IniFile before = settings.Read();
        ASSERT_NO_THROW(SaveHistory(settings, first));
        EXPECT_TRUE(SameHistory(Loaded(settings), first));
        const IniFile after = settings.Read();
        for (const char* key : {"x", "k", "recentfiles"})
            EXPECT_EQ(after.Read("other", key), before.Read("other", key)) << key;
    }
}

// A value holding a stray CR (only a hand edit makes one; a dropped path with a
// line break is refused) must not make every later save fail: the reader
// could then never store a position again.
TEST(BadSettings, StrayCarriageReturnInAValueDoesNotBlockSaving) {
    TempFolder dir;
    const SettingsFile settings(kSettingsFileName, dir.File("tini.ini"));
    TempFolder::Write(settings.Path(),
                      "[group0]\nrecentfiles=/a.txt;\r/b.txt;\nrecentfilesp=1;\r2;\nlastindex=1\n");
    const ReadingHistory first = Loaded(settings);
    EXPECT_EQ(Real(first.HistoryFiles), (std::vector<std::string>{"/a.txt", "/b.txt"}));
    EXPECT_EQ(Real(first.HistoryPositions), (std::vector<std::string>{"1", "2"}));
    ASSERT_NO_THROW(SaveHistory(settings, first));
    const ReadingHistory second = Loaded(settings);
    EXPECT_EQ(second.HistoryFiles, first.HistoryFiles);
    EXPECT_EQ(second.HistoryPositions, first.HistoryPositions);
}

// Parsing and serializing keeps the bytes, even odd ones at the end.
TEST(BadSettings, ParseSerializeKeepsTheBytes) {
    using namespace std::string_literals;
    for (const std::string& bytes : {"x=1\r"s, "\r\r\r"s, "[group0]\r\nk=v\r\n\r"s,
                                     "\xEF\xBB\xBF[group0]\nk=v"s, "a\0b\n\0"s, ""s, "\n\n"s}) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(IniFile::Parse(bytes).Serialize(), bytes);
    }
}

// Found by fuzzing: a byte that can lead a GBK character followed by 0x22 (not
// GBK, but any bytes can name a file) must be a quote to writing and reading
// alike, or the entry reads back cut in two.
TEST(BadSettings, ListEntriesOfAnyBytesReadBack) {
    const std::vector<std::vector<std::string>> lists = {
        {"-\"-\xC3\"@\xE8."},
        {"\x81\" x", "b"},
        {"\xC4\xE3\xBA\xC3 \xCA\xC0\xBD\xE7.txt", "\"quoted\"", ""},
        {"", ""},
        {" leading", "trailing ", "a;b"},
    };
    for (const auto& entries : lists) {
        SCOPED_TRACE(WriteListText(entries));
        EXPECT_EQ(ReadListText(WriteListText(entries)), entries);
    }
}

} // namespace
} // namespace lirabo::test
