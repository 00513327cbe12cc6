#include "base/Utf8.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Each boundary of the lead and second-byte ranges, and sequences cut off by
// the end of the text or by a byte that does not continue them.
TEST(Utf8, SequenceAtAnOffset) {
    struct Case {
        std::string bytes;
        std::size_t length;
        bool cutOff;
    };
    const std::vector<Case> cases = {
        {"a", 1, false},
        {"\x7F", 1, false},
        {"\x80", 0, false}, // a continuation byte begins nothing
        {"\xBF", 0, false},
        {"\xC0\x80", 0, false}, // overlong
        {"\xC1\xBF", 0, false},
        {"\xC2\x80", 2, false},
        {"\xDF\xBF", 2, false},
        {"\xC2", 0, true},
        {"\xC2\x41", 0, false},
        {"\xE0\x9F\xBF", 0, false}, // overlong
        {"\xE0\xA0\x80", 3, false},
        {"\xE4\xB8\xAD", 3, false}, // 中
        {"\xED\x9F\xBF", 3, false},
        {"\xED\xA0\x80", 0, false}, // a surrogate
        {"\xEF\xBF\xBF", 3, false},
        {"\xE4\xB8", 0, true},
        {"\xE4\xB8\x41", 0, false},
        {"\xE0\x9F", 0, false},         // invalid, though the text ends inside it
        {"\xF0\x8F\xBF\xBF", 0, false}, // overlong
        {"\xF0\x90\x80\x80", 4, false},
        {"\xF4\x8F\xBF\xBF", 4, false}, // U+10FFFF
        {"\xF4\x90\x80\x80", 0, false}, // above U+10FFFF
        {"\xF0\x9F\x98", 0, true},
        {"\xF5\x80\x80\x80", 0, false},
        {"\xFF", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        const lirabo::Utf8Sequence s = lirabo::Utf8SequenceAt(c.bytes, 0);
        EXPECT_EQ(s.length, c.length);
        EXPECT_EQ(s.cutOff, c.cutOff);
        // The same bytes further on in a text read the same.
        const lirabo::Utf8Sequence later = lirabo::Utf8SequenceAt("xy" + c.bytes, 2);
        EXPECT_EQ(later.length, c.length);
        EXPECT_EQ(later.cutOff, c.cutOff);
    }
}

} // namespace
