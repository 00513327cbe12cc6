#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace lirabo::inspect {

// `document [--formats] FILE`: loads FILE exactly as the reader does and prints
//
//   format: rtf|plain
//   encoding: NAME
//   <empty line>
//   one line per paragraph, as UTF-8
//
// With --formats, each paragraph line is followed by one JSON line with its
// alignment, indents, spacing and runs. With --headings, the text's place is
// taken by "headings: N" and a line per heading: its offset, its level (0 for
// a volume) and its text. Errors print the reader's message.
int RunDocumentCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace lirabo::inspect
