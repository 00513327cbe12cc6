/*
 * Checks ReadCommandLine on a table of argument vectors, each passed as argc and argv. Every
 * answer must ask to run with exactly the listed documents. Options such as -platform with its
 * value xcb, --style=fusion and -reverse are dropped, a lone "-" is a document, and after "--"
 * even "-h" and "--x" are documents.
 */
#include "platform/CommandLine.h"

#include <gtest/gtest.h>

namespace {

using lirabo::CommandLineAnswer;
using lirabo::ReadCommandLine;

// The documents to open are the positional arguments only: never Qt's options or
// their values, and everything after "--".
TEST(CommandLine, DocumentsAreThePositionalArgumentsLeftByTheOptions) {
    struct Case {
        std::vector<const char*> args;
        std::vector<std::string> documents;
    };
    const std::vector<Case> cases = {
        {{"lirabo"}, {}},
        {{"lirabo", "a.txt"}, {"a.txt"}},
        {{"lirabo", "-platform", "xcb", "a.txt"}, {"a.txt"}},
        {{"lirabo", "--style=fusion", "-reverse", "书.txt"}, {"书.txt"}},
        {{"lirabo", "-", "--", "-h", "--x"}, {"-", "-h", "--x"}},
    };
    for (const Case& c : cases) {
        const CommandLineAnswer answer =
            ReadCommandLine(static_cast<int>(c.args.size()), c.args.data());
        EXPECT_EQ(answer.action, CommandLineAnswer::Action::Run) << c.args.size();
        EXPECT_EQ(answer.documents, c.documents) << c.args.size();
    }
}

} // namespace
