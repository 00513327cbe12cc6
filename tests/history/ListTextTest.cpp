#include "history/ListText.h"

#include "base/Exceptions.h"
#include "base/Utf8.h"
#include "history/ReadingHistory.h"
#include "history/StringList.h"

#include <gtest/gtest.h>
#include <iconv.h>

using Entries = std::vector<std::string>;

namespace {

struct ReadCase {
    std::string text;
    Entries entries;
};

TEST(ListText, ReadsByTheListRules) {
    const std::vector<ReadCase> cases = {
        {"", {}},
        {"a.txt;", {"a.txt", ""}},
        {"0;1250;", {"0", "1250", ""}},
        {"a;;b", {"a", "", "b"}},
        {";", {"", ""}},
        {"a; ", {"a"}},
        {"\"\"", {""}},
        {"  a.txt;", {"a.txt", ""}}, // leading blanks skipped
        {"a b;", {"a", "b", ""}},    // a blank ends an unquoted entry
        {"a\tb", {"a", "b"}},        // every byte 1..32 is a blank
        {"\"my file.txt\";0;", {"my file.txt", "0", ""}},
        {"\"a;b\";", {"a;b", ""}},
        {"\"say \"\"hi\"\"\";", {"say \"hi\"", ""}}, // doubled quotes collapse
        {"\"x\"y;", {"x", "y", ""}},                 // the next entry starts right after the quote
        {"\"abc", {"ab"}},                           // unclosed: rest of text minus its last byte
        {"\"a\"\"bc", {"a\"b"}},
        {"\"", {""}},
        {"a\"b;", {"a\"b", ""}}, // a quote inside an unquoted run is text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("text: [" + c.text + "]");
        EXPECT_EQ(lirabo::ReadListText(c.text), c.entries);
    }
}

TEST(ListText, WritesByTheListRules) {
    const std::vector<std::pair<Entries, std::string>> cases = {
        {{}, ""},
        {{""}, "\"\""},
        {{"0", "1250", ""}, "0;1250;"},
        {{"a.txt", ""}, "a.txt;"},
        {{"my file.txt", ""}, "\"my file.txt\";"},
        {{"a;b"}, "\"a;b\""},
        {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
        {{"", ""}, ";"},
    };
    for (const auto& [entries, text] : cases) {
        SCOPED_TRACE("expected: [" + text + "]");
        const std::string written = lirabo::WriteListText(entries);
        EXPECT_EQ(written, text);
        EXPECT_EQ(lirabo::ReadListText(written), entries) << "round trip";
    }
}

// The list text is scanned byte by byte in every locale. That keeps double-byte
// characters whole because their trail bytes, even those that look like ASCII
// ('@', '\', '`', '{', '|'), are never a blank, ";" or double quote.
TEST(ListText, DoubleByteCharactersStayWhole) {
    struct Case {
        const char* what;
        std::string chars;
    };
    const std::vector<Case> cases = {
        {"GBK 丂乗乣亅", "\x81\x40\x81\x5C\x81\x60\x81\x7C"},
        {"GBK 中文", "\xD6\xD0\xCE\xC4"},
        {"Big5 一功叻弋", "\xA4\x40\xA5\x5C\xA5\x7B\xA4\x7C"},
        {"Shift_JIS ソ表チア", "\x83\x5C\x95\x5C\x83\x60\x83\x41"},
        {"Shift_JIS ideographic space", "\x81\x40"},
        {"UTF-8 中文", "\xE4\xB8\xAD\xE6\x96\x87"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = "/home/ann/" + c.chars + ".txt";
        EXPECT_EQ(lirabo::ReadListText(path + ";"), (Entries{path, ""}));
        EXPECT_EQ(lirabo::WriteListText({path, ""}), path + ";") << "nothing to quote";

        const std::string spaced = c.chars + " " + c.chars + "\"";
        const std::string written = lirabo::WriteListText({spaced, c.chars});
        EXPECT_EQ(written, "\"" + c.chars + " " + c.chars + "\"\"\";" + c.chars);
        EXPECT_EQ(lirabo::ReadListText(written), (Entries{spaced, c.chars}));

        lirabo::ReadingHistory h;
        h.AppendDocument(path);
        h.AppendDocument(spaced);
        h.Rebuild();
        EXPECT_EQ(h.HistoryFiles.Entries(), (Entries{path, spaced, ""}));

        // An unclosed quote drops the last byte, even the trail byte of a character.
        EXPECT_EQ(lirabo::ReadListText("\"" + c.chars),
                  (Entries{c.chars.substr(0, c.chars.size() - 1)}));
    }
}

// What the byte-wise scan rests on: in GBK, Big5 and Shift_JIS every trail byte
// of a two-byte character is 0x40 or above, so none is a blank, ";" or quote.
TEST(ListText, NoTrailByteIsListSyntax) {
    for (const char* charset : {"GBK", "BIG5", "SHIFT_JIS"}) {
        SCOPED_TRACE(charset);
        iconv_t cd = iconv_open("UTF-8", charset);
        if (cd == reinterpret_cast<iconv_t>(-1))
            GTEST_SKIP() << "no iconv converter for " << charset;
        int characters = 0;
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x00; trail <= 0xFF; ++trail) {
                char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                char out[16];
                char* inPtr = in;
                char* outPtr = out;
                std::size_t inLeft = sizeof in;
                std::size_t outLeft = sizeof out;
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
                    continue;
                // One character out of the two bytes: trail belongs to lead.
                int codePoints = 0;
                for (const char* p = out; p != outPtr; ++p)
                    codePoints +=
                        lirabo::IsUtf8Continuation(static_cast<unsigned char>(*p)) ? 0 : 1;
                if (codePoints != 1)
                    continue;
                ++characters;
                EXPECT_GE(trail, 0x40) << "lead 0x" << std::hex << lead;
            }
        }
        iconv_close(cd);
        EXPECT_GT(characters, 6000) << "the converter knows the character set";
    }
}

TEST(StringList, IndexOutsideTheListFailsAndChangesNothing) {
    lirabo::StringList list;
    list.SetDelimitedText("0;1250;");
    ASSERT_EQ(list.Count(), 3);
    for (long long bad : {-1LL, 3LL, 100LL}) {
        SCOPED_TRACE(bad);
        try {
            (void)list.Get(bad);
            FAIL() << "Get did not throw";
        } catch (const lirabo::EStringListError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "List index out of bounds (" + std::to_string(bad) + ")");
        }
        EXPECT_THROW(list.Put(bad, "9"), lirabo::EStringListError);
    }
    EXPECT_EQ(list.DelimitedText(), "0;1250;");
    list.Put(2, "7");
    EXPECT_EQ(list.DelimitedText(), "0;1250;7");
}

