#pragma once
// UTF-16 as Lirabo shows it: a surrogate only ever as half of a pair, high
// then low. A lone one is what damaged UTF-16, a surrogate code point in
// UTF-32 or an RTF \u of half a pair give; shown as it is, it would be text
// other programs refuse (no UTF-8 holds it), so it shows as U+FFFD.

#include <cstddef>

namespace lirabo {

constexpr bool IsHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
constexpr bool IsLowSurrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}
constexpr bool IsSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDFFF;
}

// Every lone surrogate of [begin, end) as U+FFFD, unit for unit; whether there
// was one.
constexpr bool ReplaceLoneSurrogates(char16_t* begin, char16_t* end) {
    bool replaced = false;
    for (char16_t* p = begin; p < end; ++p) {
        if (!IsSurrogate(*p))
            continue;
        if (IsHighSurrogate(*p) && p + 1 < end && IsLowSurrogate(p[1])) {
            ++p; // a pair
            continue;
        }
        *p = u'\uFFFD';
        replaced = true;
    }
    return replaced;
}

} // namespace lirabo
