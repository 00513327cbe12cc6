#include "history/ListText.h"

#include <algorithm>

namespace lirabo {
namespace {

constexpr char kDelimiter = ';';
constexpr char kQuote = '"';

bool IsBlank(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 1 && u <= 32;
}

// Writing quotes an entry that would not read back unquoted, and also one
// holding a double quote anywhere.
bool NeedsQuotes(std::string_view entry) {
    return BreaksUnquoted(entry) || entry.find(kQuote) != std::string_view::npos;
}

// Reads a quoted entry starting at the opening quote text[i]; leaves i after the
// closing quote. Without a closing quote the entry is the rest of the text with
// its last byte dropped.
std::string ReadQuoted(std::string_view text, std::size_t& i) {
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
        entry += text[i];
        ++i;
    }
    if (!entry.empty())
        entry.pop_back();
    return entry;
}

} // namespace

bool BreaksUnquoted(std::string_view entry) {
    if (!entry.empty() && entry.front() == kQuote)
        return true;
    return std::any_of(entry.begin(), entry.end(),
                       [](char c) { return IsBlank(c) || c == kDelimiter; });
}

std::vector<std::string> ReadListText(std::string_view text) {
    std::vector<std::string> entries;
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && IsBlank(text[i]))
            ++i;
    };
    skipBlanks();
    while (i < text.size()) {
        if (text[i] == kQuote) {
            entries.push_back(ReadQuoted(text, i));
        } else {
            const std::size_t start = i;
            while (i < text.size() && !IsBlank(text[i]) && text[i] != kDelimiter)
                ++i;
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

std::string QuoteListEntry(std::string_view entry) {
    if (!NeedsQuotes(entry))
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

std::string WriteListText(const std::vector<std::string>& entries) {
    if (entries.size() == 1 && entries.front().empty())
        return {kQuote, kQuote};
    std::string text;
    for (const std::string& entry : entries) {
        text += QuoteListEntry(entry);
        text += kDelimiter;
    }
    if (!text.empty())
        text.pop_back();
    return text;
}

} // namespace lirabo
