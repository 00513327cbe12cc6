// The list text: whatever is read writes back so that it reads the same; and a
// document path appended to the history reads back as exactly that path.
//
// Input: the text. The same bytes also give a list of entries (split at 0x00)
// for the write → read direction.

#include "fuzz/FuzzCheck.h"
#include "history/ListText.h"
#include "history/ReadingHistory.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using namespace lirabo;
using lirabo::fuzz::Escaped;
using lirabo::fuzz::Fail;

namespace {

void CheckRoundTrip(const std::vector<std::string>& entries, const char* what) {
    const std::string text = WriteListText(entries);
    const std::vector<std::string> back = ReadListText(text);
    if (back != entries)
        Fail(what, "entries " + Escaped(entries) + "\nwritten \"" + Escaped(text) + "\"\nread    " +
                       Escaped(back));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // read → write → read
    CheckRoundTrip(ReadListText(text), "read -> write -> read");

    // write → read, entries holding any byte but NUL
    std::vector<std::string> entries;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\0') {
            entries.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    CheckRoundTrip(entries, "write -> read");

    // Each entry appended as a document path comes back as that path.
    ReadingHistory history;
    for (const std::string& path : entries)
        history.AppendDocument(path);
    history.Rebuild();
    std::vector<std::string> expected = entries;
    expected.emplace_back();
    if (history.HistoryFiles.Entries() != expected)
        Fail("AppendDocument -> Rebuild", "paths " + Escaped(entries) + "\ntext \"" +
                                              Escaped(history.HistoryFilesText) + "\"\nread " +
                                              Escaped(history.HistoryFiles.Entries()));
    if (history.HistoryPositions.Count() != history.HistoryFiles.Count())
        Fail("positions follow files", history.HistoryPositionsText.Str());
    return 0;
}
