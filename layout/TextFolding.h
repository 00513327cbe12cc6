#pragma once
// The forms of a word that a search takes as the same: Latin case, full-width
// and half-width forms (Unicode's compatibility forms), and simplified and
// traditional Chinese characters (OpenCC's character table, traditional folded
// to simplified one character at a time). Each is folded unless the search
// asks to tell it apart.
//
// Folding works on each character alone, so a folded text maps back to the
// text it came from character by character; a character may fold to several
// units (a ligature, a squared word).

#include <QString>
#include <QStringView>
#include <string>
#include <vector>

namespace lirabo {

struct SearchOptions {
    bool matchCase = false;   // 区分大小写
    bool matchWidth = false;  // 区分全角半角
    bool matchScript = false; // 区分简繁
    friend bool operator==(const SearchOptions&, const SearchOptions&) = default;
};

struct FoldedText {
    QString text;
    // For each unit of `text`, the offsets in the source of the character it
    // came from: [sourceStart[i], sourceEnd[i]).
    std::vector<qsizetype> sourceStart;
    std::vector<qsizetype> sourceEnd;
};

// `text` folded as `options` ask; offsets in the result count from `base`.
[[nodiscard]] FoldedText FoldText(QStringView text, const SearchOptions& options,
                                  qsizetype base = 0);
// The text alone, for a needle.
[[nodiscard]] QString FoldedString(QStringView text, const SearchOptions& options);

// The characters that fold to `folded` (a code point of a folded text) as
// `options` ask: `exact` those whose whole folded form it is (itself among
// them when it folds to itself), `within` those whose folded form of several
// characters holds it. Built over every code point the first time each set of
// options asks (about a tenth of a second), then kept: PrepareForms builds it
// ahead.
struct FoldForms {
    std::vector<char32_t> exact;
    std::vector<char32_t> within;
};
[[nodiscard]] FoldForms FormsFoldingTo(char32_t folded, const SearchOptions& options);
void PrepareForms(const SearchOptions& options);
// The folded forms of several characters that hold `folded`, each as code points.
[[nodiscard]] std::vector<std::u32string> LongFoldsHolding(char32_t folded,
                                                           const SearchOptions& options);

} // namespace lirabo
