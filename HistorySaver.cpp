#include "HistorySaver.h"

#include <utility>

namespace lirabo {

HistorySaver::HistorySaver(QObject* parent) : QObject(parent) {
    pool_.setMaxThreadCount(1);
    pool_.setExpiryTimeout(-1); // one thread for the process, not one per save
}

HistorySaver::~HistorySaver() {
    pool_.waitForDone();
}

void HistorySaver::Save(Snapshot snapshot) {
    ++asked_;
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
            done_.push_back(std::move(result));
        }
        QMetaObject::invokeMethod(this, &HistorySaver::Deliver, Qt::QueuedConnection);
    });
}

bool HistorySaver::Busy() const {
    return asked_ > 0;
}

void HistorySaver::Finish() {
    pool_.waitForDone();
    Deliver();
}

void HistorySaver::Deliver() {
    if (delivering_)
        return; // the loop below goes on with it, in order
    delivering_ = true;
    for (;;) {
        Result result;
        {
            const std::lock_guard lock(mutex_);
            if (done_.empty())
                break;
            result = std::move(done_.front());
            done_.pop_front();
        }
        --asked_;
        try {
            emit Saved(result);
        } catch (...) {
            delivering_ = false;
            throw;
        }
    }
    delivering_ = false;
}

} // namespace lirabo
