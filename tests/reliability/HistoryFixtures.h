#pragma once
// Histories and settings-file helpers shared by the reliability tests.

#include "history/HistoryStore.h"
#include "history/ReadingHistory.h"

#include <dirent.h>
#include <string>
#include <vector>

namespace lirabo::test {

// A history of `count` documents whose every entry differs from those of
// another seed; paths with blanks and Chinese names, so some are quoted.
inline ReadingHistory MakeHistory(int count, char seed) {
    ReadingHistory h;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        h.AppendDocument("/home/ann/文档/我的书架 " + std::string(1, seed) +
                         "/长篇小说/一部很长的小说的名字/第" + n + "章 " + seed + ".txt");
    }
    h.Rebuild();
    for (int i = 0; i < count; ++i) {
        h.CurrentIndex = i;
        h.RecordPosition(static_cast<std::int32_t>((seed - 'A' + 1) * 100000 + i));
    }
    h.CurrentIndex = count / (seed == 'A' ? 3 : 2);
    return h;
}

inline bool SameHistory(const ReadingHistory& a, const ReadingHistory& b) {
    return a.HistoryFilesText == b.HistoryFilesText &&
           a.HistoryPositionsText == b.HistoryPositionsText && a.CurrentIndex == b.CurrentIndex &&
           a.HistoryFiles == b.HistoryFiles && a.HistoryPositions == b.HistoryPositions;
}

inline ReadingHistory Loaded(const SettingsFile& settings) {
    ReadingHistory h;
    LoadHistory(settings, h);
    return h;
}

// Names in `folder` that start with `prefix` (the settings file's temporary siblings).
inline std::vector<std::string> NamesStartingWith(const std::string& folder,
                                                  const std::string& prefix) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (const dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.rfind(prefix, 0) == 0)
                names.push_back(name);
        }
        closedir(d);
    }
    return names;
}

} // namespace lirabo::test
