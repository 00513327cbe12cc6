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
    HistoryFilesText += BreaksUnquoted(path) ? QuoteListEntry(path) : std::string(path);
    HistoryFilesText += ';';
    HistoryPositionsText += "0;";
}

void ReadingHistory::RecordPosition(std::int32_t position) {
    HistoryPositions.Put(CurrentIndex, IntToStr(position));
    HistoryPositionsText = HistoryPositions.DelimitedText();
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
