#include "document/DocumentFile.h"

#include "base/Exceptions.h"
#include "document/DocumentLoader.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using lirabo::test::TempDir;

namespace {

std::string OpenError(const std::string& path) {
    try {
        (void)lirabo::ReadDocumentFile(path);
    } catch (const lirabo::EFOpenError& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(DocumentFile, ReadsARegularFileWhole) {
    TempDir dir;
    const QByteArray bytes = QByteArray("\0abc\xff", 5).repeated(100000);
    EXPECT_EQ(lirabo::ReadDocumentFile(dir.Write("a.bin", bytes).toStdString()), bytes);
    EXPECT_EQ(lirabo::ReadDocumentFile(dir.Write("empty.txt", {}).toStdString()), QByteArray());
}

// Everything that is not a regular file fails at once with the open error and a reason.
TEST(DocumentFile, OnlyRegularFilesAreLoaded) {
    TempDir dir;
    const std::string folder = dir.Path().toStdString();
    const std::string fifo = dir.File("pipe").toStdString();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string missing = dir.File("gone.txt").toStdString();

    // The reasons are the system's, in the locale's language and encoding.
    EXPECT_EQ(OpenError(missing), "Cannot open file \"" + missing + "\". " + std::strerror(ENOENT));
    EXPECT_EQ(OpenError(folder), "Cannot open file \"" + folder + "\". " + std::strerror(EISDIR));
    EXPECT_EQ(OpenError(fifo), "Cannot open file \"" + fifo + "\". Not a regular file");
    EXPECT_EQ(OpenError("/dev/zero"), "Cannot open file \"/dev/zero\". Not a regular file");

    const std::string loop = dir.File("loop").toStdString();
    ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
    EXPECT_EQ(OpenError(loop), "Cannot open file \"" + loop + "\". " + std::strerror(ELOOP));
}

TEST(DocumentFile, MessagesNameTheFullPath) {
    TempDir dir;
    const QString saved = QDir::currentPath();
    QDir::setCurrent(dir.Path());
    EXPECT_EQ(OpenError("nothing.txt"),
              "Cannot open file \"" +
                  QDir::current().absoluteFilePath("nothing.txt").toStdString() + "\". " +
                  std::strerror(ENOENT));
    QDir::setCurrent(saved);
}

TEST(DocumentFile, HugeFilesAreRefused) {
    TempDir dir;
    const QString path = dir.File("sparse.txt");
    ASSERT_EQ(truncate(dir.Write("sparse.txt", "x").toLocal8Bit().constData(),
                       lirabo::kMaxDocumentBytes + 1),
              0);
    EXPECT_THROW((void)lirabo::ReadDocumentFile(path.toStdString()), lirabo::EOutOfResources);
}

TEST(DocumentLoader, RtfFirstThenPlainText) {
    const lirabo::TextDocument rtf =
        lirabo::LoadDocument("{\\rtf1\\ansi Hello \\b world\\b0\\par}");
    EXPECT_EQ(rtf.format, "rtf");
    EXPECT_EQ(rtf.ParagraphText(0), u"Hello world");

    const lirabo::TextDocument plain = lirabo::LoadDocument("{\\notrtf Hello}");
    EXPECT_EQ(plain.format, "plain");
    EXPECT_EQ(plain.text, "{\\notrtf Hello}");
}

} // namespace
