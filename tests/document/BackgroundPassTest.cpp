// A large plain text opened before its pass ends: its first blocks at once,
// the rest counted on worker threads and handed over run by run.

#include "document/DocumentLoader.h"
#include "document/PlainTextDecoder.h"
#include "document/PlainTextPass.h"
#include "document/TextIndexCache.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestDocuments.h"

#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using lirabo::ByteSource;
using lirabo::PassRun;
using lirabo::TextBlock;
using lirabo::test::ScopedEnv;
using lirabo::test::TempFolder;

namespace {

class BackgroundPass : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = dir_.File("book.txt");
        // A little over 5 MB of UTF-8.
        TempFolder::Write(path_,
                          lirabo::test::ChineseLikeText(1'800'000, 3).toUtf8().toStdString());
    }
    void TearDown() override { lirabo::SetBackgroundReadHook({}); }

    // The runs of a pass, joined; nothing when a run says it failed.
    static std::optional<std::vector<TextBlock>> Joined(QFuture<PassRun>& pass) {
        pass.waitForFinished();
        std::vector<TextBlock> blocks;
        for (const PassRun& run : pass.results()) {
            if (run.failed)
                return std::nullopt;
            blocks.insert(blocks.end(), run.blocks.begin(), run.blocks.end());
        }
        return blocks;
    }

    TempFolder dir_;
    ScopedEnv cache_{"XDG_CACHE_HOME", dir_.File("cache").c_str()};
    std::string path_;
};

// The first blocks are the index's first, the runs joined are the whole index,
// and a document of the first blocks holds the whole document's start.
TEST_F(BackgroundPass, FirstBlocksAndRunsGiveTheWholeIndex) {
    const auto source = ByteSource::OpenFile(path_);
    std::optional<lirabo::PlainTextStart> start = lirabo::StartPlainText(source);
    ASSERT_TRUE(start);
    std::vector<TextBlock> serial;
    ASSERT_TRUE(lirabo::IndexTextBlocks(*source, start->bodyStart, start->encoding, serial));
    ASSERT_GE(start->blocks.size(), 1u);
    ASSERT_LT(start->blocks.size(), serial.size());
    EXPECT_TRUE(std::equal(start->blocks.begin(), start->blocks.end(), serial.begin()));

    auto cancel = std::make_shared<std::atomic<bool>>(false);
    QFuture<PassRun> pass = lirabo::CountInBackground(*start, cancel);
    const std::optional<std::vector<TextBlock>> blocks = Joined(pass);
    ASSERT_TRUE(blocks);
    EXPECT_TRUE(*blocks == serial);

    const lirabo::TextDocument whole = lirabo::LoadDocumentFile(path_);
    const lirabo::TextDocument first = lirabo::PlainTextOf(*start, start->blocks);
    ASSERT_GE(first.Size(), lirabo::kFirstPageUnits);
    EXPECT_EQ(first.Text(), whole.Mid(0, first.Size()));
    EXPECT_EQ(lirabo::PlainTextOf(*start, *blocks).Text(), whole.Text());
}

// Small documents, and those whose index is kept, are read as before.
TEST_F(BackgroundPass, NotForSmallDocumentsNorKeptIndexes) {
    const std::string small = dir_.File("small.txt");
    TempFolder::Write(small, lirabo::test::ChineseLikeText(100'000, 3).toUtf8().toStdString());
    EXPECT_FALSE(lirabo::StartPlainText(ByteSource::OpenFile(small)));
    (void)lirabo::LoadDocumentFile(path_); // keeps the index
    EXPECT_FALSE(lirabo::StartPlainText(ByteSource::OpenFile(path_)));
}

// A cancel ends a held pass without a failure; a file rewritten before the
// pass reads it ends it with one.
TEST_F(BackgroundPass, CancelledOrFailed) {
    for (const bool cancelling : {true, false}) {
        SCOPED_TRACE(cancelling ? "cancelled" : "failed");
        std::optional<lirabo::PlainTextStart> start =
            lirabo::StartPlainText(ByteSource::OpenFile(path_));
        ASSERT_TRUE(start);
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        auto go = std::make_shared<std::atomic<bool>>(false);
        lirabo::SetBackgroundReadHook([go](const std::atomic<bool>& c) {
            while (!go->load() && !c.load())
                QThread::msleep(1);
        });
        QFuture<PassRun> pass = lirabo::CountInBackground(*start, cancel);
        if (cancelling) {
            cancel->store(true);
            pass.waitForFinished();
            for (const PassRun& run : pass.results())
                EXPECT_FALSE(run.failed);
        } else {
            TempFolder::Write(path_, "rewritten");
            go->store(true);
            EXPECT_FALSE(Joined(pass));
        }
    }
}

} // namespace
