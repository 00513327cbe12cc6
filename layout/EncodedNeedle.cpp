#include "layout/EncodedNeedle.h"

#include "document/EncodedSearch.h"

#include <QChar>
#include <QList>
#include <algorithm>
#include <string>

namespace lirabo {
namespace {

QString FromCodePoints(const std::u32string& cps) {
    QString s;
    for (char32_t c : cps) {
        if (QChar::requiresSurrogates(c)) {
            s += QChar(QChar::highSurrogate(c));
            s += QChar(QChar::lowSurrogate(c));
        } else {
            s += QChar(static_cast<char16_t>(c));
        }
    }
    return s;
}

// Whether a folded form of several characters, `fold`, can lie over part of
// `anchor` in a text where the anchor is found: overlapping it, with what they
// share equal.
bool Overlaps(const std::u32string& fold, const std::u32string& anchor) {
    const auto f = static_cast<std::ptrdiff_t>(fold.size());
    const auto a = static_cast<std::ptrdiff_t>(anchor.size());
    for (std::ptrdiff_t d = 1 - f; d < a; ++d) { // the fold starts at anchor position d
        bool same = true;
        for (std::ptrdiff_t t = std::max<std::ptrdiff_t>(0, -d); t < f && t + d < a; ++t) {
            if (fold[static_cast<std::size_t>(t)] != anchor[static_cast<std::size_t>(t + d)]) {
                same = false;
                break;
            }
        }
        if (same)
            return true;
    }
    return false;
}

struct Choice {
    std::vector<QByteArray> patterns;
    qsizetype shortest = 0;
    std::size_t first = 0; // the anchor's first code point in the needle
};

// The encoded forms of `strings`, each once; those the encoding cannot write dropped.
Choice Encode(const std::vector<std::u32string>& strings, const QString& encoding,
              std::size_t first) {
    Choice c;
    c.first = first;
    for (const std::u32string& s : strings) {
        const auto bytes = EncodeForSearch(FromCodePoints(s), encoding);
        if (bytes && std::find(c.patterns.begin(), c.patterns.end(), *bytes) == c.patterns.end())
            c.patterns.push_back(*bytes);
    }
    c.shortest = c.patterns.empty() ? 0 : c.patterns.front().size();
    for (const QByteArray& p : c.patterns)
        c.shortest = std::min(c.shortest, p.size());
    return c;
}

bool Better(const Choice& a, const Choice& b) {
    if (a.shortest != b.shortest)
        return a.shortest > b.shortest;
    return a.patterns.size() < b.patterns.size();
}

} // namespace

std::optional<EncodedNeedle> PlanEncodedNeedle(QStringView folded, const SearchOptions& options,
                                               const QString& encoding) {
    std::u32string cps;
    for (const char32_t c : folded.toUcs4())
        cps += c;
    if (cps.empty() || cps.find(U'\uFFFD') != std::u32string::npos)
        return std::nullopt;
    std::vector<FoldForms> forms;
    forms.reserve(cps.size());
    for (char32_t c : cps)
        forms.push_back(FormsFoldingTo(c, options));

    std::optional<Choice> best;
    bool anyEmpty = false;
    const auto consider = [&](Choice c) {
        if (c.patterns.empty()) {
            anyEmpty = true; // a part of the needle no character of the file can make
            return;
        }
        if (!best || Better(c, *best))
            best = std::move(c);
    };
    for (std::size_t i = 0; i < cps.size(); ++i) {
        // One character, with those whose longer folded form holds it.
        std::vector<std::u32string> one;
        for (char32_t c : forms[i].exact)
            one.emplace_back(1, c);
        for (char32_t c : forms[i].within)
            one.emplace_back(1, c);
        if (one.size() <= kMaxCharacterForms)
            consider(Encode(one, encoding, i));
        // Runs from it, while their forms multiply to few and nothing longer reaches in.
        std::vector<std::u32string> run = {std::u32string()};
        for (std::size_t j = i; j < cps.size(); ++j) {
            if (run.size() * forms[j].exact.size() > kMaxRunForms)
                break;
            const std::u32string anchor = cps.substr(i, j - i + 1);
            bool reached = false;
            // (One character alone is sought with those that reach into it, above.)
            for (std::size_t k = i; k <= j && j > i && !reached; ++k)
                for (const std::u32string& fold : LongFoldsHolding(cps[k], options))
                    if (Overlaps(fold, anchor)) {
                        reached = true;
                        break;
                    }
            if (reached)
                break;
            std::vector<std::u32string> longer;
            for (const std::u32string& r : run)
                for (char32_t c : forms[j].exact)
                    longer.push_back(r + c);
            run = std::move(longer);
            if (j > i)
                consider(Encode(run, encoding, i));
        }
    }
    EncodedNeedle needle;
    if (anyEmpty)
        return needle; // nothing in the file can match
    if (!best)
        return std::nullopt;
    // Each code point before the anchor folds from a character of at most two units.
    qsizetype unitsBefore = 0;
    for (std::size_t k = 0; k < best->first; ++k)
        unitsBefore += QChar::requiresSurrogates(cps[k]) ? 2 : 1;
    needle.reachBefore = 2 * unitsBefore + 2;
    qsizetype longest = 0;
    for (const QByteArray& p : best->patterns)
        longest = std::max(longest, p.size());
    needle.tailBytes = 4 * needle.reachBefore + longest + 8;
    needle.patterns = std::move(best->patterns);
    return needle;
}

} // namespace lirabo
