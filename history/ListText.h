#pragma once
// The list text: a string list written as one string, entries separated by ";".
//
//   a.txt;b.txt;          -> "a.txt", "b.txt", ""   (the trailing empty entry)
//   "my file.txt";0;      -> "my file.txt", "0", ""
//
// An entry holding a blank (any byte 1–32), a ";" or a double quote is written
// in double quotes with each inner quote doubled. Reading ends an unquoted entry
// at a blank or ";", so a blank inside an unquoted run starts a new entry.
// Reading and writing never fail.
//
// The text is scanned a byte at a time, and yet the two bytes of a double-byte
// character are never torn apart: only a blank, ";" or double quote (bytes up
// to 0x3B) ever ends or starts anything, and no such byte is part of a longer
// character. A trail byte of GBK, Big5 or Shift_JIS is 0x40 or above, a UTF-8
// continuation byte 0x80 or above. So the same bytes read and write the same
// whatever the locale's character set.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lirabo {

// Hands each entry of the text to `entry`, in order, without copying the
// text: the view is valid only during the call.
void ForEachListEntry(std::string_view text, const std::function<void(std::string_view)>& entry);

std::vector<std::string> ReadListText(std::string_view text);
std::string WriteListText(const std::vector<std::string>& entries);
// The list text of `count` entries, entry i being `entry(i)`; the text is
// made in one piece of its exact size.
std::string WriteListText(std::size_t count,
                          const std::function<std::string_view(std::size_t)>& entry);

// The form in which one entry is written: quoted when it holds a blank, a ";"
// or a double quote, otherwise unchanged.
std::string QuoteListEntry(std::string_view entry);

// True when the entry is written quoted: it holds a blank, a ";" or a double quote.
bool NeedsQuotes(std::string_view entry);

// True when the entry, written unquoted, would not read back as one entry: it
// holds a blank or a ";", or begins with a double quote.
bool BreaksUnquoted(std::string_view entry);

} // namespace lirabo
