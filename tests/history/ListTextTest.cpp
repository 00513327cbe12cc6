#include "history/ListText.h"

#include "base/Exceptions.h"
#include "history/StringList.h"

#include <gtest/gtest.h>

using lirabo::CodePage;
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
        EXPECT_EQ(lirabo::ReadListText(c.text, CodePage::SingleByte), c.entries);
        EXPECT_EQ(lirabo::ReadListText(c.text, CodePage::Utf8), c.entries);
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
        const std::string written = lirabo::WriteListText(entries, CodePage::SingleByte);
        EXPECT_EQ(written, text);
        EXPECT_EQ(lirabo::ReadListText(written, CodePage::SingleByte), entries) << "round trip";
    }
}

// GBK: a lead byte 0x81–0xFE takes the next byte with it. An unclosed quote
// drops the last byte even inside a character; everything else keeps pairs whole.
TEST(ListText, DoubleByteCharactersStayWhole) {
    const std::string zhong = "\xD6\xD0"; // 中 in GBK
    const std::string wen = "\xCE\xC4";   // 文
    const std::string path = "/home/" + zhong + wen + ".txt";
    EXPECT_EQ(lirabo::ReadListText(path + ";", CodePage::DoubleByte), (Entries{path, ""}));
    EXPECT_EQ(lirabo::WriteListText({path, ""}, CodePage::DoubleByte), path + ";");

    // A trail byte in 0x40–0x7E looks like ASCII ('@', '|'); it must stay with its lead.
    const std::string withAsciiTrail = "\x81\x40\xFE\x7C"; // two GBK characters
    EXPECT_EQ(lirabo::ReadListText(withAsciiTrail + ";x", CodePage::DoubleByte),
              (Entries{withAsciiTrail, "x"}));

    EXPECT_EQ(lirabo::ReadListText("\"" + zhong + wen, CodePage::DoubleByte),
              (Entries{zhong + "\xCE"}));
}

TEST(StringList, IndexOutsideTheListFailsAndChangesNothing) {
    lirabo::StringList list;
    list.SetDelimitedText("0;1250;", CodePage::Utf8);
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
    EXPECT_EQ(list.DelimitedText(CodePage::Utf8), "0;1250;");
    list.Put(2, "7");
    EXPECT_EQ(list.DelimitedText(CodePage::Utf8), "0;1250;7");
}

} // namespace
