#pragma once
// Saves of the reading history off the window's thread: the wait for the
// settings file's lock and the flush to disk never hold the window.
//
// Saves run one at a time, in the order they were asked for, on a thread of
// the saver's own. Ownership: each save works on a snapshot the window hands
// over (the worker owns it, nobody else sees it); the window owns the live
// history and is the only one to change it. The merged history comes back to
// the window's thread through the event loop, in order, as Saved; the window
// applies it there, over the changes it made since it took the snapshot.

#include "history/HistoryMerge.h"
#include "history/ReadingHistory.h"
#include "history/SettingsFile.h"

#include <QObject>
#include <QThreadPool>
#include <deque>
#include <exception>
#include <mutex>

namespace lirabo {

class HistorySaver : public QObject {
    Q_OBJECT
public:
    // What one save writes: copies, the worker's alone from here on.
    struct Snapshot {
        SettingsFile settings;
        ReadingHistory history;
        HistoryChanges changes; // since the history last stored
    };
    // What it did: `history` is what was written (the snapshot's own when
    // `error` is set: nothing was), `before` as SaveMergedHistory returns it.
    struct Result {
        ReadingHistory history;
        ReadingHistory before;
        HistoryChanges changes; // the snapshot's: put back when the save failed
        std::exception_ptr error;
    };

    explicit HistorySaver(QObject* parent = nullptr);
    // Waits for the save in flight; results not yet delivered are dropped.
    ~HistorySaver() override;

    // Queues a save after those asked for before it.
    void Save(Snapshot snapshot);
    // A save queued or in flight, or its result not yet delivered.
    [[nodiscard]] bool Busy() const;
    // Waits for every queued save and delivers their results now, in order.
    // The one wait on the window's thread, for closing and for the saves the
    // reader waits on anyway.
    void Finish();

signals:
    // On the saver's (the window's) thread, once for each save, in order.
    void Saved(const lirabo::HistorySaver::Result& result);

private:
    void Deliver();

    QThreadPool pool_; // one thread: saves never overlap and keep their order
    mutable std::mutex mutex_;
    std::deque<Result> done_; // guarded by mutex_
    int asked_ = 0;           // saves not yet delivered; the window's thread only
    bool delivering_ = false; // a box shown by a Saved handler may run the loop again
};

} // namespace lirabo
