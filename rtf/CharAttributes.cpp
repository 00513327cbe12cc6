/*
 * Turns the character attribute table into control-word entries and applies them. kRows pairs each
 * attribute with its blank-separated word string. CharAttributeWords splits those strings into
 * single words with their rule and value for the keyword table. SetCharAttribute later takes one
 * such word and a token and writes the row's field through WordValue, which uses the row's default
 * and largest parameter. HashCharAttributes folds every field, in row order, into one value.
 */
#include "rtf/CharAttributes.h"

#include <algorithm>
#include <charconv>

namespace lirabo::rtf {

namespace {

// One entry per table row: the attribute and all its words, still joined by blanks.
struct Row {
    CharAttr attr;
    std::string_view words;
};

constexpr Row kRows[] = {
#define LIRABO_RTF_CHAR_ATTRIBUTE_ROW(name, type, field, def, largest, words)                      \
    {CharAttr::name, words},
    LIRABO_RTF_CHAR_ATTRIBUTES(LIRABO_RTF_CHAR_ATTRIBUTE_ROW)
#undef LIRABO_RTF_CHAR_ATTRIBUTE_ROW
};

// The value a word gives, its attribute's default when none (as int).
std::int32_t WordValue(const CharAttributeWord& w, const Token& t, std::int32_t def,
                       std::int32_t largest) {
    switch (w.rule) {
    case CharAttributeWord::Rule::Toggle:
        // For example "\b" or "\b2" gives the word's value (1), "\b0" gives false; with "super=1",
        // "\super0" gives VerticalAlign::Normal.
        return !t.hasParam || t.param != 0 ? w.value : def;
    case CharAttributeWord::Rule::Set:
        return w.value;
    case CharAttributeWord::Rule::Number:
        // For example "\fs30" gives 30, "\fs-4" gives 0, "\fs99999" gives kMaxHalfPoints (3276),
        // and a bare "\fs" gives the word's value, 24.
        return t.hasParam ? std::clamp(t.param, std::int32_t{0}, largest) : w.value;
    }
    return def;
}

} // namespace

std::vector<std::pair<std::string_view, CharAttributeWord>> CharAttributeWords() {
    std::vector<std::pair<std::string_view, CharAttributeWord>> out;
    for (const Row& row : kRows) {
        std::string_view rest = row.words;
        while (!rest.empty()) {
            // Doubled or trailing blanks yield empty entries, which the check below skips.
            const std::size_t blank = rest.find(' ');
            std::string_view entry = rest.substr(0, blank);
            rest = blank == std::string_view::npos ? std::string_view{} : rest.substr(blank + 1);
            if (entry.empty())
                continue;
            CharAttributeWord word{row.attr, CharAttributeWord::Rule::Toggle, 1};
            // For example "ulnone!0" becomes "ulnone" with Set and 0, "fs#24" becomes "fs" with
            // Number and 24, and "super=1" stays Toggle with 1; an unmarked word keeps Toggle with
            // 1.
            const std::size_t mark = entry.find_first_of("=!#");
            if (mark != std::string_view::npos) {
                word.rule = entry[mark] == '!'   ? CharAttributeWord::Rule::Set
                            : entry[mark] == '#' ? CharAttributeWord::Rule::Number
                                                 : CharAttributeWord::Rule::Toggle;
                const std::string_view v = entry.substr(mark + 1);
                // If the digits do not parse, from_chars leaves the value at its initial 1.
                std::from_chars(v.data(), v.data() + v.size(), word.value);
                entry = entry.substr(0, mark);
            }
            // The name is a view into the row's string literal, so it stays valid for as long as
            // the program runs.
            out.emplace_back(entry, word);
        }
    }
    return out;
}

void SetCharAttribute(CharAttributes& c, const CharAttributeWord& word, const Token& t) {
    switch (word.attr) {
#define LIRABO_RTF_CHAR_ATTRIBUTE_SET(name, type, field, def, largest, words)                      \
    case CharAttr::name:                                                                           \
        c.field = static_cast<type>(WordValue(word, t, static_cast<std::int32_t>(def), largest));  \
        break;
        // Each row expands to its own case, and the int result is cast back to the field's type
        // (bool, enum or int32).
        LIRABO_RTF_CHAR_ATTRIBUTES(LIRABO_RTF_CHAR_ATTRIBUTE_SET)
#undef LIRABO_RTF_CHAR_ATTRIBUTE_SET
    }
}

std::size_t HashCharAttributes(const CharAttributes& c) {
    std::size_t h = 0;
#define LIRABO_RTF_CHAR_ATTRIBUTE_HASH(name, type, field, def, largest, words)                     \
    h = h * 1000003u ^ static_cast<std::size_t>(static_cast<std::uint32_t>(c.field));
    LIRABO_RTF_CHAR_ATTRIBUTES(LIRABO_RTF_CHAR_ATTRIBUTE_HASH)
#undef LIRABO_RTF_CHAR_ATTRIBUTE_HASH
    return h;
}

} // namespace lirabo::rtf
