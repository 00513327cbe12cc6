#pragma once
// Saves of the reading history off the window's thread: the wait for the
// settings file's lock and the flush to disk never hold the window.
//
// One save runs at a time, on a thread of the saver's own, in the order asked
// for. A save's snapshot is taken on the window's thread when its turn comes:
// once the save before it has landed and the window has applied its result,
// so every save starts from what the one before it wrote, and an older save
// never lands after a newer one (a clearing of the history stays cleared).
// Ownership: the snapshot is the worker's alone (nobody else sees it; its
// texts share their bytes with the window's history, which a change of
// either copies first, see SharedText); the window owns the live history
// and is the only one to change it. The merged
// history comes back to the window's thread through the event loop, in order,
// as Saved; the window applies it there, over the changes it made since it
// took the snapshot.

#include "history/FileIO.h"
#include "history/HistoryMerge.h"
#include "history/ReadingHistory.h"
#include "history/SettingsFile.h"

#include <QObject>
#include <QThreadPool>
#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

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
        bool ofHistory = true; // false for a SaveOther's: only `error` tells anything
    };
    // Takes the snapshot when the save's turn comes (the window's thread).
    using Take = std::function<Snapshot()>;
    // Runs once the save landed and Saved was emitted for it (the window's
    // thread). A box it shows holds no later save back: those start, land and
    // are delivered (Saved, then their own `landed`) while it is up.
    using Landed = std::function<void(const Result&)>;

    explicit HistorySaver(QObject* parent = nullptr);
    // Waits for the save in flight; saves not yet started and results not yet
    // delivered are dropped.
    ~HistorySaver() override;

    // Asks for a save after those asked for before it: `take` runs at once
    // when none is in flight, else when the last of them has landed.
    void Save(Take take, Landed landed = {});
    // Asks for `write` of other settings than the history (the view's), taking
    // its turn among the saves as one of them: it runs on the saver's thread
    // with its copy of `settings`, which Hurry cuts short as theirs. Saved is
    // not emitted for it; `landed` gets a Result that only tells its error.
    using Write = std::function<void(const SettingsFile&)>;
    void SaveOther(SettingsFile settings, Write write, Landed landed = {});
    // A save asked for and not yet landed, or its result not yet delivered.
    [[nodiscard]] bool Busy() const;
    // Every save asked for, and the one in flight, stops waiting for the
    // settings file's lock within `within` (the process is ending): past it
    // they save as after a wait that ran out.
    void Hurry(std::chrono::milliseconds within);
    // Waits for every save asked for and delivers their results now, in order:
    // a wait on the window's thread, only for loading.
    void Finish();
    // Waits for every save asked for with the event loop running, so that the
    // window paints and answers meanwhile: for the end of the desktop session,
    // which must have the place stored before it goes on.
    void FinishRunningEvents();

signals:
    // On the saver's (the window's) thread, once for each save, in order.
    void Saved(const lirabo::HistorySaver::Result& result);

private:
    struct Asked {
        Take take;
        Landed landed;
        std::optional<SettingsFile> otherSettings; // a SaveOther's, with `write`
        Write write;
    };
    void StartNext();
    void StartOther(Asked asked);
    void Deliver();

    QThreadPool pool_; // one thread: saves never overlap and keep their order
    const std::shared_ptr<LockWaitEnd> waitEnd_ = std::make_shared<LockWaitEnd>();
    mutable std::mutex mutex_;
    std::optional<Result> done_; // guarded by mutex_: the result of the save in flight
    // The rest on the window's thread only.
    std::deque<Asked> waiting_; // asked for, their snapshots not yet taken
    Landed inFlight_;           // the `landed` of the save in flight
    bool running_ = false;      // a save in flight, or its result not yet delivered
    bool delivering_ = false;   // emitting Saved or starting the next save: not again meanwhile
};

} // namespace lirabo
