// lirabo-inspect: shows what Lirabo reads from a settings file or a document,
// for maintainers and for comparing its reading with other programs'.

#include "tools/inspect/DocumentCommand.h"
#include "tools/inspect/HistoryCommand.h"

#include <QGuiApplication>
#include <exception>
#include <iostream>
#include <new>

namespace {

int Run(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args.front() == "history") {
        return lirabo::inspect::RunHistoryCommand({args.begin() + 1, args.end()}, std::cout,
                                                  std::cerr);
    }
    if (!args.empty() && args.front() == "document") {
        // Pictures in RTF decode through Qt's image plugins, which need an application.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        return lirabo::inspect::RunDocumentCommand({args.begin() + 1, args.end()}, std::cout,
                                                   std::cerr);
    }
    std::cerr << "usage: lirabo-inspect history [--json] [FILE]\n"
                 "       lirabo-inspect document [--formats | --headings] FILE\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // Out of memory (a document past what the address space allows) is said,
    // never left to abort the program.
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::cerr << "lirabo-inspect: out of memory\n";
    } catch (const std::exception& e) {
        std::cerr << "lirabo-inspect: " << e.what() << "\n";
    }
    return 1;
}
