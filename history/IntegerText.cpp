/*
 * Parses and formats the 32-bit integer syntax of the settings. TryStrToInt does all the parsing;
 * StrToInt turns its failure into an exception, and ReadIntegerValue turns it into a fallback
 * value.
 */
#include "history/IntegerText.h"

#include "base/Exceptions.h"
#include "base/HexDigit.h"

namespace lirabo {

std::optional<std::int32_t> TryStrToInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // A sign or prefix with no digits after it, and the empty text, are invalid.
    if (i == text.size())
        return std::nullopt;

    if (hex) {
        std::uint32_t value = 0;
        int significant = 0;
        for (; i < text.size(); ++i) {
            const int d = HexDigitValue(text[i]);
            if (d < 0)
                return std::nullopt;
            // Leading zeros do not count, so "$000000001" is valid, while nine significant digits
            // would not fit in 32 bits.
            if (significant > 0 || d != 0)
                ++significant;
            if (significant > 8)
                return std::nullopt;
            value = (value << 4) | static_cast<std::uint32_t>(d);
        }
        if (negative)
            value = 0U - value;
        return static_cast<std::int32_t>(value);
    }

    // Decimal: accumulate the magnitude and check it against the signed range.
    const std::uint64_t limit = negative ? 2147483648ULL : 2147483647ULL;
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
        // The limit is checked at every digit, so the 64-bit magnitude never overflows however
        // long the text is; it admits exactly "-2147483648".
        if (magnitude > limit)
            return std::nullopt;
    }
    const auto signedMagnitude = static_cast<std::int64_t>(magnitude);
    return static_cast<std::int32_t>(negative ? -signedMagnitude : signedMagnitude);
}

std::int32_t StrToInt(std::string_view text) {
    if (auto value = TryStrToInt(text))
        return *value;
    throw EConvertError(std::string(text));
}

std::int32_t ReadIntegerValue(std::string_view value, std::int32_t fallback) {
    // Example: "0x1F" is read as "$1F", giving 31.
    if (value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) {
        std::string replaced = "$";
        replaced.append(value.substr(2));
        return TryStrToInt(replaced).value_or(fallback);
    }
    return TryStrToInt(value).value_or(fallback);
}

std::string IntToStr(std::int32_t value) {
    return std::to_string(value);
}

} // namespace lirabo
