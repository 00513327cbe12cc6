#pragma once
// Finding in a plain-text file against `LC_ALL=C grep -c -F` of the same word
// encoded as the file is, in the same run over the same file from the page
// cache: a word found nowhere (the whole file searched: the bound of a word
// near its end), and counting every match of a word found thousands of times;
// each exact (区分简繁) and with its simplified and traditional forms folded
// (grep given every form the search seeks, one -e each).

#include <QString>
#include <functional>

namespace lirabo::bench {

struct SearchBenchHooks {
    std::function<void(const QString& line)> print;
    std::function<void(const QString& what, double value, double limit)> check;
    std::function<void(const QString& what)> failed;
};

// The ratio targets: 1.5 times grep exact, 2 times folded.
inline constexpr double kSearchToGrep = 1.5;
inline constexpr double kFoldedSearchToGrep = 2.0;

void MeasureSearch(const QString& path, const QString& name, int reps,
                   const SearchBenchHooks& hooks);

} // namespace lirabo::bench
