#pragma once
// UTF-8 as Lirabo takes it: shortest forms only, no surrogates, nothing above
// U+10FFFF.

#include <cstddef>
#include <string_view>

namespace lirabo {

constexpr bool IsUtf8Continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The length in bytes of a sequence that begins with `lead`: 1 for ASCII, 2–4
// for a lead byte, 0 for a byte that begins none (a continuation byte, 0xC0,
// 0xC1, 0xF5–0xFF).
constexpr std::size_t Utf8SequenceLength(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// What begins at text[i].
struct Utf8Sequence {
    std::size_t length = 0; // bytes of the valid sequence there; 0 when there is none
    bool cutOff = false;    // there is none only because text ends inside it
};

constexpr Utf8Sequence Utf8SequenceAt(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = Utf8SequenceLength(lead);
    if (length <= 1)
        return {length, false};
    // The second byte's range also rules out overlong forms (after 0xE0 and
    // 0xF0), surrogates (after 0xED) and code points above U+10FFFF (after 0xF4).
    const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    for (std::size_t k = 1; k < length; ++k) {
        if (i + k >= text.size())
            return {0, true};
        const auto c = static_cast<unsigned char>(text[i + k]);
        if (k == 1 ? c < low || c > high : !IsUtf8Continuation(c))
            return {0, false};
    }
    return {length, false};
}

} // namespace lirabo
