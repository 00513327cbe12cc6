#pragma once
// Lirabo's integer syntax, for "lastindex" and for stored reading positions:
//
//   [spaces] [+|-] digits            decimal, −2147483648 … 2147483647
//   [spaces] [+|-] ($|x|X|0x|0X) hex  up to 8 significant hex digits, a 32-bit
//                                     pattern: $FFFFFFFF is −1; a sign negates it
//
// Only the space character counts as a leading space, and the whole text must
// be used: a trailing blank makes it invalid.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lirabo {

std::optional<std::int32_t> TryStrToInt(std::string_view text);

// Throws EConvertError ("'%s' is not a valid integer value") when text is not valid.
std::int32_t StrToInt(std::string_view text);

// How a settings value is read as an integer: a "0x"/"0X" prefix of a value longer
// than two characters reads as "$"; any invalid text, the empty one included,
// gives `fallback`.
std::int32_t ReadIntegerValue(std::string_view value, std::int32_t fallback);

// Decimal text: "-" for negative values, then the digits without leading zeros.
std::string IntToStr(std::int32_t value);

} // namespace lirabo
