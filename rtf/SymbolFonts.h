#pragma once
// Symbol fonts (Symbol, Wingdings and their kin): their bytes are glyph
// numbers, not characters of a code page; the common ones are mapped to Unicode.

#include <cstdint>
#include <string_view>

namespace lirabo::rtf {

// The code page the reader uses for fonts of \fcharset2 (symbol fonts): their
// bytes are glyph numbers, of which a few common bullets are mapped here.
inline constexpr int kSymbolCodePage = 42;

enum class SymbolFont : std::uint8_t { None, Symbol, Wingdings, Other };

// The glyph `b` of a symbol font as Unicode; 0 when the table has none.
[[nodiscard]] char16_t SymbolFontChar(SymbolFont kind, unsigned char b);

// A character of the symbol fonts' private-use area, U+F020-U+F0FF, as
// Unicode, for the font `kind` it is written in; one that is not written in
// a known symbol font is read as Symbol's bullet or else as Wingdings, the
// fonts lists take their bullets from. 0 outside the area.
[[nodiscard]] char16_t PrivateUseSymbol(SymbolFont kind, char16_t ch);

// Which symbol font a font table entry is: by its name, else by \fcharset2.
[[nodiscard]] SymbolFont SymbolFontOf(std::u16string_view name, bool symbolCharset);

} // namespace lirabo::rtf
