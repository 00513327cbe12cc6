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

#include "history/CodePage.h"

#include <string>
#include <string_view>
#include <vector>

namespace lirabo {

std::vector<std::string> ReadListText(std::string_view text, CodePage cp);
std::string WriteListText(const std::vector<std::string>& entries, CodePage cp);

// The form in which one entry is written: quoted when it holds a blank, a ";"
// or a double quote, otherwise unchanged.
std::string QuoteListEntry(std::string_view entry, CodePage cp);

} // namespace lirabo
