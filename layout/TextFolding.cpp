#include "layout/TextFolding.h"

#include <QChar>
#include <QList>
#include <QStringList>
#include <cstring>
#include <opencc.h>
#include <string>
#include <unordered_map>

namespace lirabo {
namespace {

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
    input.reserve(chars.size() * 5);
    for (char32_t c : chars) {
        AppendUtf8(input, c);
        input += '\n';
    }
    char* converted = opencc_convert_utf8(converter, input.data(), input.size());
    if (converted != nullptr) {
        const QStringList lines = QString::fromUtf8(converted).split(u'\n');
        if (static_cast<std::size_t>(lines.size()) == chars.size() + 1) {
            for (std::size_t i = 0; i < chars.size(); ++i) {
                const QList<uint> ucs4 = lines[static_cast<qsizetype>(i)].toUcs4();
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
    if (c < 0x80) {
        out += QChar(static_cast<char16_t>(options.matchCase ? c : QChar::toCaseFolded(c)));
        return;
    }
    const QChar::Decomposition tag = QChar::decompositionTag(c);
    if (options.matchWidth || tag == QChar::NoDecomposition || tag == QChar::Canonical) {
        AppendCodePoint(out, FoldSingle(c, options, script));
        return;
    }
    QString forms;
    AppendCodePoint(forms, c);
    for (char32_t f : forms.normalized(QString::NormalizationForm_KC).toUcs4())
        AppendCodePoint(out, FoldSingle(f, options, script));
}

} // namespace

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
