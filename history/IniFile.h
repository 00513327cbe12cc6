#pragma once
// An INI text held as its lines, so that writing a key keeps everything else
// of the file as it was: other sections and keys, comments, blank lines, the
// spacing of untouched lines and the file's line ends (CRLF or LF).
//
//   ; a comment
//   [Group0]
//   RecentFiles = /home/ann/a.txt;
//
// Section and key names match without regard to ASCII case; where a section or
// key appears more than once, the first is the one read and written. A value is
// what follows the first "=", with the blanks around it and the line end taken
// off; nothing else is stripped or unescaped. Parsing never fails: a line that
// is neither a section header nor holds a "=" is kept and otherwise ignored.
// A UTF-8 byte-order mark at the start is skipped when reading and kept when writing.

#include "history/SharedText.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lirabo {

class IniFile {
public:
    IniFile() = default;
    static IniFile Parse(std::string_view bytes);
    // The same, keeping the bytes themselves as the file's text: the lines
    // read are views of them, not copies.
    static IniFile ParseKeeping(std::string&& bytes);
    static IniFile ParseKeeping(SharedText bytes);

    [[nodiscard]] std::optional<std::string> Read(std::string_view section,
                                                  std::string_view key) const;
    // Read without a copy: the view is valid until the file next changes.
    [[nodiscard]] std::optional<std::string_view> View(std::string_view section,
                                                       std::string_view key) const;
    // The same, sharing the bytes of the text read when the value is one of
    // its lines (a value written since is copied). A small value of a large
    // text is copied too, so that it does not keep the whole text alive.
    [[nodiscard]] std::optional<SharedText> Shared(std::string_view section,
                                                   std::string_view key) const;
    // Sets the value of the first matching key, appending the key to its
    // section, and the section to the file, when missing. Returns false, and
    // changes nothing, when the value holds a line feed, which no INI line can
    // hold. A carriage return inside a value is kept as it is, so a value read
    // from a hand-edited file can always be written back.
    bool Write(std::string_view section, std::string_view key, std::string_view value);
    // The same, keeping a view of `value`, not a copy: what it shows must live
    // until the file is last serialized (a value may be tens of megabytes).
    bool WriteView(std::string_view section, std::string_view key, std::string_view value);

    [[nodiscard]] std::string Serialize() const;
    // The same text handed to `write` piece by piece, in order, without
    // making it whole; stops at the first piece `write` refuses (false).
    bool SerializeTo(const std::function<bool(std::string_view)>& write) const;

private:
    // The file as pieces in order: a stretch of whole lines of the text read
    // (text_[start, end), line ends included), or one line written since
    // (owned_[owned], without its line end), which may go on with a value of
    // the caller's (borrowed_[borrowed]). Untouched lines stay in the pieces
    // read, so that a file of millions of lines costs no more than its bytes.
    struct Piece {
        std::uint32_t start = 0;
        std::uint32_t end = 0;
        std::int32_t owned = -1;
        std::int32_t borrowed = -1;
    };
    // One line: where it is, and its text without its line end (of a line
    // going on with a borrowed value, its "key=" alone).
    struct Line {
        std::size_t piece = 0;
        std::size_t start = 0; // in text_, for a line read
        std::size_t next = 0;  // where the next line of its piece starts
        std::string_view text;
    };
    [[nodiscard]] Line LineAt(std::size_t piece, std::size_t start) const;
    [[nodiscard]] std::optional<Line> First() const;
    [[nodiscard]] std::optional<Line> After(const Line& line) const;
    // Cuts the piece of `line` so that the line is a piece of its own; its index.
    std::size_t Isolate(const Line& line);
    Piece Own(std::string text);
    bool Set(std::string_view section, std::string_view key, std::string_view value, bool borrow);
    [[nodiscard]] std::optional<Line> FindSection(std::string_view section) const;
    [[nodiscard]] std::optional<Line> FindKey(const Line& section, std::string_view key) const;

    SharedText text_;
    std::vector<std::string> owned_;
    std::vector<std::string_view> borrowed_;
    std::vector<Piece> pieces_;
    std::string newline_ = "\n";
    bool finalNewline_ = true;
    bool bom_ = false;
};

} // namespace lirabo
