#include "history/ReadingHistory.h"

#include "history/IntegerText.h"
#include "history/ListText.h"

namespace lirabo {

void ReadingHistory::Rebuild() {
    StringList files;
    files.SetDelimitedText(HistoryFilesText);
    StringList positions;
    positions.SetDelimitedText(HistoryPositionsText);
    HistoryFiles = std::move(files);
    HistoryPositions = std::move(positions);
}

void ReadingHistory::AppendDocument(std::string_view path) {
    // Only what would not read back whole is quoted; every other path keeps the
    // plain form "path;" that older settings files hold.
    std::string entry = BreaksUnquoted(path) ? QuoteListEntry(path) : std::string(path);
    entry += ';';
    HistoryFilesText += entry;
    HistoryPositionsText += "0;";
}

void ReadingHistory::RecordPosition(std::int32_t position) {
    const std::string text = IntToStr(position);
    (void)HistoryPositions.View(CurrentIndex); // throws, changing nothing, when outside
    // The text lets go of the bytes it may share with the list, so that the
    // list, when it alone holds them, changes them in place.
    HistoryPositionsText.clear();
    HistoryPositions.Put(CurrentIndex, text);
    HistoryPositionsText = HistoryPositions.SharedDelimitedText();
}

void ReadingHistory::Clear() {
    HistoryFiles.Clear();
    HistoryPositions.Clear();
    CurrentIndex = -1;
    HistoryFilesText.clear();
    HistoryPositionsText.clear();
}

std::int32_t ReadingHistory::Find(std::string_view path) const {
    for (int j = 0; j < RealCount(); ++j) {
        if (HistoryFiles.View(j) == path)
            return j;
    }
    return -1;
}

} // namespace lirabo
