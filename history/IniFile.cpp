/*
 * Parses an INI text into a single piece spanning all its lines, and edits it by splitting pieces:
 * a written key's line becomes a piece of its own holding an owned string, optionally followed by
 * a borrowed view, while every untouched line stays a view of the shared text. Lookups walk lines
 * in order through First and After, which hide where pieces begin and end. FindSection and FindKey
 * build on that walk, and View, Shared, Read and Set build on them. SerializeTo walks the same
 * lines and joins them with the line end found at parse time.
 */
#include "history/IniFile.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace lirabo {
namespace {

// The line feed is left out because no line handed to Trim holds one: LineAt strips it, and Set
// refuses it in keys, sections and values.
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
    // ASCII-only case folding: bytes outside A–Z, including those of multibyte characters, compare
    // exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

// The name of a section header line, or nothing when the line is not one.
std::optional<std::string_view> SectionName(std::string_view line) {
    // The name ends at the first ']', so "[a]b" names "a" and the rest is ignored, and "[ a ]"
    // also names "a".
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
    // Comments and headers are excluded first, so "; x=1" and "[a=b]" are not keys. The key ends
    // at the first '=', so "a = b=c" gives key "a" and value "b=c".
    if (IsComment(line) || SectionName(line))
        return std::nullopt;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    return std::pair{Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))};
}

// Below this a text's values are always shared: keeping it costs nothing.
constexpr std::size_t kSmallText = 64 * 1024;

} // namespace

IniFile IniFile::Parse(std::string_view bytes) {
    // Copies the bytes once into a string that the parsed file then owns.
    return ParseKeeping(std::string(bytes));
}

IniFile IniFile::ParseKeeping(std::string&& bytes) {
    return ParseKeeping(SharedText(std::move(bytes)));
}

IniFile IniFile::ParseKeeping(SharedText bytes) {
    IniFile ini;
    // Piece offsets are 32-bit, so larger texts could not be addressed.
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
    // The line-end style comes from the first line alone: if it ends in CRLF, every line is
    // written back with CRLF, otherwise with LF.
    const std::size_t firstLf = text.find('\n', start);
    if (firstLf != std::string_view::npos && firstLf > start && text[firstLf - 1] == '\r')
        ini.newline_ = "\r\n";
    // An empty text, or one that is only a byte-order mark, counts as ending in a newline, so a
    // key written into it gets one.
    ini.finalNewline_ = text.size() == start || text.back() == '\n';
    // All lines start in one piece; an empty text has no pieces, and First then finds no line.
    if (start < text.size())
        ini.pieces_.push_back(
            {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(text.size())});
    return ini;
}

IniFile::Line IniFile::LineAt(std::size_t piece, std::size_t start) const {
    const Piece& p = pieces_[piece];
    Line line{piece, start, start, {}};
    // An owned piece is exactly one line. Its start and next are never used to step, because After
    // moves past owned pieces to the following piece.
    if (p.owned >= 0) {
        line.text = owned_[static_cast<std::size_t>(p.owned)];
        return line;
    }
    const std::string_view text = text_;
    const std::size_t lf = text.find('\n', start);
    const std::size_t end = std::min(lf, text.size());
    std::size_t size = end - start;
    // A CR is dropped only before an LF. A final line without an LF keeps its CR, which Trim then
    // removes from keys and values.
    if (lf != std::string_view::npos && size > 0 && text[end - 1] == '\r')
        --size;
    line.text = text.substr(start, size);
    // A next at the end of the text makes After move on to the following piece.
    line.next = lf == std::string_view::npos ? text.size() : lf + 1;
    return line;
}

std::optional<IniFile::Line> IniFile::First() const {
    if (pieces_.empty())
        return std::nullopt;
    return LineAt(0, pieces_[0].start);
}