// The entries share one buffer: an entry put longer or shorter, or removed,
// moves the ones after it and nothing else.
TEST(StringList, EntriesPutLongerOrShorterKeepTheOthers) {
    struct Step {
        int index; // -1: remove the last entry
        const char* value;
        Entries after;
    };
    const std::vector<Step> steps = {
        {1, "a much longer entry", {"/a.txt", "a much longer entry", "/c.txt", ""}},
        {1, "", {"/a.txt", "", "/c.txt", ""}},
        {0, "x", {"x", "", "/c.txt", ""}},
        {3, "tail", {"x", "", "/c.txt", "tail"}},
        {-1, "", {"x", "", "/c.txt"}},
        {2, "my book.txt", {"x", "", "my book.txt"}},
    };
    lirabo::StringList list;
    list.SetDelimitedText("/a.txt;/b.txt;/c.txt;");
    for (const Step& step : steps) {
        SCOPED_TRACE(step.value);
        if (step.index < 0)
            list.RemoveLast();
        else
            list.Put(step.index, step.value);
        EXPECT_EQ(list.Entries(), step.after);
        EXPECT_EQ(list, lirabo::StringList(step.after));
        EXPECT_EQ(lirabo::ReadListText(list.DelimitedText()), step.after);
    }
    list.Add(list.View(2)); // an entry of the list itself
    EXPECT_EQ(list.Get(3), "my book.txt");
}

} // namespace
