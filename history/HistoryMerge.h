#pragma once
// Several reader windows on one settings file. Each window keeps what it
// changed since it last loaded or saved the history; every save reads the file
// again, merges, writes and takes the merged history as its own:
//
//   - the stored entries, in their stored order, are the base;
//   - documents this window appended that the stored lists lack (by exact
//     path) follow them, in the order appended;
//   - a position this window recorded replaces the stored one of that path;
//   - every other entry keeps what the file holds;
//   - the current entry is this window's, found again by its path.
//
// Clearing the history clears the file for everyone: the save after it starts
// from an empty history, not from what the file holds. The files text only
// ever grows by the appended entries in their list-text form. When no other
// window wrote since this one loaded or saved, the save writes exactly what
// this window holds, as a lone window always did.

#include "history/ReadingHistory.h"
#include "history/SettingsFile.h"

#include <string>
#include <utility>
#include <vector>

namespace lirabo {

class HistoryChanges {
public:
    // The history was loaded or saved: it is the base of the next changes.
    void Synced(const ReadingHistory& history);

    // The history's own operations, remembered for the next merge.
    void AppendDocument(ReadingHistory& history, std::string_view path);
    // A document of the history asked for again (dropped once more): the next
    // merge keeps it, appended as AppendDocument would, should the stored
    // lists have lost it meanwhile (another window cleared them).
    void KeepDocument(std::string_view path);
    // Records the position for CurrentIndex (throwing as RecordPosition does).
    // A position equal to the one held is not a change of this window's, so an
    // idle window never writes its old place over another window's reading.
    void RecordPosition(ReadingHistory& history, std::int32_t position);
    void Clear(ReadingHistory& history);

    // A save that took `earlier` (handed over before these changes) failed:
    // its changes come back in front of these, a later clear or position of
    // the same path winning, and the base is the one `earlier` had.
    void Restore(const HistoryChanges& earlier);
    // The file now holds `stored`: the base of the next save, the changes kept.
    void Rebase(const ReadingHistory& stored);

    [[nodiscard]] bool Cleared() const { return cleared_; }
    [[nodiscard]] const std::vector<std::string>& Appended() const { return appended_; }
    [[nodiscard]] const std::vector<std::pair<std::string, std::string>>& Recorded() const {
        return recorded_;
    }
    // True when the stored texts are those this window last loaded or saved.
    [[nodiscard]] bool StoredIsSynced(const ReadingHistory& stored) const;
    [[nodiscard]] bool StoredIsSynced(std::string_view files, std::string_view positions) const;

private:
    SharedText syncedFiles_; // shared with the history synced, not copied
    SharedText syncedPositions_;
    std::vector<std::string> appended_;
    std::vector<std::pair<std::string, std::string>> recorded_; // path, position text
    bool cleared_ = false;
};

// The merged history of `stored` (as the file holds it now) and `mine` (this
// window's, with `changes` since its last load or save); lists rebuilt.
ReadingHistory MergeHistory(const ReadingHistory& stored, const ReadingHistory& mine,
                            const HistoryChanges& changes);

// The index in `after` of the entry at `index` in `before`: the same index when
// it holds the same path, else the first entry of that path; −1 when it is
// gone, and `index` itself when it named no real entry.
std::int32_t FindAgain(const ReadingHistory& before, std::int32_t index,
                       const ReadingHistory& after);

// One save through the merge, under the settings file's lock: `history`
// becomes the merged history that was written, and `changes` start anew.
// Returns the history as it was before, or an empty history when no other
// window wrote and `history` is thus unchanged (FindAgain then keeps every
// index as it is). Throws EIniFileException as SaveHistory does, leaving
// `history` and `changes` as they were.
ReadingHistory SaveMergedHistory(const SettingsFile& settings, ReadingHistory& history,
                                 HistoryChanges& changes);

} // namespace lirabo
