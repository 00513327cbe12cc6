// Reading a document file on the thread pool, and cancelling the read.

#include "base/Exceptions.h"
#include "document/DocumentLoader.h"
#include "document/RtfDocumentBuilder.h"
#include "tests/support/TempFolder.h"

#include <QByteArray>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <string>

using lirabo::test::TempFolder;

namespace {

// Each paragraph holds a bold run and its number in a GBK code-page RTF, so the paragraph count
// scales with the argument.
QByteArray ManyParagraphsRtf(int paragraphs) {
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fcharset134 SimSun;}}\n";
    for (int i = 0; i < paragraphs; ++i)
        rtf += "\\pard\\f0 {\\b \\'c9\\'d9}" + QByteArray::number(i) + "\\par\n";
    return rtf + "}";
}

// Rethrows the result's stored exception only to recover its message.
std::string ErrorOf(const lirabo::DocumentReadResult& result) {
    try {
        std::rethrow_exception(result.error);
    } catch (const std::exception& e) {
        return e.what();
    }
}

// The same file loaded on this thread is the reference for text and paragraph count.
TEST(BackgroundRead, GivesTheDocumentALoadOnThisThreadGives) {
    TempFolder dir;
    const std::string path = dir.Path() + "/book.rtf";
    TempFolder::Write(path, ManyParagraphsRtf(2000).toStdString());
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    QFuture<lirabo::DocumentReadResult> read =
        lirabo::ReadDocumentInBackground(lirabo::DocumentFileRead(path), cancel);
    read.waitForFinished();
    const lirabo::DocumentReadResult result = read.result();
    ASSERT_FALSE(result.error) << ErrorOf(result);
    const lirabo::TextDocument direct = lirabo::LoadDocumentFile(path);
    EXPECT_EQ(result.document->format, QStringLiteral("rtf"));
    EXPECT_EQ(result.document->Text(), direct.Text());
    EXPECT_EQ(result.document->ParagraphCount(), direct.ParagraphCount());
}

// A read whose cancel flag is already set ends as ReadCancelled. A file that changes between open
// and read ends as EOutOfResources. Neither error escapes the future.
TEST(BackgroundRead, ErrorsAndCancellingArriveAsTheResultsError) {
    TempFolder dir;
    const std::string path = dir.Path() + "/book.rtf";
    TempFolder::Write(path, ManyParagraphsRtf(100).toStdString());
    {
        auto cancel = std::make_shared<std::atomic<bool>>(true);
        QFuture<lirabo::DocumentReadResult> read =
            lirabo::ReadDocumentInBackground(lirabo::DocumentFileRead(path), cancel);
        read.waitForFinished();
        EXPECT_EQ(ErrorOf(read.result()), lirabo::ReadCancelled().what());
    }
    {
        lirabo::DocumentFileRead file(path); // opened, then the file changes
        TempFolder::Write(path, "{\\rtf1 shorter}");
        QFuture<lirabo::DocumentReadResult> read = lirabo::ReadDocumentInBackground(
            std::move(file), std::make_shared<std::atomic<bool>>(false));
        read.waitForFinished();
        EXPECT_EQ(ErrorOf(read.result()), lirabo::EOutOfResources().what());
    }
}

// The third argument is the flag the builder polls. Here go stays false, so the build runs to the
// end, while stop is set before the start and cuts the build within its first 100 of 50000
// paragraphs.
TEST(BackgroundRead, TheRtfReaderStopsAtTheCancelFlag) {
    const QByteArray rtf = ManyParagraphsRtf(50000);
    const std::atomic<bool> go(false);
    const std::atomic<bool> stop(true);
    lirabo::TextDocument whole;
    lirabo::TextDocument cut;
    ASSERT_TRUE(lirabo::BuildRtfDocument(rtf, whole, &go));
    ASSERT_TRUE(lirabo::BuildRtfDocument(rtf, cut, &stop));
    EXPECT_GE(whole.ParagraphCount(), 50000U);
    EXPECT_LT(cut.ParagraphCount(), 100U) << "stops at once, not at the end";
}

// An RTF with leading whitespace before {\rtf1 is read whole. A text that only contains {\rtf1
// further on is not.
TEST(BackgroundRead, PlainTextIsNotReadWhole) {
    TempFolder dir;
    const std::string text = dir.Path() + "/novel.txt";
    const std::string rtf = dir.Path() + "/book.rtf";
    TempFolder::Write(text, "a novel, not {\\rtf1 x}");
    TempFolder::Write(rtf, "\r\n\t {\\rtf1 x}");
    EXPECT_FALSE(lirabo::DocumentFileRead(text).ReadsWhole());
    EXPECT_TRUE(lirabo::DocumentFileRead(rtf).ReadsWhole());
}

} // namespace
