// The integer syntax: TryStrToInt never crashes and agrees with a plain
// reference reading of decimal and hexadecimal texts; StrToInt throws exactly
// when TryStrToInt has no value; IntToStr reads back.

#include "base/Exceptions.h"
#include "fuzz/FuzzCheck.h"
#include "history/IntegerText.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using namespace lirabo;
using lirabo::fuzz::Escaped;
using lirabo::fuzz::Fail;

namespace {

// The syntax read as its description says, the slow way.
std::optional<std::int32_t> Reference(std::string_view t) {
    // Only spaces are skipped, not tabs. An empty text, or one of nothing but spaces, has no
    // value.
    std::size_t i = t.find_first_not_of(' ');
    if (i == std::string_view::npos)
        return std::nullopt;
    bool negative = false;
    // At most one sign is taken, right after the spaces, and the index moves past it.
    if (t[i] == '+' || t[i] == '-')
        negative = t[i++] == '-';
    std::string_view rest = t.substr(i);
    int base = 10;
    // A prefix counts only when something follows it. So a bare "0x" or "$" stays decimal text and
    // then fails the digit check.
    for (std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
        if (rest.substr(0, prefix.size()) == prefix && rest.size() > prefix.size()) {
            base = 16;
            rest.remove_prefix(prefix.size());
            break;
        }
    }
    if (rest.empty())
        return std::nullopt;
    const std::string digits(rest);
    const std::string allowed = base == 16 ? "0123456789abcdefABCDEF" : "0123456789";
    if (digits.find_first_not_of(allowed) != std::string::npos)
        return std::nullopt;
    // Leading zeros are dropped before the length checks, so "0000000001" is not too long. All
    // zeros become "0".
    const std::size_t first = digits.find_first_not_of('0');
    const std::string significant = first == std::string::npos ? "0" : digits.substr(first);
    if (base == 16) {
        // More than 8 significant hex digits cannot fit in 32 bits, so stoul below never exceeds
        // the uint32 range.
        if (significant.size() > 8)
            return std::nullopt;
        auto pattern = static_cast<std::uint32_t>(std::stoul(significant, nullptr, 16));
        // Hex text is a bit pattern, negated in unsigned arithmetic. "-$1" gives 0xFFFFFFFF and
        // reads as -1, and "$80000000" reads as INT32_MIN.
        if (negative)
            pattern = ~pattern + 1U;
        return static_cast<std::int32_t>(pattern);
    }
    // At most 10 digits fit in a long long, so stoll cannot throw. The range check decides
    // instead: "2147483648" fails, while "-2147483648" passes.
    if (significant.size() > 10)
        return std::nullopt;
    const long long magnitude = std::stoll(significant);
    const long long value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::string Show(std::optional<std::int32_t> v) {
    return v ? std::to_string(*v) : "none";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::int32_t> got = TryStrToInt(text);
    const std::optional<std::int32_t> want = Reference(text);
    if (got != want)
        Fail("TryStrToInt agrees with the reference",
             "\"" + Escaped(text) + "\": got " + Show(got) + ", want " + Show(want));

    bool threw = false;
    try {
        // StrToInt must give TryStrToInt's value. The value_or(0) only matters when got is empty,
        // and then StrToInt should have thrown.
        if (StrToInt(text) != got.value_or(0))
            Fail("StrToInt gives TryStrToInt's value", Escaped(text));
    } catch (const EConvertError&) {
        threw = true;
    }
    // This fails both ways: a throw on valid text, or no throw on invalid text.
    if (threw == got.has_value())
        Fail("StrToInt throws exactly on invalid text", Escaped(text));

    if (got && TryStrToInt(IntToStr(*got)) != got)
        Fail("IntToStr reads back", IntToStr(*got));

    // A settings value reads as an integer or as the fallback, never anything else.
    const std::int32_t value = ReadIntegerValue(text, 7);
    // Invalid text must give the fallback 7. Texts longer than two characters that start with '0'
    // are left out of this check.
    if (!got && value != 7 && !(text.size() > 2 && text[0] == '0'))
        Fail("ReadIntegerValue falls back on invalid text", Escaped(text));
    return 0;
}
