#include "history/HistoryStore.h"

#include "history/IntegerText.h"

namespace lirabo {

void ReadHistoryTexts(ReadingHistory& history) {
    history.Rebuild();
    // Keep the trailing empty entry last while filling up the positions.
    StringList& positions = history.HistoryPositions;
    if (positions.Count() < history.HistoryFiles.Count()) {
        if (positions.Count() > 0 && positions.View(positions.Count() - 1).empty())
            positions.RemoveLast();
        const int real = history.RealCount();
        while (positions.Count() < real)
            positions.Add("0");
        positions.Add("");
    }
}

void ReadStoredTexts(const IniFile& ini, ReadingHistory& history) {
    history.HistoryFilesText = ini.Read(kHistorySection, kFilesKey).value_or("");
    history.HistoryPositionsText = ini.Read(kHistorySection, kPositionsKey).value_or("");
    history.CurrentIndex =
        ReadIntegerValue(ini.Read(kHistorySection, kLastIndexKey).value_or(""), 0);
}

void ReadHistory(const IniFile& ini, ReadingHistory& history) {
    ReadStoredTexts(ini, history);
    ReadHistoryTexts(history);
}

void LoadHistory(const SettingsFile& settings, ReadingHistory& history) {
    // The file's text goes before the lists are made, so that the two are
    // never held at once.
    ReadStoredTexts(settings.Read(), history);
    ReadHistoryTexts(history);
}

void SaveHistory(const SettingsFile& settings, const ReadingHistory& history) {
    settings.Write(kHistorySection, {{kFilesKey, history.HistoryFilesText},
                                     {kPositionsKey, history.HistoryPositionsText},
                                     {kLastIndexKey, IntToStr(history.CurrentIndex)}});
}

} // namespace lirabo