std::optional<IniFile::Line> IniFile::After(const Line& line) const {
    const Piece& p = pieces_[line.piece];
    // Inside a read piece the walk goes line by line until next reaches the piece's end. For
    // example, piece [0,30) with lines at 0, 10 and 20 yields three lines before moving on.
    if (p.owned < 0 && line.next < p.end)
        return LineAt(line.piece, line.next);
    if (line.piece + 1 == pieces_.size())
        return std::nullopt;
    return LineAt(line.piece + 1, pieces_[line.piece + 1].start);
}

std::size_t IniFile::Isolate(const Line& line) {
    const Piece p = pieces_[line.piece];
    if (p.owned >= 0)
        return line.piece;
    std::vector<Piece> cut;
    if (p.start < line.start)
        cut.push_back({p.start, static_cast<std::uint32_t>(line.start)});
    // Example: piece [0,30) with line [10,20) becomes [0,10), [10,20), [20,30), and the line's
    // index is the old one plus 1. A line at the piece's start gets no leading part.
    const std::size_t at = line.piece + cut.size();
    cut.push_back({static_cast<std::uint32_t>(line.start), static_cast<std::uint32_t>(line.next)});
    if (line.next < p.end)
        cut.push_back({static_cast<std::uint32_t>(line.next), p.end});
    pieces_.erase(pieces_.begin() + static_cast<std::ptrdiff_t>(line.piece));
    pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(line.piece), cut.begin(),
                   cut.end());
    return at;
}

// The piece names the new string by its index in owned_; its start and end stay 0 and are never
// read for an owned piece.
IniFile::Piece IniFile::Own(std::string text) {
    owned_.push_back(std::move(text));
    return {0, 0, static_cast<std::int32_t>(owned_.size() - 1)};
}

std::optional<IniFile::Line> IniFile::FindSection(std::string_view section) const {
    // Lines are searched in file order and the first header whose name matches without ASCII case
    // wins.
    for (auto line = First(); line; line = After(*line)) {
        auto name = SectionName(line->text);
        if (name && EqualsIgnoringCase(*name, section))
            return line;
    }
    return std::nullopt;
}

