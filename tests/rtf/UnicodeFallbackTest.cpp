#include "rtf/UnicodeFallback.h"

#include "tests/rtf/RtfTestSupport.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace lirabo::rtf {
namespace {

TEST(UnicodeFallback, CountAndCharacterOfTheirWords) {
    struct Case {
        bool hasParam;
        std::int32_t param;
        int count;
    };
    for (const Case& c : {Case{false, 0, 1}, Case{true, 0, 0}, Case{true, 3, 3},
                          Case{true, 99, UnicodeFallback::kMaxCount}, Case{true, -5, 0}}) {
        Token uc;
        uc.hasParam = c.hasParam;
        uc.param = c.param;
        EXPECT_EQ(UnicodeFallback::CountOf(uc), c.count) << c.param;
    }
    struct Char {
        std::int32_t param;
        std::optional<char16_t> ch;
    };
    // A negative parameter has 65536 added: -4064 becomes 0xF020 and -1 becomes 0xFFFF. The values
    // 65536 and -65537 give no character.
    for (const Char& c :
         {Char{65, u'A'}, Char{-4064, u'\uF020'}, Char{-1, u'\uFFFF'}, Char{65535, u'\uFFFF'},
          Char{65536, std::nullopt}, Char{-65537, std::nullopt}})
        EXPECT_EQ(UnicodeFallback::CharOf(c.param), c.ch) << c.param;
}

TEST(UnicodeFallback, SkipsBytesAndTokensUntilTheCountIsSpent) {
    UnicodeFallback f;
    std::string_view bytes = "abc";
    f.SkipBytes(bytes); // nothing expected: nothing skipped
    EXPECT_EQ(bytes, "abc");
    f.Expect(2);
    // SkipBytes takes the pending count off the front of the view in place: with 2 expected, "abc"
    // is left as "c".
    f.SkipBytes(bytes);
    EXPECT_EQ(bytes, "c");
    EXPECT_FALSE(f.Pending());

    f.Expect(3);
    bytes = "x";
    f.SkipBytes(bytes); // a fallback may go on past the end of a token
    EXPECT_EQ(bytes, "");
    // Three were expected and one byte was spent, so two tokens are skipped and the third call
    // returns false.
    EXPECT_TRUE(f.SkipToken());
    EXPECT_TRUE(f.SkipToken());
    EXPECT_FALSE(f.SkipToken());

    f.Expect(2);
    f.Cancel();
    EXPECT_FALSE(f.Pending());
}

// Every destination that reads \u skips its fallback with the group's \uc,
// however the fallback is written.
TEST(UnicodeFallback, EveryDestinationSkipsTheSameWay) {
    const Document doc = test::ReadOk(
        "{\\rtf1\\ansi{\\fonttbl{\\f0 A\\u66 xB;}}"
        "{\\*\\listtable{\\list\\listid1{\\listlevel\\levelnfc23{\\leveltext\\uc2\\'01\\u8226 "
        "xy;}}}}{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}"
        "\\uc2 a\\u8212\\'e9\\'e9b\\u8212\\~\\emdash c\\u8212{d}\\uc0\\u8212 e\\par"
        "\\ls1 f\\par}");
    EXPECT_EQ(doc.fontNames.at(0), u"ABB");
    EXPECT_EQ(test::Texts(doc), (test::Lines{"a\u2014b\u2014c\u2014d\u2014e", "\u2022\tf"}));
}

} // namespace
} // namespace lirabo::rtf
