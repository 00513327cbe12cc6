/*
 * Implements the inspect tool's history command. It parses --json and an optional file path,
 * falling back to the reader's default settings path. ReadWholeFile first checks that the file can
 * be read and is neither irregular nor too large. LoadHistory then fills a ReadingHistory through
 * SettingsFile, and the result is printed either as one JSON line or as a numbered list of
 * documents.
 */
#include "tools/inspect/HistoryCommand.h"

#include "base/Exceptions.h"
#include "history/FileIO.h"
#include "history/HistoryStore.h"
#include "tools/inspect/JsonText.h"

#include <cerrno>
#include <cstring>

namespace lirabo::inspect {

int RunHistoryCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    bool json = false;
    std::string path;
    // Any argument beginning with '-' other than --json, or a second path, gives the usage message
    // and exit code 2.
    for (const std::string& a : args) {
        if (a == "--json") {
            json = true;
        } else if (path.empty() && (a.empty() || a[0] != '-')) {
            path = a;
        } else {
            err << "usage: lirabo-inspect history [--json] [FILE]\n";
            return 2;
        }
    }
    const bool ownFile = path.empty();
    if (ownFile)
        path = DefaultSettingsPath();

    // A file named on the command line must be readable; the reader's own may be
    // missing (it is made at the first save), which reads as an empty history.
    std::string bytes;
    int error = 0;
    const ReadResult read = ReadWholeFile(path, bytes, &error);
    if (read == ReadResult::Failed || (read == ReadResult::Missing && !ownFile)) {
        // `error` is the errno that ReadWholeFile filled in, turned into text by strerror.
        err << EFOpenError(path, std::strerror(error)).what() << "\n";
        return 1;
    }
    // The reader reads these as no history, and never replaces them.
    if (read == ReadResult::NotRegular || read == ReadResult::TooLarge) {
        // The shift gives whole megabytes, rounded down: a limit of 3 * 2^20 + 5 bytes prints 3.
        err << EFOpenError(path, read == ReadResult::NotRegular
                                     ? "Not a regular file: the reader reads no history from it"
                                     : "Larger than " + std::to_string(kMaxSettingsFileSize >> 20) +
                                           " MB: the reader reads no history from it")
                   .what()
            << "\n";
        return 1;
    }

    ReadingHistory history;
    LoadHistory(SettingsFile(kSettingsFileName, path), history);

    if (json) {
        out << "{\"recentfiles\": " << JsonString(history.HistoryFilesText)
            << ", \"recentfilesp\": " << JsonString(history.HistoryPositionsText)
            << ", \"files\": " << JsonStringArray(history.HistoryFiles.Entries())
            << ", \"positions\": " << JsonStringArray(history.HistoryPositions.Entries())
            << ", \"lastindex\": " << history.CurrentIndex << "}\n";
        return 0;
    }
    out << "settings file: " << path << (read == ReadResult::Missing ? " (not made yet)" : "")
        << "\n"
        << "current entry: " << history.CurrentIndex << "\n";
    // Only RealCount entries are listed. A position falls back to "(none)" when the positions list
    // is shorter, and the current entry is marked with "* ".
    const int entries = history.RealCount();
    out << "documents: " << entries << "\n";
    for (int i = 0; i < entries; ++i) {
        const std::string position =
            i < history.HistoryPositions.Count() ? history.HistoryPositions.Get(i) : "(none)";
        out << (i == history.CurrentIndex ? "* " : "  ") << i << "  position " << position << "  "
            << history.HistoryFiles.Get(i) << "\n";
    }
    return 0;
}

} // namespace lirabo::inspect
