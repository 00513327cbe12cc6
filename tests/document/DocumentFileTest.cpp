/*
 * Checks loading documents from paths and bytes. Anything other than a regular file fails at once
 * with an open error that carries the absolute path and a reason, and documents past a limit are
 * refused with a message that names the limit. The loader reads RTF when it can and plain text
 * otherwise. OpenError turns each failure into its message text so the tests compare whole
 * strings.
 */
#include "document/DocumentFile.h"

#include "base/Exceptions.h"
#include "document/ByteSource.h"
#include "document/DocumentLoader.h"
#include "document/PlainTextDecoder.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using lirabo::test::TempFolder;

namespace {

// Gives the EFOpenError message for the path, or "(no error)" when loading succeeds; any other
// exception escapes and fails the test.
std::string OpenError(const std::string& path) {
    try {
        (void)lirabo::LoadDocumentFile(path);
    } catch (const lirabo::EFOpenError& e) {
        return e.what();
    }
    return "(no error)";
}

// Everything that is not a regular file fails at once with the open error and a reason.
TEST(DocumentFile, OnlyRegularFilesAreLoaded) {
    TempFolder dir;
    const std::string& folder = dir.Path();
    const std::string fifo = dir.File("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string missing = dir.File("gone.txt");

    // The reasons are the system's, in the locale's language and encoding.
    EXPECT_EQ(OpenError(missing), "Cannot open file \"" + missing + "\". " + std::strerror(ENOENT));
    EXPECT_EQ(OpenError(folder), "Cannot open file \"" + folder + "\". " + std::strerror(EISDIR));
    EXPECT_EQ(OpenError(fifo), "Cannot open file \"" + fifo + "\". Not a regular file");
    EXPECT_EQ(OpenError("/dev/zero"), "Cannot open file \"/dev/zero\". Not a regular file");

    const std::string loop = dir.File("loop");
    // A link that points at itself makes the open fail with ELOOP, not ENOENT.
    ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
    EXPECT_EQ(OpenError(loop), "Cannot open file \"" + loop + "\". " + std::strerror(ELOOP));
}

TEST(DocumentFile, MessagesNameTheFullPath) {
    TempFolder dir;
    const QString saved = QDir::currentPath();
    // With the temp folder as the working directory, the relative name resolves inside it, so the
    // expected absolute path can be built from QDir::current().
    QDir::setCurrent(QFile::decodeName(dir.Path().c_str()));
    EXPECT_EQ(OpenError("nothing.txt"),
              "Cannot open file \"" +
                  QDir::current().absoluteFilePath("nothing.txt").toStdString() + "\". " +
                  std::strerror(ENOENT));
    // Restored even when the expectation failed, since EXPECT_EQ does not return early.
    QDir::setCurrent(saved);
}

// Plain text of any size opens; what is refused names its limit.
TEST(DocumentFile, OnlyWhatPassesALimitIsRefusedAndTheMessageNamesIt) {
    TempFolder dir;
    const std::string rtf = dir.File("sparse.rtf");
    TempFolder::Write(rtf, "{\\rtf1 x");
    // Extending the file with truncate makes it sparse, so it passes kMaxRtfBytes without writing
    // that many bytes, and its RTF start stays in place.
    ASSERT_EQ(truncate(rtf.c_str(), lirabo::kMaxRtfBytes + 1), 0);
    try {
        (void)lirabo::LoadDocumentFile(rtf);
        ADD_FAILURE() << "an RTF document over the limit opened";
    } catch (const lirabo::EDocumentTooLarge& e) {
        EXPECT_STREQ(e.what(), "RTF documents larger than 512 MB are not opened");
    }

    // Past what a reading position holds (a small limit here; BadDocument tries the real one).
    lirabo::TextDocument doc;
    try {
        // The third argument sets the limit to 3 characters, and the text is longer than that, so
        // loading must throw.
        lirabo::LoadPlainText(lirabo::ByteSource::FromBytes("第一章\n"), doc, 3);
        ADD_FAILURE() << "a document over the limit opened";
    } catch (const lirabo::EDocumentTooLarge& e) {
        EXPECT_STREQ(e.what(),
                     "The document holds more than the 3 characters a reading position can reach");
    }
}

TEST(DocumentLoader, RtfFirstThenPlainText) {
    const lirabo::TextDocument rtf =
        lirabo::LoadDocument("{\\rtf1\\ansi Hello \\b world\\b0\\par}");
    EXPECT_EQ(rtf.format, "rtf");
    EXPECT_EQ(rtf.ParagraphText(0), u"Hello world");

    // "{\notrtf" is not taken as RTF, so the loader falls back to plain text and keeps the braces
    // as they are.
    const lirabo::TextDocument plain = lirabo::LoadDocument("{\\notrtf Hello}");
    EXPECT_EQ(plain.format, "plain");
    EXPECT_EQ(plain.Text(), "{\\notrtf Hello}");
}

} // namespace
