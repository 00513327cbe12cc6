#include "history/CodePage.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <langinfo.h>
#include <string>

namespace lirabo {

CodePage CodePageForCharset(std::string_view charset) {
    std::string name;
    for (char c : charset) {
        if (c != '-' && c != '_')
            name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (name == "UTF8")
        return CodePage::Utf8;
    if (name == "GBK" || name == "GB2312" || name == "GB18030" || name == "BIG5" ||
        name == "BIG5HKSCS" || name == "EUCKR" || name == "CP936" || name == "CP949" ||
        name == "CP950" || name == "SJIS" || name == "SHIFTJIS" || name == "CP932" ||
        name == "EUCJP" || name == "EUCTW")
        return CodePage::DoubleByte;
    return CodePage::SingleByte;
}

CodePage ProcessCodePage() {
    const char* codeset = nl_langinfo(CODESET);
    return CodePageForCharset(codeset != nullptr ? codeset : "");
}

std::size_t CharLength(std::string_view text, std::size_t i, CodePage cp) {
    const std::size_t left = text.size() - i;
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t len = 1;
    switch (cp) {
    case CodePage::SingleByte:
        break;
    case CodePage::DoubleByte:
        // A lead byte takes the next byte only when that is a trail byte, so a
        // quote, delimiter or blank after a stray lead byte stays what it is.
        if (c >= 0x81 && c <= 0xFE && left > 1) {
            const auto t = static_cast<unsigned char>(text[i + 1]);
            if ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFE))
                len = 2;
        }
        break;
    case CodePage::Utf8:
        if (c >= 0xF0 && c <= 0xF4)
            len = 4;
        else if (c >= 0xE0)
            len = c <= 0xEF ? 3 : 1;
        else if (c >= 0xC2)
            len = 2;
        // A sequence cut short by a byte that is not a continuation ends before it.
        for (std::size_t k = 1; k < len && k < left; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                len = k;
                break;
            }
        }
        break;
    }
    return std::min(len, left);
}

} // namespace lirabo
