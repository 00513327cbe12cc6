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
    // Views of the file's bytes, not copies: the lists are made over them too.
    history.HistoryFilesText = ini.Shared(kHistorySection, kFilesKey).value_or(SharedText());
    history.HistoryPositionsText =
        ini.Shared(kHistorySection, kPositionsKey).value_or(SharedText());
    history.CurrentIndex =
        ReadIntegerValue(ini.Read(kHistorySection, kLastIndexKey).value_or(""), 0);
}

void ReadHistory(const IniFile& ini, ReadingHistory& history) {
    ReadStoredTexts(ini, history);
    ReadHistoryTexts(history);
}

void LoadHistory(const SettingsFile& settings, ReadingHistory& history) {
    // The texts and lists hold the file's bytes as read; the rest of the
    // file's text goes before the lists are made.
    ReadStoredTexts(settings.Read(), history);
    ReadHistoryTexts(history);
}

void SaveHistory(const SettingsFile& settings, const ReadingHistory& history) {
    settings.Write(kHistorySection, {{kFilesKey, history.HistoryFilesText},
                                     {kPositionsKey, history.HistoryPositionsText},
                                     {kLastIndexKey, IntToStr(history.CurrentIndex)}});
}

} // namespace lirabo
