/*
 * Tracks what one window changed in its reading history since it last loaded or saved, and merges
 * those changes into the stored history when saving. HistoryChanges keeps the texts synced last,
 * shared rather than copied, along with the appended paths, the recorded positions and a clear
 * flag; each change goes through it, so it is applied to the history and remembered at once.
 * SaveMergedHistory runs inside the settings file's Update: it compares the stored texts with the
 * synced ones, merges only when they differ, writes, and then adopts the written history and calls
 * Synced. Restore and Rebase carry changes over a failed save or a moved base.
 */
#include "history/HistoryMerge.h"

#include "history/HistoryStore.h"
#include "history/IntegerText.h"

#include <algorithm>

namespace lirabo {

void HistoryChanges::Synced(const ReadingHistory& history) {
    syncedFiles_ = history.HistoryFilesText;
    syncedPositions_ = history.HistoryPositionsText;
    appended_.clear();
    recorded_.clear();
    cleared_ = false;
}

void HistoryChanges::AppendDocument(ReadingHistory& history, std::string_view path) {
    // A path may be remembered twice here; the merge adds it only once.
    history.AppendDocument(path);
    appended_.emplace_back(path);
}

void HistoryChanges::KeepDocument(std::string_view path) {
    // Only remembered, once; the history itself is left as it is.
    if (std::find(appended_.begin(), appended_.end(), path) == appended_.end())
        appended_.emplace_back(path);
}

void HistoryChanges::RecordPosition(ReadingHistory& history, std::int32_t position) {
    // The old text is read before the change and the path after it, at the same CurrentIndex.
    const std::string old = history.HistoryPositions.Get(history.CurrentIndex);
    history.RecordPosition(position);
    const std::string& path = history.HistoryFiles.Get(history.CurrentIndex);
    const std::string text = IntToStr(position);
    auto it = std::find_if(recorded_.begin(), recorded_.end(),
                           [&](const auto& entry) { return entry.first == path; });
    // Once a path has an entry, its text is updated even when it equals the old one: held "10",
    // then recording 20 gives ("p", "20"), and recording 10 afterwards sets it back to "10" so
    // that the earlier 20 is not written.
    if (it != recorded_.end())
        it->second = text;
    else if (text != old)
        recorded_.emplace_back(path, text);
}

void HistoryChanges::Clear(ReadingHistory& history) {
    // Nothing remembered before a clear can matter any more; cleared_ makes the next merge start
    // from an empty history.
    history.Clear();
    appended_.clear();
    recorded_.clear();
    cleared_ = true;
}

// Example: earlier appended [a, b] and now [b, c] give [a, b, c]; earlier recorded (a, 1), (b, 2)
// and now (b, 5) give (a, 1), (b, 5).
void HistoryChanges::Restore(const HistoryChanges& earlier) {
    syncedFiles_ = earlier.syncedFiles_;
    syncedPositions_ = earlier.syncedPositions_;
    if (cleared_)
        return; // cleared since: what the failed save carried is gone anyway
    cleared_ = earlier.cleared_;
    std::vector<std::string> appended = earlier.appended_;
    for (std::string& path : appended_)
        if (std::find(appended.begin(), appended.end(), path) == appended.end())
            appended.push_back(std::move(path));
    appended_ = std::move(appended);
    std::vector<std::pair<std::string, std::string>> recorded;
    for (const auto& entry : earlier.recorded_)
        if (std::none_of(recorded_.begin(), recorded_.end(),
                         [&](const auto& later) { return later.first == entry.first; }))
            recorded.push_back(entry);
    recorded.insert(recorded.end(), recorded_.begin(), recorded_.end());
    recorded_ = std::move(recorded);
}

void HistoryChanges::Rebase(const ReadingHistory& stored) {
    syncedFiles_ = stored.HistoryFilesText;
    syncedPositions_ = stored.HistoryPositionsText;
}

bool HistoryChanges::StoredIsSynced(const ReadingHistory& stored) const {
    return StoredIsSynced(stored.HistoryFilesText, stored.HistoryPositionsText);
}

bool HistoryChanges::StoredIsSynced(std::string_view files, std::string_view positions) const {
    return files == syncedFiles_ && positions == syncedPositions_;
}

ReadingHistory MergeHistory(const ReadingHistory& stored, const ReadingHistory& mine,
                            const HistoryChanges& changes) {
    if (changes.StoredIsSynced(stored))
        return mine;

    ReadingHistory merged;
    // After a clear, the stored entries are dropped and only this window's appended paths remain.
    if (!changes.Cleared()) {
        merged.HistoryFilesText = stored.HistoryFilesText;
        merged.HistoryPositionsText = stored.HistoryPositionsText;
    }
    merged.Rebuild();
    std::vector<std::string_view> added;
    for (const std::string& path : changes.Appended()) {
        // A path already stored, or appended twice, is added once.
        if (merged.Find(path) >= 0 || std::find(added.begin(), added.end(), path) != added.end())
            continue;
        merged.AppendDocument(path);
        added.push_back(path);
    }
    // Parsed as a load parses them, short position lists filled up alike.
    ReadHistoryTexts(merged);

    bool recorded = false;
    for (const auto& [path, position] : changes.Recorded()) {
        const std::int32_t at = merged.Find(path);
        // The index check guards against a position list shorter than the files list.
        if (at >= 0 && at < merged.HistoryPositions.Count()) {
            merged.HistoryPositions.Put(at, position);
            recorded = true;
        }
    }
    // The positions text is rebuilt only when a position actually changed, so otherwise it stays
    // the stored text.
    if (recorded)
        merged.HistoryPositionsText = merged.HistoryPositions.SharedDelimitedText();
    // A window that shows none of the entries leaves the current entry to the
    // window that does, so the next start still opens the document last read.
    merged.CurrentIndex = mine.IsRealEntry(mine.CurrentIndex) || changes.Cleared()
                              ? FindAgain(mine, mine.CurrentIndex, merged)
                              : stored.CurrentIndex;
    return merged;
}

std::int32_t FindAgain(const ReadingHistory& before, std::int32_t index,
                       const ReadingHistory& after) {
    if (!before.IsRealEntry(index))
        return index;
    const std::string& path = before.HistoryFiles.Get(index);
    // Example: if index 3 held p before and still holds p, the result is 3; otherwise it is the
    // first index of p, or -1 when p is gone.
    if (after.IsRealEntry(index) && after.HistoryFiles.Get(index) == path)
        return index;
    return after.Find(path);
}

ReadingHistory SaveMergedHistory(const SettingsFile& settings, ReadingHistory& history,
                                 HistoryChanges& changes) {
    ReadingHistory merged;
    bool synced = false;
    std::string index;
    settings.Update(kHistorySection, [&](const IniFile& now) {
        // When no one else wrote, this window's history is written as it is:
        // the stored lists are not even parsed, nor the history copied.
        synced = changes.StoredIsSynced(now.View(kHistorySection, kFilesKey).value_or(""),
                                        now.View(kHistorySection, kPositionsKey).value_or(""));
        // merged is reset at the start of the callback, so nothing from an earlier run of it is
        // left over.
        merged = {};
        if (!synced) {
            ReadingHistory stored;
            ReadHistory(now, stored);
            merged = MergeHistory(stored, history, changes);
        }
        const ReadingHistory& written = synced ? history : merged;
        index = IntToStr(written.CurrentIndex);
        return SettingsFile::Values{{kFilesKey, written.HistoryFilesText},
                                    {kPositionsKey, written.HistoryPositionsText},
                                    {kLastIndexKey, index}};
    });
    // The swap hands the merged history to the window and the old one to the return value; when
    // synced, the returned history stays empty. If Update throws, neither this nor Synced is
    // reached.
    if (!synced)
        std::swap(history, merged);
    changes.Synced(history);
    return merged;
}

} // namespace lirabo
