/*
 * Folds text for searching. Each code point is case folded unless case is matched, split into its
 * NFKC form unless width is matched, and mapped to simplified Chinese unless script is matched;
 * the script mapping uses a table built once from OpenCC. FoldText walks the source one code point
 * at a time and records, for each UTF-16 unit it emits, the source span that unit came from.
 * BuildInverse folds every code point it scans once for each combination of options and indexes
 * the results by what they fold to. InverseFor caches those indexes behind a mutex, and
 * FormsFoldingTo and LongFoldsHolding read them.
 */
#include "layout/TextFolding.h"

#include <QChar>
#include <QList>
#include <QStringList>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <opencc.h>
#include <string>
#include <unordered_map>

namespace lirabo {
namespace {

// Encodes a code point of 0x80 or above as UTF-8. For example, U+4E2D becomes E4 B8 AD: 0xE0|0x4,
// then 0x80|0x38, then the shared last byte 0x80|0x2D.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (c & 0x3F));
}

using ScriptTable = std::unordered_map<char32_t, char32_t>;

// Every CJK character that OpenCC writes as another in simplified Chinese,
// found by converting them all once, a line each, so that no phrase forms.
ScriptTable BuildScriptTable() {
    ScriptTable table;
    const opencc_t converter = opencc_open("t2s.json");
    if (converter == reinterpret_cast<opencc_t>(-1))
        return table; // without OpenCC's data the two forms stay apart
    std::vector<char32_t> chars;
    const auto addRange = [&chars](char32_t from, char32_t to) {
        for (char32_t c = from; c < to; ++c)
            chars.push_back(c);
    };
    addRange(0x2E80, 0xA000);
    addRange(0xF900, 0xFB00);
    addRange(0x20000, 0x2FA20);
    std::string input;
    // Each character takes at most four UTF-8 bytes plus its newline.
    input.reserve(chars.size() * 5);
    for (char32_t c : chars) {
        AppendUtf8(input, c);
        input += '\n';
    }
    char* converted = opencc_convert_utf8(converter, input.data(), input.size());
    if (converted != nullptr) {
        const QStringList lines = QString::fromUtf8(converted).split(u'\n');
        // The input ends with a newline, so a conversion that kept every line gives one more piece
        // than there are characters: two characters give "a\nb\n", which splits into three pieces.
        // Any other count means lines were merged or split, and then no entry is taken.
        if (static_cast<std::size_t>(lines.size()) == chars.size() + 1) {
            for (std::size_t i = 0; i < chars.size(); ++i) {
                const QList<uint> ucs4 = lines[static_cast<qsizetype>(i)].toUcs4();
                // Only one-to-one replacements enter the table; a line that came back unchanged,
                // or as several code points, is left out.
                if (ucs4.size() == 1 && ucs4[0] != chars[i])
                    table.emplace(chars[i], static_cast<char32_t>(ucs4[0]));
            }
        }
        opencc_convert_utf8_free(converted);
    }
    opencc_close(converter);
    return table;
}

const ScriptTable& Simplified() {
    // The table is built on the first call, under the language's guarded static initialisation,
    // and kept for the life of the program.
    static const ScriptTable table = BuildScriptTable();
    return table;
}

void AppendCodePoint(QString& out, char32_t c) {
    if (QChar::requiresSurrogates(c)) {
        out += QChar(QChar::highSurrogate(c));
        out += QChar(QChar::lowSurrogate(c));
    } else {
        out += QChar(static_cast<char16_t>(c));
    }
}

// Case folding comes first, so the script table is looked up with the case-folded code point; a
// null script skips the lookup.
char32_t FoldSingle(char32_t f, const SearchOptions& options, const ScriptTable* script) {
    if (!options.matchCase)
        f = QChar::toCaseFolded(f);
    if (script != nullptr) {
        if (auto it = script->find(f); it != script->end())
            f = it->second;
    }
    return f;
}

// The folded form of one character, appended to `out`.
void FoldCodePoint(char32_t c, const SearchOptions& options, const ScriptTable* script,
                   QString& out) {
    // ASCII has no compatibility decomposition and no entry in the script table, so only its case
    // is folded.
    if (c < 0x80) {
        out += QChar(static_cast<char16_t>(options.matchCase ? c : QChar::toCaseFolded(c)));
        return;
    }
    const QChar::Decomposition tag = QChar::decompositionTag(c);
    // A character with no compatibility decomposition, or only a canonical one, is folded on its
    // own; so is every character when width is matched.
    if (options.matchWidth || tag == QChar::NoDecomposition || tag == QChar::Canonical) {
        AppendCodePoint(out, FoldSingle(c, options, script));
        return;
    }
    QString forms;
    AppendCodePoint(forms, c);
    // Otherwise the NFKC form is folded one code point at a time. Full-width U+FF21 becomes A and
    // then a, and the ligature U+FB01 becomes the two units f and i.
    for (char32_t f : forms.normalized(QString::NormalizationForm_KC).toUcs4())
        AppendCodePoint(out, FoldSingle(f, options, script));
}

} // namespace

