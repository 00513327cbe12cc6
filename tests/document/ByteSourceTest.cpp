#include "document/ByteSource.h"

#include "base/Exceptions.h"
#include "document/DocumentFile.h"
#include "document/TextBlockIndex.h"
#include "tests/support/TempFolder.h"

#include <QByteArray>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using lirabo::ByteSource;
using lirabo::test::TempFolder;

namespace {

QByteArray Lines(int count) {
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += "line " + QByteArray::number(i) + " \xE4\xB8\xAD\xE6\x96\x87\n";
    return bytes;
}

QByteArray ReadAt(const ByteSource& source, qint64 offset, qint64 length) {
    QByteArray out(length, '\0');
    return source.Read(offset, length, out.data()) ? out : QByteArray("(failed)");
}

TEST(ByteSource, FileAndMemoryGiveTheSameBytes) {
    TempFolder dir;
    const QByteArray bytes = Lines(200000); // a few MB
    TempFolder::Write(dir.File("a.txt"), bytes.toStdString());
    const auto file = ByteSource::OpenFile(dir.File("a.txt"));
    const auto memory = ByteSource::FromBytes(bytes);
    for (const auto* source : {file.get(), memory.get()}) {
        ASSERT_EQ(source->Size(), bytes.size());
        EXPECT_FALSE(source->Changed());
        EXPECT_EQ(ReadAt(*source, 0, 10), bytes.first(10));
        EXPECT_EQ(ReadAt(*source, 123457, 70000), bytes.sliced(123457, 70000));
        EXPECT_EQ(ReadAt(*source, bytes.size() - 5, 5), bytes.last(5));
        EXPECT_EQ(ReadAt(*source, bytes.size(), 0), QByteArray());
        char c = 0;
        EXPECT_FALSE(source->Read(bytes.size() - 1, 2, &c)); // past the end
        EXPECT_FALSE(source->Read(-1, 1, &c));
    }
    struct stat st {};
    ASSERT_EQ(stat(dir.File("a.txt").c_str(), &st), 0);
    EXPECT_EQ(file->StampAtOpen().inode, st.st_ino);
    EXPECT_EQ(file->StampAtOpen().device, st.st_dev);
    EXPECT_EQ(file->StampAtOpen().mtimeNs,
              st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec);
}

// A file that shrinks or is rewritten after it was opened no longer gives bytes:
// reads and the scan fail instead of crashing or mixing texts. One that only
// grew (appended to) gives them as before, and Grown() gives it as it is now.
TEST(ByteSource, AFileThatChangesNoLongerReadsOneThatGrewReadsOn) {
    TempFolder dir;
    const QByteArray bytes = Lines(100000);
    const std::string path = dir.File("a.txt");
    const struct {
        const char* what;
        QByteArray now; // empty: cut to half
        bool readsOn;
    } cases[] = {
        {"shrunk", QByteArray(), false},
        {"appended to", bytes + "more\n", true},
        {"longer, its start rewritten", "L" + bytes.sliced(1) + "more", false},
        {"longer, its old end rewritten", bytes.first(bytes.size() - 1) + "Xmore", false},
        {"the same size, another time", QByteArray(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder::Write(path, bytes.toStdString());
        const auto source = ByteSource::OpenFile(path);
        std::vector<lirabo::TextBlock> blocks;
        ASSERT_TRUE(lirabo::IndexTextBlocks(*source, 0, QStringLiteral("UTF-8"), blocks));
        if (std::string(c.what) == "shrunk") {
            ASSERT_EQ(truncate(path.c_str(), bytes.size() / 2), 0);
        } else if (c.now.isEmpty()) {
            QByteArray other = bytes;
            other[0] = 'L';
            TempFolder::Write(path, other.toStdString());
            const timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
            ASSERT_EQ(utimes(path.c_str(), times), 0);
        } else {
            TempFolder::Write(path, c.now.toStdString()); // in place: the same file
        }
        EXPECT_EQ(source->Changed(), !c.readsOn);
        const QByteArray failed("(failed)");
        EXPECT_EQ(ReadAt(*source, 0, 10), c.readsOn ? bytes.first(10) : failed);
        EXPECT_EQ(ReadAt(*source, bytes.size() - 10, 10), c.readsOn ? bytes.last(10) : failed);
        EXPECT_EQ(lirabo::IndexTextBlocks(*source, 0, QStringLiteral("UTF-8"), blocks), c.readsOn);
        const auto grown = source->Grown();
        ASSERT_EQ(grown != nullptr, c.readsOn);
        if (grown) {
            EXPECT_EQ(grown->Size(), c.now.size());
            EXPECT_EQ(ReadAt(*grown, bytes.size() - 2, 7), c.now.sliced(bytes.size() - 2, 7));
        }
    }
}

// Any size opens (the reader refuses by what it counts, not by the size), and
// what is not a regular file fails at once.
TEST(ByteSource, OpensARegularFileOfAnySizeAndNothingElse) {
    TempFolder dir;
    const std::string big = dir.File("big.txt"); // sparse: larger than any RTF Lirabo opens
    TempFolder::Write(big, "x");
    ASSERT_EQ(truncate(big.c_str(), lirabo::kMaxRtfBytes + 1), 0);
    EXPECT_EQ(ByteSource::OpenFile(big)->Size(), lirabo::kMaxRtfBytes + 1);

    const std::string fifo = dir.File("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {dir.Path(), fifo, std::string("/dev/zero")}) {
        EXPECT_THROW((void)ByteSource::OpenFile(path), lirabo::EFOpenError) << path;
    }
}

} // namespace
