#include "history/IniFile.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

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
    return ParseKeeping(std::string(bytes));
}

IniFile IniFile::ParseKeeping(std::string&& bytes) {
    IniFile ini;
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("an INI text holds less than 4 GiB");
    ini.text_ = std::move(bytes);
    std::string_view text = ini.text_;
    std::size_t start = 0;
    // Editors may put a UTF-8 byte-order mark first; it must not hide the first section.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        ini.bom_ = true;
        start = 3;
    }
    const std::size_t firstLf = text.find('\n', start);
    if (firstLf != std::string_view::npos && firstLf > start && text[firstLf - 1] == '\r')
        ini.newline_ = "\r\n";
    ini.finalNewline_ = text.size() == start || text.back() == '\n';
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::size_t size = end - start;
        if (end < text.size() && size > 0 && text[end - 1] == '\r')
            --size;
        ini.lines_.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(size)});
        start = end + 1;
    }
    return ini;
}

std::string_view IniFile::Text(const Line& line) const {
    if (line.owned >= 0)
        return owned_[static_cast<std::size_t>(line.owned)];
    return std::string_view(text_).substr(line.start, line.size);
}

IniFile::Line IniFile::Own(std::string text) {
    owned_.push_back(std::move(text));
    return {0, 0, static_cast<std::int32_t>(owned_.size() - 1)};
}

std::optional<std::size_t> IniFile::FindSection(std::string_view section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        auto name = SectionName(Text(lines_[i]));
        if (name && EqualsIgnoringCase(*name, section))
            return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> IniFile::FindKey(std::size_t sectionLine, std::string_view key) const {
    for (std::size_t i = sectionLine + 1; i < lines_.size(); ++i) {
        if (SectionName(Text(lines_[i])))
            break;
        auto kv = KeyValue(Text(lines_[i]));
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
    const Line& line = lines_[*k];
    if (line.borrowed >= 0)
        return Trim(borrowed_[static_cast<std::size_t>(line.borrowed)]); // as it reads back
    return KeyValue(Text(line))->second;
}

std::optional<std::string> IniFile::Read(std::string_view section, std::string_view key) const {
    if (auto value = View(section, key))
        return std::string(*value);
    return std::nullopt;
}

bool IniFile::Write(std::string_view section, std::string_view key, std::string_view value) {
    return Set(section, key, value, false);
}

bool IniFile::WriteView(std::string_view section, std::string_view key, std::string_view value) {
    return Set(section, key, value, true);
}

bool IniFile::Set(std::string_view section, std::string_view key, std::string_view value,
                  bool borrow) {
    if (value.find('\n') != std::string_view::npos ||
        key.find_first_of("\r\n=") != std::string_view::npos ||
        section.find_first_of("\r\n]") != std::string_view::npos)
        return false;
    // Made at its exact size: a value may be tens of megabytes.
    std::string text;
    text.reserve(key.size() + 1 + (borrow ? 0 : value.size()));
    text += key;
    text += '=';
    if (!borrow)
        text += value;

    // Where the line goes: it replaces the key's line, else it is inserted.
    std::optional<std::size_t> at;
    auto s = FindSection(section);
    if (!s) {
        if (!lines_.empty() && !Trim(Text(lines_.back())).empty())
            lines_.push_back(Own(""));
        // Appended rather than "[" + ...: GCC 12 at -O3 warns falsely (-Wrestrict) on that.
        lines_.push_back(Own(std::string("[").append(section).append("]")));
        lines_.emplace_back();
        at = lines_.size() - 1;
        finalNewline_ = true;
    } else if (auto k = FindKey(*s, key)) {
        at = *k;
    } else {
        // After the section's last key, so that blank lines and comments that
        // introduce the next section stay with it.
        std::size_t insertAt = *s + 1;
        for (std::size_t i = *s + 1; i < lines_.size() && !SectionName(Text(lines_[i])); ++i) {
            if (KeyValue(Text(lines_[i])))
                insertAt = i + 1;
        }
        if (insertAt == lines_.size())
            finalNewline_ = true;
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), Line{});
        at = insertAt;
    }
    // A line written before keeps its places among the owned and borrowed ones.
    Line& line = lines_[*at];
    if (line.owned >= 0)
        owned_[static_cast<std::size_t>(line.owned)] = std::move(text);
    else
        line = Own(std::move(text));
    if (!borrow) {
        line.borrowed = -1;
    } else if (line.borrowed >= 0) {
        borrowed_[static_cast<std::size_t>(line.borrowed)] = value;
    } else {
        borrowed_.push_back(value);
        line.borrowed = static_cast<std::int32_t>(borrowed_.size() - 1);
    }
    return true;
}

bool IniFile::SerializeTo(const std::function<bool(std::string_view)>& write) const {
    if (bom_ && !write("\xEF\xBB\xBF"))
        return false;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const Line& line = lines_[i];
        if (!write(Text(line)))
            return false;
        if (line.borrowed >= 0 && !write(borrowed_[static_cast<std::size_t>(line.borrowed)]))
            return false;
        if ((i + 1 < lines_.size() || finalNewline_) && !write(newline_))
            return false;
    }
    return true;
}

std::string IniFile::Serialize() const {
    std::size_t size = 0;
    SerializeTo([&](std::string_view piece) {
        size += piece.size();
        return true;
    });
    std::string out;
    out.reserve(size);
    SerializeTo([&](std::string_view piece) {
        out += piece;
        return true;
    });
    return out;
}

} // namespace lirabo
