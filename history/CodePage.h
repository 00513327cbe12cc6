#pragma once
// How the bytes of a path or list text form characters. Lists are scanned a
// whole character at a time so that the trail byte of a double-byte character
// is never taken for a delimiter, a quote or a blank.

#include <cstddef>
#include <string_view>

namespace lirabo {

enum class CodePage {
    SingleByte, // every byte is a character
    Utf8,       // a lead byte tells the length of its sequence
    DoubleByte, // GBK, Big5 and the like: a lead byte 0x81–0xFE takes a trail byte 0x40–0xFE (not
                // 0x7F) with it
};

// The code page of the process's locale (LC_CTYPE), as set by setlocale().
CodePage ProcessCodePage();

// The code page named by a locale's character set ("UTF-8", "GBK", "GB18030", "BIG5", …).
CodePage CodePageForCharset(std::string_view charset);

// Length in bytes of the character that starts at text[i] (at least 1, never past the end).
std::size_t CharLength(std::string_view text, std::size_t i, CodePage cp);

} // namespace lirabo
