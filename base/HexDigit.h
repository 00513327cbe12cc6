#pragma once
// The value of one hexadecimal digit, for the settings file's "$1F" numbers and
// RTF's \'hh escapes and picture data alike.

#include <array>
#include <cstddef>

namespace lirabo {

namespace detail {
inline constexpr std::array<signed char, 256> kHexDigitValues = [] {
    std::array<signed char, 256> values{};
    values.fill(-1);
    for (int i = 0; i < 10; ++i)
        values[static_cast<std::size_t>('0' + i)] = static_cast<signed char>(i);
    for (int i = 0; i < 6; ++i) {
        values[static_cast<std::size_t>('a' + i)] = static_cast<signed char>(10 + i);
        values[static_cast<std::size_t>('A' + i)] = static_cast<signed char>(10 + i);
    }
    return values;
}();
} // namespace detail

// 0–15 for '0'–'9', 'a'–'f' and 'A'–'F'; −1 for any other byte.
constexpr int HexDigitValue(char c) {
    return detail::kHexDigitValues[static_cast<unsigned char>(c)];
}

} // namespace lirabo
