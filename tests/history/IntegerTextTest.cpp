/*
 * Tests conversion between text and 32-bit integers. TryStrToInt parses strictly and gives nullopt
 * on any flaw, and StrToInt throws EConvertError naming the text. ReadIntegerValue falls back to
 * the default it is given, and IntToStr writes plain decimal.
 */
#include "history/IntegerText.h"

#include "base/Exceptions.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

TEST(IntegerText, StrictSyntax) {
    // Hex digits after '$', 'x' or "0x" are taken as a 32-bit pattern, so "$FFFFFFFF" is -1 and
    // "$80000000" is INT32_MIN. Decimal is range-checked instead, so "2147483648" fails.
    const std::vector<std::pair<std::string, std::optional<std::int32_t>>> cases = {
        {"0", 0},
        {"1250", 1250},
        {"   31", 31},
        {"+31", 31},
        {"-31", -31},
        {"007", 7},
        {"$1F", 31},
        {"$1f", 31},
        {"x1F", 31},
        {"X1F", 31},
        {"0x1F", 31},
        {"0X1f", 31},
        {"-$1F", -31},
        {"$FFFFFFFF", -1},
        {"$80000000", INT32_MIN},
        {"$000000001", 1}, // leading zeros do not count
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"$100000000", std::nullopt}, // nine significant digits
        {"", std::nullopt},
        {" ", std::nullopt},
        {"31 ", std::nullopt},  // the whole text must be used
        {"\t31", std::nullopt}, // only spaces lead
        {"- 31", std::nullopt}, // the sign goes right before the number
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"abc", std::nullopt},
        {"1e3", std::nullopt},
        {"++1", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE("text: [" + text + "]");
        EXPECT_EQ(lirabo::TryStrToInt(text), expected);
    }
}

TEST(IntegerText, StrToIntNamesTheText) {
    try {
        (void)lirabo::StrToInt("12a");
        FAIL();
    } catch (const lirabo::EConvertError& e) {
        // The message quotes the whole text as given.
        EXPECT_STREQ(e.what(), "'12a' is not a valid integer value");
    }
}

TEST(IntegerText, SettingsValuesFallBackToTheDefault) {
    const std::vector<std::pair<std::string, std::int32_t>> cases = {
        {"0x1F", 31}, {"$1F", 31}, {"  31", 31}, {"-1", -1},
        {"abc", 0},   {"", 0},     {"0x", 0},    {"31 ", 0},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE("value: [" + text + "]");
        // ReadIntegerValue accepts exactly what TryStrToInt accepts, and gives the default
        // otherwise: "31 " fails on its trailing space and yields 0.
        EXPECT_EQ(lirabo::ReadIntegerValue(text, 0), expected);
    }
    // The fallback is the caller's default, not always 0.
    EXPECT_EQ(lirabo::ReadIntegerValue("junk", -7), -7);
}

TEST(IntegerText, WritesPlainDecimal) {
    EXPECT_EQ(lirabo::IntToStr(0), "0");
    EXPECT_EQ(lirabo::IntToStr(-1), "-1");
    // The most negative value prints in full, even though its magnitude does not fit in 32 bits.
    EXPECT_EQ(lirabo::IntToStr(INT32_MIN), "-2147483648");
}

} // namespace
