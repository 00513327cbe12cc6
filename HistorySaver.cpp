#include "HistorySaver.h"

#include <QEventLoop>
#include <utility>

namespace lirabo {

HistorySaver::HistorySaver(QObject* parent) : QObject(parent) {
    pool_.setMaxThreadCount(1);
    pool_.setExpiryTimeout(-1); // one thread for the process, not one per save
}

HistorySaver::~HistorySaver() {
    pool_.waitForDone();
}

void HistorySaver::Save(Take take, Landed landed) {
    waiting_.push_back({std::move(take), std::move(landed), {}, {}});
    if (!running_)
        StartNext();
}

void HistorySaver::SaveOther(SettingsFile settings, Write write, Landed landed) {
    waiting_.push_back({{}, std::move(landed), std::move(settings), std::move(write)});
    if (!running_)
        StartNext();
}

void HistorySaver::StartNext() {
    if (running_ || waiting_.empty())
        return;
    Asked asked = std::move(waiting_.front());
    waiting_.pop_front();
    if (asked.write) {
        StartOther(std::move(asked));
        return;
    }
    Snapshot snapshot = asked.take();
    snapshot.settings.SetLockWaitEnd(waitEnd_);
    running_ = true;
    inFlight_ = std::move(asked.landed);
    pool_.start([this, snapshot = std::move(snapshot)]() mutable {
        Result result;
        try {
            result.before =
                SaveMergedHistory(snapshot.settings, snapshot.history, snapshot.changes);
        } catch (...) {
            result.error = std::current_exception();
            result.changes = std::move(snapshot.changes);
        }
        result.history = std::move(snapshot.history);
        {
            const std::lock_guard lock(mutex_);
            done_ = std::move(result);
        }
        QMetaObject::invokeMethod(this, &HistorySaver::Deliver, Qt::QueuedConnection);
    });
}

void HistorySaver::StartOther(Asked asked) {
    SettingsFile settings = std::move(*asked.otherSettings);
    settings.SetLockWaitEnd(waitEnd_);
    running_ = true;
    inFlight_ = std::move(asked.landed);
    pool_.start([this, settings = std::move(settings), write = std::move(asked.write)] {
        Result result;
        result.ofHistory = false;
        try {
            write(settings);
        } catch (...) {
            result.error = std::current_exception();
        }
        {
            const std::lock_guard lock(mutex_);
            done_ = std::move(result);
        }
        QMetaObject::invokeMethod(this, &HistorySaver::Deliver, Qt::QueuedConnection);
    });
}

bool HistorySaver::Busy() const {
    return running_ || !waiting_.empty();
}

void HistorySaver::Hurry(std::chrono::milliseconds within) {
    waitEnd_->EndBy(LockWaitEnd::Clock::now() + within);
}

void HistorySaver::Finish() {
    while (Busy() && !delivering_) {
        pool_.waitForDone();
        Deliver();
    }
    pool_.waitForDone(); // inside a handler of Saved: the rest is delivered after it
}

void HistorySaver::FinishRunningEvents() {
    if (delivering_) {
        Finish(); // inside a handler of Saved, whose loop delivers the rest
        return;
    }
    QEventLoop loop;
    const QMetaObject::Connection quit = connect(this, &HistorySaver::Saved, &loop, [this, &loop] {
        if (!Busy())
            loop.quit();
    });
    while (Busy())
        loop.exec();
    disconnect(quit);
}

void HistorySaver::Deliver() {
    if (delivering_)
        return; // the loop that emits goes on with it, in order
    for (;;) {
        std::optional<Result> result;
        {
            const std::lock_guard lock(mutex_);
            result.swap(done_);
        }
        if (!result)
            return;
        const Landed landed = std::move(inFlight_);
        inFlight_ = nullptr;
        running_ = false;
        {
            delivering_ = true;
            struct Done {
                bool& flag;
                ~Done() { flag = false; }
            } done{delivering_};
            if (result->ofHistory)
                emit Saved(*result);
            // The next save starts before `landed` runs, so that a box it shows
            // holds no save back (a termination signal's, say).
            StartNext();
        }
        // Nor their results: while a box `landed` shows runs the event loop,
        // the saves after this one are delivered from there, in order.
        if (landed)
            landed(*result);
    }
}

} // namespace lirabo
