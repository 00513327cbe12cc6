#pragma once
// The reading history: which documents were read, the reading position reached
// in each, and which one is being read.
//
// The two texts are what the settings file stores. Each is a list text that
// ends with ";" when not empty, so each parsed list holds its real entries and
// then one trailing empty entry: with n documents, Count() is n + 1 and the
// last document is at Count() − 2. Entry i of HistoryPositions is the position
// of entry i of HistoryFiles.
//
// A copy costs a few counts: the texts and lists are shared with it (see
// SharedText), and a change of either copy never shows in the other.

#include "history/SharedText.h"
#include "history/StringList.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace lirabo {

struct ReadingHistory {
    SharedText HistoryFilesText;
    SharedText HistoryPositionsText;
    StringList HistoryFiles;
    StringList HistoryPositions;
    std::int32_t CurrentIndex = -1;

    // The real entries are every entry but the trailing empty one: their count,
    // and whether i names one (0 ≤ i < RealCount()).
    [[nodiscard]] int RealCount() const {
        return HistoryFiles.Count() > 1 ? HistoryFiles.Count() - 1 : 0;
    }
    [[nodiscard]] bool IsRealEntry(long long i) const { return i >= 0 && i < RealCount(); }

    // Makes both lists anew from the texts (over their bytes, when they need
    // no unquoting).
    void Rebuild();

    // Appends a document with position "0" to both texts; the lists follow at the
    // next Rebuild. A path that would not read back as one entry (it holds a blank
    // or a ";", or begins with a double quote) is appended quoted.
    void AppendDocument(std::string_view path);

    // HistoryPositions[CurrentIndex] := position, then the positions text is
    // rebuilt from the list. Throws EStringListError, changing nothing, when
    // CurrentIndex is outside HistoryPositions.
    void RecordPosition(std::int32_t position);

    // Empties both lists and both texts; CurrentIndex := −1.
    void Clear();

    // The index of the first real entry equal to path, or −1.
    [[nodiscard]] std::int32_t Find(std::string_view path) const;
};

} // namespace lirabo
