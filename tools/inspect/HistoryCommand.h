#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace lirabo::inspect {

// `history [--json] [FILE]`: reads a settings file (by default the reader's own)
// exactly as the reader loads it. Returns the exit code; errors go to `err`.
int RunHistoryCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace lirabo::inspect
