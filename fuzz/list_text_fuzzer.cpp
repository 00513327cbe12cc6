// The list text: whatever is read writes back so that it reads the same, in
// every code page; and a document path appended to the history reads back as
// exactly that path.
//
// Input: one byte choosing the code page, then the text. The same bytes also
// give a list of entries (split at 0x00) for the write → read direction.

#include "fuzz/FuzzCheck.h"
#include "history/CodePage.h"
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

void CheckRoundTrip(const std::vector<std::string>& entries, CodePage cp, const char* what) {
    const std::string text = WriteListText(entries, cp);
    const std::vector<std::string> back = ReadListText(text, cp);
    if (back != entries)
        Fail(what, "entries " + Escaped(entries) + "\nwritten \"" + Escaped(text) + "\"\nread    " +
                       Escaped(back));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const CodePage cp = static_cast<CodePage>(data[0] % 3);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    // read → write → read
    CheckRoundTrip(ReadListText(text, cp), cp, "read -> write -> read");

    // write → read, entries holding any byte but NUL
    std::vector<std::string> entries;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\0') {
            entries.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    CheckRoundTrip(entries, cp, "write -> read");

    // Each entry appended as a document path comes back as that path.
    ReadingHistory history;
    history.codePage = cp;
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
        Fail("positions follow files", history.HistoryPositionsText);
    return 0;
}
