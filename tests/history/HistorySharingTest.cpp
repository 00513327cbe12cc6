// The history's texts and lists shared between copies and with the settings
// file's bytes: what is shared, and that a change never shows in another copy.
#include "history/HistoryMerge.h"
#include "history/HistoryStore.h"
#include "history/ListText.h"
#include "history/StringList.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using lirabo::ReadingHistory;
using lirabo::SettingsFile;
using lirabo::SharedText;
using lirabo::StringList;
using lirabo::test::TempFolder;

namespace {

ReadingHistory Made(const std::string& files, const std::string& positions, int current) {
    ReadingHistory h;
    h.HistoryFilesText = files;
    h.HistoryPositionsText = positions;
    h.CurrentIndex = current;
    lirabo::ReadHistoryTexts(h);
    return h;
}

void ExpectHolds(const ReadingHistory& h, const std::string& files, const std::string& positions) {
    EXPECT_EQ(h.HistoryFilesText, files);
    EXPECT_EQ(h.HistoryPositionsText, positions);
    EXPECT_EQ(h.HistoryFiles.Entries(), lirabo::ReadListText(files));
    EXPECT_EQ(h.HistoryPositions.Entries(), lirabo::ReadListText(positions));
}

TEST(HistorySharing, ACopySharesAndChangesStayInTheirOwnCopy) {
    ReadingHistory mine = Made("/a.txt;/b.txt;", "10;20;", 1);
    EXPECT_TRUE(mine.HistoryFiles.SharesBufferWith(mine.HistoryFilesText))
        << "a text that needs no unquoting is its list's bytes";
    EXPECT_TRUE(mine.HistoryPositions.SharesBufferWith(mine.HistoryPositionsText));

    const ReadingHistory copy = mine;
    EXPECT_TRUE(copy.HistoryFilesText.SharesBufferWith(mine.HistoryFilesText));
    EXPECT_TRUE(copy.HistoryPositions.SharesBufferWith(mine.HistoryPositionsText));

    mine.RecordPosition(12345);
    ExpectHolds(mine, "/a.txt;/b.txt;", "10;12345;");
    EXPECT_TRUE(mine.HistoryPositions.SharesBufferWith(mine.HistoryPositionsText))
        << "the positions text is the list's bytes again, not a copy of them";
    mine.RecordPosition(7); // in place now: the copy let go of nothing, so still copied
    mine.AppendDocument("/my book.txt");
    lirabo::ReadHistoryTexts(mine);
    ExpectHolds(mine, "/a.txt;/b.txt;\"/my book.txt\";", "10;7;0;");
    ExpectHolds(copy, "/a.txt;/b.txt;", "10;20;");

    ReadingHistory second = copy;
    second.Clear();
    ExpectHolds(copy, "/a.txt;/b.txt;", "10;20;");

    // A list of a shared text changed alone: the text stays.
    StringList list = copy.HistoryFiles;
    list.Put(0, "/changed.txt");
    list.Add("/more.txt");
    std::vector<std::string> entries = {"/changed.txt", "/b.txt", "", "/more.txt"};
    for (int i = 0; i < 64; ++i) { // entries of its own, the text moving as it grows
        list.Add(list.View(list.Count() - 1));
        entries.push_back(entries.back());
    }
    EXPECT_EQ(list.Entries(), entries);
    ExpectHolds(copy, "/a.txt;/b.txt;", "10;20;");
}

// Every text reads as the list rules read it, shared or made anew, and
// writes back as the rules write its entries; a change reads as the same
// change of those entries.
TEST(HistorySharing, ListsReadAndWriteAsTheListRulesSay) {
    const std::vector<std::pair<std::string, bool>> texts = {
        {"", true},
        {";", true},
        {";;", true},
        {"a", true},
        {"a;", true},
        {"a;;b;", true},
        {std::string("a\0b;", 4), true},
        {"/书/中文.txt;/b.txt;", true},
        {"\"/my book.txt\";0;", false},
        {" a ; b ;", false},
        {"a\tb;", false},
        {"\"\"", false},
        {"\"a\"\"b\";", false},
        {"\"unclosed;", false},
        {"\"a\"b;", false},
    };
    for (const auto& [text, shared] : texts) {
        SCOPED_TRACE(testing::PrintToString(text));
        const SharedText held(text);
        StringList list;
        list.SetDelimitedText(held);
        std::vector<std::string> entries = lirabo::ReadListText(text);
        EXPECT_EQ(list.Entries(), entries);
        EXPECT_EQ(list.SharesBufferWith(held), shared && !text.empty());
        EXPECT_EQ(list.DelimitedText(), lirabo::WriteListText(entries));
        EXPECT_EQ(list.SharedDelimitedText(), lirabo::WriteListText(entries));
        if (entries.empty())
            continue;
        list.Put(0, "x y");
        entries[0] = "x y";
        list.Add("");
        entries.emplace_back();
        EXPECT_EQ(list.Entries(), entries);
        EXPECT_EQ(list.SharedDelimitedText(), lirabo::WriteListText(entries));
        list.RemoveLast();
        list.RemoveLast();
        entries.resize(entries.size() - 2);
        list.Add("z");
        entries.emplace_back("z");
        EXPECT_EQ(list.Entries(), entries);
        EXPECT_EQ(list.DelimitedText(), lirabo::WriteListText(entries));
        EXPECT_EQ(held, text) << "the text the list was made over never changes";
    }
}

TEST(HistorySharing, ALoadedHistoryHoldsTheFileBytesOnce) {
    TempFolder dir;
    const SettingsFile settings("tini.ini", dir.File("tini.ini"));
    TempFolder::Write(dir.File("tini.ini"),
                      "[group0]\nrecentfiles=/a.txt;/b.txt;\nrecentfilesp=5;6;\nlastindex=1\n");
    ReadingHistory h;
    lirabo::LoadHistory(settings, h);
    ExpectHolds(h, "/a.txt;/b.txt;", "5;6;");
    EXPECT_TRUE(h.HistoryFilesText.SharesBufferWith(h.HistoryPositionsText))
        << "both texts are views of the file's bytes";
    EXPECT_TRUE(h.HistoryFiles.SharesBufferWith(h.HistoryFilesText));
    EXPECT_TRUE(h.HistoryPositions.SharesBufferWith(h.HistoryFilesText));
}

// A hand-edited file: quoted entries, blanks, a doubled quote. The files
// text is written back exactly as it was read; the positions text as its
// list once a position is recorded.
TEST(HistorySharing, HandEditedTextsWriteBackAsTheyWereRead) {
    TempFolder dir;
    const SettingsFile settings("tini.ini", dir.File("tini.ini"));
    const std::string files = "\"/home/ann/my book.txt\" ; /b.txt;\"/c\"\"d.txt\";";
    TempFolder::Write(dir.File("tini.ini"), "[group0]\r\nrecentfiles = " + files +
                                                "  \r\nrecentfilesp=1; 2 ;3;\r\nlastindex=2\r\n");
    ReadingHistory h;
    lirabo::LoadHistory(settings, h);
    ExpectHolds(h, files, "1; 2 ;3;");
    EXPECT_EQ(h.HistoryFiles.Get(2), "/c\"d.txt");

    lirabo::HistoryChanges changes;
    changes.Synced(h);
    changes.RecordPosition(h, 99);
    lirabo::SaveMergedHistory(settings, h, changes);
    EXPECT_EQ(TempFolder::Read(dir.File("tini.ini")),
              "[group0]\r\nrecentfiles=" + files + "\r\nrecentfilesp=1;2;99;\r\nlastindex=2\r\n");
    ReadingHistory again;
    lirabo::LoadHistory(settings, again);
    ExpectHolds(again, files, "1;2;99;");
}

// The saver's thread writes a snapshot of the window's history while the
// window goes on changing its own (run under ThreadSanitizer too): the
// snapshot stays what it was, and the file gets it.
TEST(HistorySharing, ASnapshotOnAnotherThreadStaysWhatItWas) {
    TempFolder dir;
    const SettingsFile settings("tini.ini", dir.File("tini.ini"));
    std::string files;
    std::string positions;
    for (int i = 0; i < 2000; ++i) {
        files += "/books/" + std::to_string(i) + ".txt;";
        positions += std::to_string(i) + ";";
    }
    ReadingHistory window = Made(files, positions, 5);
    lirabo::SaveHistory(settings, window);
    lirabo::HistoryChanges changes;
    changes.Synced(window);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        ReadingHistory snapshot = window;
        lirabo::HistoryChanges snapshotChanges = changes;
        changes.Synced(window);
        const std::string expectedFiles = snapshot.HistoryFilesText.Str();
        const std::string expectedPositions = snapshot.HistoryPositionsText.Str();
        std::thread saver([&] {
            for (int i = 0; i < 5; ++i) {
                const ReadingHistory held = snapshot; // copies come and go there too
                EXPECT_EQ(held.HistoryPositions.DelimitedText(), expectedPositions);
            }
            lirabo::SaveMergedHistory(settings, snapshot, snapshotChanges);
        });
        for (int i = 0; i < 50; ++i) {
            window.CurrentIndex = (round * 50 + i) % window.RealCount();
            changes.RecordPosition(window, round * 1000 + i);
            const ReadingHistory before = window; // as a merge's result is applied
            if (i % 10 == 0) {
                changes.AppendDocument(window, "/new/" + std::to_string(round) + "-" +
                                                   std::to_string(i) + ".txt");
                lirabo::ReadHistoryTexts(window);
            }
            EXPECT_EQ(lirabo::FindAgain(before, before.CurrentIndex, window), before.CurrentIndex);
        }
        saver.join();
        ExpectHolds(snapshot, expectedFiles, expectedPositions);
        ReadingHistory stored;
        lirabo::LoadHistory(settings, stored);
        ExpectHolds(stored, expectedFiles, expectedPositions);
    }
}

} // namespace