namespace {

// Every character whose folded form is not itself, by what it folds to.
struct InverseFolds {
    std::unordered_map<char32_t, std::vector<char32_t>> exact;
    // within and longFolds grow together: the i-th entry of within[x] is the character whose whole
    // folded form is longFolds[x][i].
    std::unordered_map<char32_t, std::vector<char32_t>> within;
    std::unordered_map<char32_t, std::vector<std::u32string>> longFolds;
    std::unordered_map<char32_t, bool> notItself; // folds to something else
};

std::unique_ptr<InverseFolds> BuildInverse(const SearchOptions& options) {
    auto inverse = std::make_unique<InverseFolds>();
    const ScriptTable* script = options.matchScript ? nullptr : &Simplified();
    QString out;
    std::u32string folded;
    // Planes 4 to 13 hold no character and 15 and 16 private use only, which
    // folds to itself; surrogates are never characters alone.
    for (char32_t c = 0; c < 0xF0000; ++c) {
        if (c == 0xD800)
            c = 0xE000;
        else if (c == 0x40000)
            c = 0xE0000;
        out.resize(0);
        FoldCodePoint(c, options, script, out);
        if (out.size() == 1 && out[0].unicode() == c)
            continue;
        folded.clear();
        for (qsizetype i = 0; i < out.size(); ++i) {
            char32_t f = out[i].unicode();
            if (QChar::isHighSurrogate(f) && i + 1 < out.size()) {
                f = QChar::surrogateToUcs4(out[i], out[i + 1]);
                ++i;
            }
            folded += f;
        }
        // A supplementary character that folds to itself gives two units, so this decoded check
        // catches what the one-unit check above cannot.
        if (folded.size() == 1 && folded[0] == c)
            continue;
        inverse->notItself[c] = true;
        if (folded.size() == 1) {
            inverse->exact[folded[0]].push_back(c);
            continue;
        }
        // For example, U+FB00 folds to "ff" and is filed under f only once.
        for (std::size_t i = 0; i < folded.size(); ++i) {
            if (folded.find(folded[i]) != i)
                continue; // once for each character it holds
            inverse->within[folded[i]].push_back(c);
            inverse->longFolds[folded[i]].push_back(folded);
        }
    }
    return inverse;
}

const InverseFolds& InverseFor(const SearchOptions& options) {
    static std::mutex lock;
    static std::map<int, std::unique_ptr<InverseFolds>> built;
    // Each option takes one bit, giving eight keys. Each index is built at most once under the
    // lock and never changed afterwards, so the returned reference stays usable after the lock is
    // released.
    const int key =
        (options.matchCase ? 1 : 0) | (options.matchWidth ? 2 : 0) | (options.matchScript ? 4 : 0);
    const std::lock_guard<std::mutex> guard(lock);
    auto& slot = built[key];
    if (!slot)
        slot = BuildInverse(options);
    return *slot;
}

} // namespace

void PrepareForms(const SearchOptions& options) {
    (void)InverseFor(options);
}

FoldForms FormsFoldingTo(char32_t folded, const SearchOptions& options) {
    const InverseFolds& inverse = InverseFor(options);
    FoldForms forms;
    // A code point listed in notItself folds to something else, so it cannot be one of its own
    // exact forms.
    if (!inverse.notItself.contains(folded))
        forms.exact.push_back(folded);
    if (auto it = inverse.exact.find(folded); it != inverse.exact.end())
        forms.exact.insert(forms.exact.end(), it->second.begin(), it->second.end());
    if (auto it = inverse.within.find(folded); it != inverse.within.end())
        forms.within = it->second;
    return forms;
}

std::vector<std::u32string> LongFoldsHolding(char32_t folded, const SearchOptions& options) {
    const InverseFolds& inverse = InverseFor(options);
    if (auto it = inverse.longFolds.find(folded); it != inverse.longFolds.end())
        return it->second;
    return {};
}

FoldedText FoldText(QStringView text, const SearchOptions& options, qsizetype base) {
    FoldedText folded;
    folded.text.reserve(text.size());
    folded.sourceStart.reserve(static_cast<std::size_t>(text.size()));
    folded.sourceEnd.reserve(static_cast<std::size_t>(text.size()));
    const ScriptTable* script = options.matchScript ? nullptr : &Simplified();
    for (qsizetype i = 0; i < text.size();) {
        char32_t c = text[i].unicode();
        qsizetype n = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            n = 2;
        }
        const qsizetype before = folded.text.size();
        FoldCodePoint(c, options, script, folded.text);
        // Every unit a character produced maps back to that whole source character: U+FB01 at
        // index 5 with base 100 gives two units, each spanning [105, 106).
        for (qsizetype k = before; k < folded.text.size(); ++k) {
            folded.sourceStart.push_back(base + i);
            folded.sourceEnd.push_back(base + i + n);
        }
        i += n;
    }
    return folded;
}

QString FoldedString(QStringView text, const SearchOptions& options) {
    return FoldText(text, options).text;
}

} // namespace lirabo
