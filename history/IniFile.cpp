#include "history/IniFile.h"

#include <algorithm>

namespace lirabo {
namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

// The name of a section header line, or nothing when the line is not one.
std::optional<std::string_view> SectionName(std::string_view line) {
    line = Trim(line);
    if (line.empty() || line.front() != '[')
        return std::nullopt;
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return Trim(line.substr(1, close - 1));
}

bool IsComment(std::string_view line) {
    line = Trim(line);
    return !line.empty() && (line.front() == ';' || line.front() == '#');
}

// Key and value of a key line.
std::optional<std::pair<std::string_view, std::string_view>> KeyValue(std::string_view line) {
    if (IsComment(line) || SectionName(line))
        return std::nullopt;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    return std::pair{Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))};
}

} // namespace

IniFile IniFile::Parse(std::string_view bytes) {
    IniFile ini;
    // Editors may put a UTF-8 byte-order mark first; it must not hide the first section.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        ini.bom_ = true;
        bytes.remove_prefix(3);
    }
    const std::size_t firstLf = bytes.find('\n');
    if (firstLf != std::string_view::npos && firstLf > 0 && bytes[firstLf - 1] == '\r')
        ini.newline_ = "\r\n";
    ini.finalNewline_ = bytes.empty() || bytes.back() == '\n';
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos)
            end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        if (end < bytes.size() && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        ini.lines_.push_back({std::string(line)});
        start = end + 1;
    }
    return ini;
}

std::optional<std::size_t> IniFile::FindSection(std::string_view section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        auto name = SectionName(lines_[i].text);
        if (name && EqualsIgnoringCase(*name, section))
            return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> IniFile::FindKey(std::size_t sectionLine, std::string_view key) const {
    for (std::size_t i = sectionLine + 1; i < lines_.size(); ++i) {
        if (SectionName(lines_[i].text))
            break;
        auto kv = KeyValue(lines_[i].text);
        if (kv && EqualsIgnoringCase(kv->first, key))
            return i;
    }
    return std::nullopt;
}

std::optional<std::string_view> IniFile::View(std::string_view section,
                                              std::string_view key) const {
    auto s = FindSection(section);
    if (!s)
        return std::nullopt;
    auto k = FindKey(*s, key);
    if (!k)
        return std::nullopt;
    return KeyValue(lines_[*k].text)->second;
}

std::optional<std::string> IniFile::Read(std::string_view section, std::string_view key) const {
    if (auto value = View(section, key))
        return std::string(*value);
    return std::nullopt;
}

bool IniFile::Write(std::string_view section, std::string_view key, std::string_view value) {
    if (value.find('\n') != std::string_view::npos ||
        key.find_first_of("\r\n=") != std::string_view::npos ||
        section.find_first_of("\r\n]") != std::string_view::npos)
        return false;
    // Made at its exact size: a value may be tens of megabytes.
    std::string line;
    line.reserve(key.size() + 1 + value.size());
    line += key;
    line += '=';
    line += value;

    auto s = FindSection(section);
    if (!s) {
        if (!lines_.empty() && !Trim(lines_.back().text).empty())
            lines_.push_back({""});
        lines_.push_back({"[" + std::string(section) + "]"});
        lines_.push_back({std::move(line)});
        finalNewline_ = true;
        return true;
    }
    if (auto k = FindKey(*s, key)) {
        lines_[*k].text = std::move(line);
        return true;
    }
    // After the section's last key, so that blank lines and comments that
    // introduce the next section stay with it.
    std::size_t insertAt = *s + 1;
    for (std::size_t i = *s + 1; i < lines_.size() && !SectionName(lines_[i].text); ++i) {
        if (KeyValue(lines_[i].text))
            insertAt = i + 1;
    }
    if (insertAt == lines_.size())
        finalNewline_ = true;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), {std::move(line)});
    return true;
}

std::string IniFile::Serialize() const {
    std::size_t size = bom_ ? 3 : 0;
    for (const Line& line : lines_)
        size += line.text.size() + newline_.size();
    std::string out;
    out.reserve(size);
    if (bom_)
        out += "\xEF\xBB\xBF";
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        out += lines_[i].text;
        if (i + 1 < lines_.size() || finalNewline_)
            out += newline_;
    }
    return out;
}

} // namespace lirabo
