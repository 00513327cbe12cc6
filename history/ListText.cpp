#include "history/ListText.h"

namespace lirabo {
namespace {

constexpr char kDelimiter = ';';
constexpr char kQuote = '"';

bool IsBlank(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 1 && u <= 32;
}

bool NeedsQuotes(std::string_view entry, CodePage cp) {
    for (std::size_t i = 0; i < entry.size(); i += CharLength(entry, i, cp)) {
        const char c = entry[i];
        if (IsBlank(c) || c == kQuote || c == kDelimiter)
            return true;
    }
    return false;
}

// Reads a quoted entry starting at the opening quote text[i]; leaves i after the
// closing quote. Without a closing quote the entry is the rest of the text with
// its last byte dropped.
std::string ReadQuoted(std::string_view text, std::size_t& i, CodePage cp) {
    std::string entry;
    ++i;
    while (i < text.size()) {
        if (text[i] == kQuote) {
            if (i + 1 < text.size() && text[i + 1] == kQuote) {
                entry += kQuote;
                i += 2;
                continue;
            }
            ++i;
            return entry;
        }
        const std::size_t len = CharLength(text, i, cp);
        entry.append(text.substr(i, len));
        i += len;
    }
    if (!entry.empty())
        entry.pop_back();
    return entry;
}

} // namespace

std::vector<std::string> ReadListText(std::string_view text, CodePage cp) {
    std::vector<std::string> entries;
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && IsBlank(text[i]))
            ++i;
    };
    skipBlanks();
    while (i < text.size()) {
        if (text[i] == kQuote) {
            entries.push_back(ReadQuoted(text, i, cp));
        } else {
            const std::size_t start = i;
            while (i < text.size() && !IsBlank(text[i]) && text[i] != kDelimiter)
                i += CharLength(text, i, cp);
            entries.emplace_back(text.substr(start, i - start));
        }
        skipBlanks();
        if (i < text.size() && text[i] == kDelimiter) {
            if (i + 1 == text.size())
                entries.emplace_back();
            ++i;
            skipBlanks();
        }
    }
    return entries;
}

std::string QuoteListEntry(std::string_view entry, CodePage cp) {
    if (!NeedsQuotes(entry, cp))
        return std::string(entry);
    std::string out;
    out.reserve(entry.size() + 2);
    out += kQuote;
    for (char c : entry) {
        if (c == kQuote)
            out += kQuote;
        out += c;
    }
    out += kQuote;
    return out;
}

std::string WriteListText(const std::vector<std::string>& entries, CodePage cp) {
    if (entries.size() == 1 && entries.front().empty())
        return {kQuote, kQuote};
    std::string text;
    for (const std::string& entry : entries) {
        text += QuoteListEntry(entry, cp);
        text += kDelimiter;
    }
    if (!text.empty())
        text.pop_back();
    return text;
}

} // namespace lirabo
