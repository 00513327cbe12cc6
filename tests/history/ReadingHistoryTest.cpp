/*
 * Tests ReadingHistory's paired lists of document paths and reading positions. Each test sets the
 * two stored texts, calls Rebuild to parse them into lists, and then checks counts, lookups,
 * appended text and recorded positions.
 */
#include "history/ReadingHistory.h"

#include "base/Exceptions.h"

#include <gtest/gtest.h>

using lirabo::ReadingHistory;

namespace {

// Rebuild runs after both texts are set so that the parsed HistoryFiles and HistoryPositions
// reflect them; each test gets its own fresh history by value.
ReadingHistory Loaded(const std::string& files, const std::string& positions) {
    ReadingHistory h;
    h.HistoryFilesText = files;
    h.HistoryPositionsText = positions;
    h.Rebuild();
    return h;
}

TEST(ReadingHistory, CountsAndRealEntries) {
    ReadingHistory empty = Loaded("", "");
    EXPECT_EQ(empty.RealCount(), 0);
    EXPECT_FALSE(empty.IsRealEntry(0));

    // A text ending in ';' parses into a trailing empty entry, so two entries hold one real
    // document, and RealCount leaves the empty one out.
    ReadingHistory one = Loaded("/a.txt;", "0;");
    EXPECT_EQ(one.HistoryFiles.Count(), 2);
    EXPECT_EQ(one.RealCount(), 1);
    EXPECT_TRUE(one.IsRealEntry(0));
    EXPECT_FALSE(one.IsRealEntry(1)) << "the trailing empty entry is not a document";
    EXPECT_FALSE(one.IsRealEntry(-1));
}

TEST(ReadingHistory, AppendKeepsPlainPathsAsTheyAreAndQuotesTheRest) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/home/ann/a.txt", "/home/ann/a.txt;"},
        {"/home/ann/a\"b.txt", "/home/ann/a\"b.txt;"},
        {"/home/ann/my book.txt", "\"/home/ann/my book.txt\";"},
        {"/home/ann/a;b.txt", "\"/home/ann/a;b.txt\";"},
        {"\"quoted\".txt", "\"\"\"quoted\"\".txt\";"},
        {"/home/ann/中文 小说.txt", "\"/home/ann/中文 小说.txt\";"},
    };
    for (const auto& [path, text] : cases) {
        SCOPED_TRACE(path);
        // Each case starts from the same one-entry text '/first.txt;', so the appended path is the
        // only difference.
        ReadingHistory h = Loaded("/first.txt;", "9;");
        h.AppendDocument(path);
        EXPECT_EQ(h.HistoryFilesText, "/first.txt;" + text);
        // AppendDocument adds a '0' position next to each new path, so both lists keep the same
        // length.
        EXPECT_EQ(h.HistoryPositionsText, "9;0;");
        h.Rebuild();
        ASSERT_EQ(h.HistoryFiles.Count(), 3) << "one entry per path";
        EXPECT_EQ(h.HistoryFiles.Get(1), path);
        EXPECT_EQ(h.HistoryPositions.Get(1), "0");
    }
}

TEST(ReadingHistory, RecordPositionRewritesThePositionsText) {
    ReadingHistory h = Loaded("/a;/b;", "0;0;");
    h.CurrentIndex = 1;
    h.RecordPosition(1250);
    EXPECT_EQ(h.HistoryPositionsText, "0;1250;");
    h.CurrentIndex = 0;
    h.RecordPosition(-3);
    EXPECT_EQ(h.HistoryPositionsText, "-3;1250;");

    // The positions parse as three entries (indexes 0 to 2), so index 3 throws and the positions
    // text is left as it was.
    h.CurrentIndex = 3;
    try {
        h.RecordPosition(5);
        FAIL();
    } catch (const lirabo::EStringListError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (3)");
    }
    EXPECT_EQ(h.HistoryPositionsText, "-3;1250;");
}

TEST(ReadingHistory, ClearEmptiesEverything) {
    ReadingHistory h = Loaded("/a;", "4;");
    h.CurrentIndex = 0;
    h.Clear();
    EXPECT_EQ(h.HistoryFiles.Count(), 0);
    EXPECT_EQ(h.HistoryPositions.Count(), 0);
    EXPECT_EQ(h.CurrentIndex, -1);
    EXPECT_EQ(h.HistoryFilesText, "");
    EXPECT_EQ(h.HistoryPositionsText, "");
}

TEST(ReadingHistory, FindMatchesWholePathsOnly) {
    ReadingHistory h = Loaded("/d/a.txt.bak;/d/a.txt;/d;", "0;0;0;");
    // '/d/a.txt' matches entry 1 and not the earlier '/d/a.txt.bak', and '/d/' matches nothing, so
    // Find compares whole entries and not prefixes.
    EXPECT_EQ(h.Find("/d/a.txt"), 1);
    EXPECT_EQ(h.Find("/d/a.txt.bak"), 0);
    EXPECT_EQ(h.Find("/d"), 2);
    EXPECT_EQ(h.Find("/d/"), -1);
    EXPECT_EQ(h.Find(""), -1) << "the trailing empty entry is never found";
}

} // namespace