std::optional<IniFile::Line> IniFile::FindKey(const Line& section, std::string_view key) const {
    // The search stops at the next header, so a key of the same name in a later section is never
    // returned.
    for (auto line = After(section); line && !SectionName(line->text); line = After(*line)) {
        auto kv = KeyValue(line->text);
        if (kv && EqualsIgnoringCase(kv->first, key))
            return line;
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
    const Piece& piece = pieces_[k->piece];
    // A borrowed line's text is "key=" alone, so the value comes from the borrowed view, trimmed
    // as it would be when parsed again after serializing.
    if (piece.borrowed >= 0)
        return Trim(borrowed_[static_cast<std::size_t>(piece.borrowed)]); // as it reads back
    return KeyValue(k->text)->second;
}

std::optional<SharedText> IniFile::Shared(std::string_view section, std::string_view key) const {
    const std::optional<std::string_view> value = View(section, key);
    if (!value)
        return std::nullopt;
    const std::string_view text = text_.View();
    // Comparing addresses tells whether the value lies inside the shared text; values in owned or
    // borrowed strings do not, and those are copied.
    const auto at = reinterpret_cast<std::uintptr_t>(value->data());
    const auto base = reinterpret_cast<std::uintptr_t>(text.data());
    const bool inText = !text.empty() && at >= base && at + value->size() <= base + text.size();
    // At least a sixteenth of the text: what the copy would save is then
    // worth more than the rest of the text kept alive with it.
    if (inText && (value->size() >= text.size() / 16 || text.size() <= kSmallText))
        return text_.Part(static_cast<std::size_t>(value->data() - text.data()), value->size());
    return SharedText(*value);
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
    // These are refused before anything changes: a line feed would split the line, a '=' in the
    // key would read back as a shorter key, and a ']' in the section would read back as a shorter
    // name.
    if (value.find('\n') != std::string_view::npos ||
        key.find_first_of("\r\n=") != std::string_view::npos ||
        section.find_first_of("\r\n]") != std::string_view::npos)
        return false;
    // Made at its exact size: a value may be tens of megabytes.
    std::string text;
    text.reserve(key.size() + 1 + (borrow ? 0 : value.size()));
    text += key;
    text += '=';
    // A borrowed line's own text stops at "key="; the value joins it only when serialized.
    if (!borrow)
        text += value;

    // The piece the line goes into: the key's line, else a new one.
    std::size_t at = 0;
    auto s = FindSection(section);
    if (!s) {
        std::optional<Line> last;
        for (auto line = First(); line; line = After(*line))
            last = line;
        // Example: a file ending in "x=1" gets a blank line, then the header, then the key; an
        // empty file gets the header first.
        if (last && !Trim(last->text).empty())
            pieces_.push_back(Own(""));
        // Appended rather than "[" + ...: GCC 12 at -O3 warns falsely (-Wrestrict) on that.
        pieces_.push_back(Own(std::string("[").append(section).append("]")));
        // An empty placeholder for the key line, which Own fills below.
        pieces_.emplace_back();
        at = pieces_.size() - 1;
        // The new key line is now the file's last line, so the file ends with a line end even if
        // it did not before.
        finalNewline_ = true;
    } else if (auto k = FindKey(*s, key)) {
        // The existing key line is cut out so that its text can be replaced without touching the
        // lines around it.
        at = Isolate(*k);
    } else {
        // After the section's last key, so that blank lines and comments that
        // introduce the next section stay with it.
        Line after = *s;
        for (auto line = After(*s); line && !SectionName(line->text); line = After(*line)) {
            if (KeyValue(line->text))
                after = *line;
        }
        // When nothing follows, the new line ends the file and so gets a final line end.
        if (!After(after))
            finalNewline_ = true;
        // Isolating the line first makes the new piece fall between whole lines rather than inside
        // a read piece.
        at = Isolate(after) + 1;
        pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(at), Piece{});
    }
    // A line written before keeps its places among the owned and borrowed ones.
    Piece& piece = pieces_[at];
    // Reusing the owned slot keeps owned_ from growing when the same key is written again and
    // again.
    if (piece.owned >= 0)
        owned_[static_cast<std::size_t>(piece.owned)] = std::move(text);
    else
        piece = Own(std::move(text));
    if (!borrow) {
        // A copied value takes the place of a borrowed one, so the line no longer refers to
        // borrowed_.
        piece.borrowed = -1;
    } else if (piece.borrowed >= 0) {
        // Rewriting a borrowed key reuses its slot in borrowed_.
        borrowed_[static_cast<std::size_t>(piece.borrowed)] = value;
    } else {
        borrowed_.push_back(value);
        piece.borrowed = static_cast<std::int32_t>(borrowed_.size() - 1);
    }
    return true;
}

bool IniFile::SerializeTo(const std::function<bool(std::string_view)>& write) const {
    if (bom_ && !write("\xEF\xBB\xBF"))
        return false;
    // Every line but the last ends with the file's line end, and the last too
    // when the file ended with one or a line was appended.
    bool first = true;
    for (auto line = First(); line; line = After(*line)) {
        // Line ends are written between lines, never as part of a line's text, so each line comes
        // out with newline_ whatever it ended with in the input.
        if (!first && !write(newline_))
            return false;
        first = false;
        const Piece& piece = pieces_[line->piece];
        if (!write(line->text))
            return false;
        if (piece.borrowed >= 0 && !write(borrowed_[static_cast<std::size_t>(piece.borrowed)]))
            return false;
    }
    // An empty file writes nothing more. Otherwise a last line end follows only when finalNewline_
    // is set.
    return first || !finalNewline_ || write(newline_);
}

std::string IniFile::Serialize() const {
    std::size_t size = 0;
    // The first pass only adds up the sizes, so the second fills a string reserved at its exact
    // size without reallocating.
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
