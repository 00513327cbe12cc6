#pragma once
// Lirabo's own command-line options, read before the application object is
// made, so that --help and --version answer without a display.
//
// `-h`/`--help` and `-V`/`--version` (the first one given wins) print and end
// the program with 0. Qt's own options (`-platform xcb`, `--style=fusion`, …)
// and positional arguments (documents, `-` included) are left for the
// application; everything after `--` is positional. Any other option prints
// what is wrong and the usage on standard error and ends with 2.

#include <string>
#include <vector>

namespace lirabo {

struct CommandLineAnswer {
    enum class Action { Run, Help, Version, Misuse };
    Action action = Action::Run;
    std::string text;                   // what to print, UTF-8: to stdout, or to stderr for Misuse
    std::vector<std::string> documents; // for Run: the positional arguments, in order
};

CommandLineAnswer ReadCommandLine(int argc, const char* const* argv);

// Runs the answer: prints its text in the locale's encoding and returns the
// exit status (0 for help and version, 2 for misuse); -1 for Run.
int AnswerCommandLine(const CommandLineAnswer& answer);

} // namespace lirabo
