#include "history/HistoryStore.h"

#include "history/IntegerText.h"

namespace lirabo {

void ReadHistoryTexts(ReadingHistory& history) {
    history.Rebuild();
    // Keep the trailing empty entry last while filling up the positions.
    if (history.HistoryPositions.Count() < history.HistoryFiles.Count()) {
        std::vector<std::string> positions = history.HistoryPositions.Entries();
        const bool trailing = !positions.empty() && positions.back().empty();
        if (trailing)
            positions.pop_back();
        const auto real = static_cast<std::size_t>(history.RealCount());
        while (positions.size() < real)
            positions.emplace_back("0");
        positions.emplace_back();
        history.HistoryPositions = StringList(std::move(positions));
    }
}

void ReadHistory(const IniFile& ini, ReadingHistory& history) {
    history.HistoryFilesText = ini.Read(kHistorySection, kFilesKey).value_or("");
    history.HistoryPositionsText = ini.Read(kHistorySection, kPositionsKey).value_or("");
    ReadHistoryTexts(history);
    history.CurrentIndex =
        ReadIntegerValue(ini.Read(kHistorySection, kLastIndexKey).value_or(""), 0);
}

void LoadHistory(const SettingsFile& settings, ReadingHistory& history) {
    ReadHistory(settings.Read(), history);
}

void SaveHistory(const SettingsFile& settings, const ReadingHistory& history) {
    settings.Write(kHistorySection, {{kFilesKey, history.HistoryFilesText},
                                     {kPositionsKey, history.HistoryPositionsText},
                                     {kLastIndexKey, IntToStr(history.CurrentIndex)}});
}

} // namespace lirabo
