/*
 * Decodes bytes in the C library's current LC_CTYPE encoding into a QString: UTF-8 and plain ASCII
 * go straight through Qt's UTF-8 decoder, and any other encoding is converted one multibyte
 * character at a time with mbrtowc.
 */
#include "platform/LocaleText.h"

#include <cwchar>
#include <langinfo.h>
#include <string>

namespace lirabo {

// With a 32-bit wchar_t, each character mbrtowc produces is a code point that fits char32_t as it
// is.
static_assert(sizeof(wchar_t) == sizeof(char32_t), "wide characters are UTF-32");

QString FromLocaleText(std::string_view bytes) {
    const std::string_view charset = nl_langinfo(CODESET);
    if (charset == "UTF-8" || charset == "ANSI_X3.4-1968" || charset == "ASCII")
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));

    std::u32string chars;
    chars.reserve(bytes.size());
    std::mbstate_t state{};
    std::size_t i = 0;
    while (i < bytes.size()) {
        wchar_t c = 0;
        const std::size_t n = std::mbrtowc(&c, bytes.data() + i, bytes.size() - i, &state);
        if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
            // Not a character, or cut short at the end: one byte stands for it.
            chars.push_back(U'\uFFFD');
            // A failed conversion leaves the shift state undefined, so decoding starts over from
            // the initial state at the next byte.
            state = {};
            ++i;
            continue;
        }
        chars.push_back(static_cast<char32_t>(c));
        i += n == 0 ? 1 : n; // 0: a NUL byte
    }
    return QString::fromUcs4(chars.data(), static_cast<qsizetype>(chars.size()));
}

} // namespace lirabo
