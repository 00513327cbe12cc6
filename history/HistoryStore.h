#pragma once
// The reading history in the settings file, section "group0":
//
//   [group0]
//   recentfiles=/home/ann/a.txt;/home/ann/b.txt;
//   recentfilesp=0;1250;
//   lastindex=1
//
// "recentfiles" and "recentfilesp" hold the two list texts verbatim, "lastindex"
// the current index in decimal (read with the integer syntax, default 0).

#include "history/ReadingHistory.h"
#include "history/SettingsFile.h"

namespace lirabo {

inline constexpr const char* kSettingsFileName = "tini.ini";
inline constexpr const char* kHistorySection = "group0";
inline constexpr const char* kFilesKey = "recentfiles";
inline constexpr const char* kPositionsKey = "recentfilesp";
inline constexpr const char* kLastIndexKey = "lastindex";

// Reads both texts and the index and rebuilds both lists. Never fails: missing
// keys give empty texts and index 0. A positions list shorter than the files
// list (a hand-edited file) is filled up with "0" so that every document has a
// position and the two lists stay aligned.
void LoadHistory(const SettingsFile& settings, ReadingHistory& history);

// What LoadHistory does with the file's content, for an INI text already read.
void ReadHistory(const IniFile& ini, ReadingHistory& history);
// The two texts and the index alone, the lists left as they were.
void ReadStoredTexts(const IniFile& ini, ReadingHistory& history);
// Rebuilds both lists from the texts, filling up a short positions list.
void ReadHistoryTexts(ReadingHistory& history);

// Writes all three keys in one atomic replacement of the file. Throws
// EIniFileException, leaving the file as it was, when it cannot be written.
void SaveHistory(const SettingsFile& settings, const ReadingHistory& history);

} // namespace lirabo
