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

// Reads a quoted entry starting at the opening quote text[i]; leaves i after the
// closing quote. Without a closing quote the entry is the rest of the text with
// its last byte dropped. The entry is a view of the text unless it holds a
// doubled quote; then it is made in `scratch`.
std::string_view ReadQuoted(std::string_view text, std::size_t& i, std::string& scratch) {
    const std::size_t start = ++i;
    std::size_t quote = text.find(kQuote, start);
    if (quote == std::string_view::npos) {
        i = text.size();
        std::string_view rest = text.substr(start);
        if (!rest.empty())
            rest.remove_suffix(1);
        return rest;
    }
    if (quote + 1 == text.size() || text[quote + 1] != kQuote) {
        i = quote + 1;
        return text.substr(start, quote - start);
    }
    scratch.assign(text.substr(start, quote - start));
    i = quote;
    while (i < text.size()) {
        if (text[i] == kQuote) {
            if (i + 1 < text.size() && text[i + 1] == kQuote) {
                scratch += kQuote;
                i += 2;
                continue;
            }
            ++i;
            return scratch;
        }
        quote = std::min(text.find(kQuote, i), text.size());
        scratch.append(text.substr(i, quote - i));
        i = quote;
    }
    if (!scratch.empty())
        scratch.pop_back();
    return scratch;
}

// The size of an entry as it is written.
std::size_t WrittenSize(std::string_view entry) {
    if (!NeedsQuotes(entry))
        return entry.size();
    return entry.size() + 2 +
           static_cast<std::size_t>(std::count(entry.begin(), entry.end(), kQuote));
}

void AppendWritten(std::string& out, std::string_view entry) {
    if (!NeedsQuotes(entry)) {
        out += entry;
        return;
    }
    out += kQuote;
    for (char c : entry) {
        if (c == kQuote)
            out += kQuote;
        out += c;
    }
    out += kQuote;
}

} // namespace

bool BreaksUnquoted(std::string_view entry) {
    if (!entry.empty() && entry.front() == kQuote)
        return true;
    return std::any_of(entry.begin(), entry.end(),
                       [](char c) { return IsBlank(c) || c == kDelimiter; });
}

// Writing quotes an entry that would not read back unquoted, and also one
// holding a double quote anywhere.
bool NeedsQuotes(std::string_view entry) {
    return BreaksUnquoted(entry) || entry.find(kQuote) != std::string_view::npos;
}

void ForEachListEntry(std::string_view text, const std::function<void(std::string_view)>& entry) {
    std::string scratch;
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && IsBlank(text[i]))
            ++i;
    };
    skipBlanks();
    while (i < text.size()) {
        if (text[i] == kQuote) {
            entry(ReadQuoted(text, i, scratch));
        } else {
            const std::size_t start = i;
            while (i < text.size() && !IsBlank(text[i]) && text[i] != kDelimiter)
                ++i;
            entry(text.substr(start, i - start));
        }
        skipBlanks();
        if (i < text.size() && text[i] == kDelimiter) {
            if (i + 1 == text.size())
                entry({});
            ++i;
            skipBlanks();
        }
    }
}

std::vector<std::string> ReadListText(std::string_view text) {
    std::vector<std::string> entries;
    ForEachListEntry(text, [&](std::string_view e) { entries.emplace_back(e); });
    return entries;
}

std::string QuoteListEntry(std::string_view entry) {
    std::string out;
    out.reserve(WrittenSize(entry));
    AppendWritten(out, entry);
    return out;
}

std::string WriteListText(std::size_t count,
                          const std::function<std::string_view(std::size_t)>& entry) {
    if (count == 1 && entry(0).empty())
        return {kQuote, kQuote};
    std::size_t size = count > 0 ? count - 1 : 0;
    for (std::size_t i = 0; i < count; ++i)
        size += WrittenSize(entry(i));
    std::string text;
    text.reserve(size);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            text += kDelimiter;
        AppendWritten(text, entry(i));
    }
    return text;
}

std::string WriteListText(const std::vector<std::string>& entries) {
    return WriteListText(entries.size(),
                         [&](std::size_t i) { return std::string_view(entries[i]); });
}

} // namespace lirabo
