#pragma once
// The character attributes a run carries, one row each: its name, type, field
// and default, the largest parameter its control words take, and those words.
// Both formats of a run (a group's as written, ReaderState.h, and the one
// handed over, RtfDocument.h) hold these fields, compare and hash them; the
// keyword table knows their words and the reader sets them, all from this
// table. document/QtCharAttributes.h says, row by row under the same names,
// how the view shows each and how lirabo-inspect prints it. Adding an
// attribute is its row here and its row there.
//
// A row's words, apart by blanks, each one of:
//   w     on (no parameter, or one other than 0): 1; off: the default
//   w=V   on: V; off: the default
//   w!V   V, whatever the parameter
//   w#V   the parameter within 0 .. the row's largest; V without one
// The font, the colours and hidden text have rules of their own (a font
// table's entries, colour table indices, text never shown) and are not rows.

#include "rtf/RtfTokenizer.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace lirabo::rtf {

enum class VerticalAlign : std::uint8_t { Normal, Super, Sub };
enum class Caps : std::uint8_t { None, All, Small };

inline constexpr std::int32_t kMaxHalfPoints = 3276; // Word's own limit for \fs

// X(name, type, field, default, largest parameter, words)
#define LIRABO_RTF_CHAR_ATTRIBUTES(X)                                                              \
    X(Bold, bool, bold, false, 1, "b")                                                             \
    X(Italic, bool, italic, false, 1, "i")                                                         \
    X(Underline, bool, underline, false, 1,                                                        \
      "ul uld uldash uldashd uldashdd uldb ulhwave ulldash ulth ulthd ulthdash ulthdashd "         \
      "ulthdashdd ulthldash ululdbwave ulw ulwave ulnone!0")                                       \
    X(Strike, bool, strike, false, 1, "strike striked")                                            \
    X(VerticalAlign, VerticalAlign, verticalAlign, VerticalAlign::Normal, 2,                       \
      "super=1 sub=2 nosupersub!0")                                                                \
    X(Caps, Caps, caps, Caps::None, 2, "caps=1 scaps=2")                                           \
    X(FontSize, std::int32_t, fontSizeHalfPoints, 0, kMaxHalfPoints, "fs#24")

enum class CharAttr : std::uint8_t {
#define LIRABO_RTF_CHAR_ATTRIBUTE_NAME(name, type, field, def, largest, words) name,
    LIRABO_RTF_CHAR_ATTRIBUTES(LIRABO_RTF_CHAR_ATTRIBUTE_NAME)
#undef LIRABO_RTF_CHAR_ATTRIBUTE_NAME
};

// The attributes' fields; a default field means "not given by the document".
struct CharAttributes {
#define LIRABO_RTF_CHAR_ATTRIBUTE_FIELD(name, type, field, def, largest, words) type field = def;
    LIRABO_RTF_CHAR_ATTRIBUTES(LIRABO_RTF_CHAR_ATTRIBUTE_FIELD)
#undef LIRABO_RTF_CHAR_ATTRIBUTE_FIELD

    bool operator==(const CharAttributes&) const = default;
};

// What one control word does to its attribute.
struct CharAttributeWord {
    enum class Rule : std::uint8_t { Toggle, Set, Number };
    CharAttr attr = CharAttr::Bold;
    Rule rule = Rule::Toggle;
    std::int32_t value = 1;
};

// Every row's words, as the keyword table holds them.
[[nodiscard]] std::vector<std::pair<std::string_view, CharAttributeWord>> CharAttributeWords();

// Sets the word's attribute in `c` from the token's parameter.
void SetCharAttribute(CharAttributes& c, const CharAttributeWord& word, const Token& t);

[[nodiscard]] std::size_t HashCharAttributes(const CharAttributes& c);

} // namespace lirabo::rtf
