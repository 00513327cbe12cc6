#include "history/ReadingHistory.h"

#include "history/IntegerText.h"
#include "history/ListText.h"

namespace lirabo {

void ReadingHistory::Rebuild() {
    StringList files;
    files.SetDelimitedText(HistoryFilesText, codePage);
    StringList positions;
    positions.SetDelimitedText(HistoryPositionsText, codePage);
    HistoryFiles = std::move(files);
    HistoryPositions = std::move(positions);
}

namespace {

// True when the path, appended as it is, would not read back as one entry.
bool BreaksListText(std::string_view path, CodePage cp) {
    if (!path.empty() && path.front() == '"')
        return true;
    for (std::size_t i = 0; i < path.size(); i += CharLength(path, i, cp)) {
        const auto c = static_cast<unsigned char>(path[i]);
        if ((c >= 1 && c <= 32) || c == ';')
            return true;
    }
    return false;
}

} // namespace

void ReadingHistory::AppendDocument(std::string_view path) {
    // Only what would not read back whole is quoted; every other path keeps the
    // plain form "path;" that older settings files hold.
    HistoryFilesText +=
        BreaksListText(path, codePage) ? QuoteListEntry(path, codePage) : std::string(path);
    HistoryFilesText += ';';
    HistoryPositionsText += "0;";
}

void ReadingHistory::RecordPosition(std::int32_t position) {
    HistoryPositions.Put(CurrentIndex, IntToStr(position));
    HistoryPositionsText = HistoryPositions.DelimitedText(codePage);
}

void ReadingHistory::Clear() {
    HistoryFiles.Clear();
    HistoryPositions.Clear();
    CurrentIndex = -1;
    HistoryFilesText.clear();
    HistoryPositionsText.clear();
}

std::int32_t ReadingHistory::Find(std::string_view path) const {
    for (int j = 0; j + 1 < HistoryFiles.Count(); ++j) {
        if (HistoryFiles.Get(j) == path)
            return j;
    }
    return -1;
}

} // namespace lirabo
