#pragma once
// A reader fixture whose background work (RTF reads, block passes) can be held
// before it starts, or a pass after some of its runs, to look at the window
// while it waits.

#include "document/DocumentLoader.h"
#include "document/PlainTextPass.h"
#include "tests/app/ReaderFixture.h"

#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <memory>

namespace lirabo::test {

class HeldWorkFixture : public ReaderFixture {
protected:
    void TearDown() override {
        Release();
        ReaderFixture::TearDown();
        SetBackgroundReadHook({});
        SetPassRunHook({});
        // No work may outlive its window for long: cancelled, it ends at once.
        EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
    }

    // Holds all background work started from now on until Release() or its cancel.
    void Hold() {
        released_ = std::make_shared<std::atomic<bool>>(false);
        SetBackgroundReadHook([released = released_](const std::atomic<bool>& cancel) {
            while (!released->load() && !cancel.load())
                QThread::msleep(1);
        });
    }
    // Holds the block passes started from now on once they handed over `runs`
    // counted runs, until Release() or their cancel.
    void HoldAfterRuns(std::size_t runs) {
        released_ = std::make_shared<std::atomic<bool>>(false);
        SetPassRunHook(
            [released = released_, runs](std::size_t handed, const std::atomic<bool>& cancel) {
                while (handed >= runs && !released->load() && !cancel.load())
                    QThread::msleep(1);
            });
    }
    void Release() {
        if (released_)
            released_->store(true);
    }

    std::shared_ptr<std::atomic<bool>> released_;
};

} // namespace lirabo::test
