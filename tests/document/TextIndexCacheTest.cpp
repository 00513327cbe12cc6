#include "document/TextIndexCache.h"

#include "document/DocumentLoader.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestDocuments.h"

#include <QDir>
#include <QFile>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace lirabo {
namespace {

class TextIndexCache : public ::testing::Test {
protected:
    [[nodiscard]] QStringList Kept() const {
        return QDir(QString::fromStdString(dir.File("cache/lirabo/index")))
            .entryList(QDir::Files | QDir::NoDotAndDotDot);
    }
    [[nodiscard]] std::string KeptPath() const {
        return dir.File("cache/lirabo/index/") + Kept().value(0).toStdString();
    }

    // A book of chapters large enough for a kept index.
    std::string ChapterBook() {
        QString text;
        for (int i = 1; text.size() < kTextIndexWorthBytes / 2; ++i)
            text += QStringLiteral("第%1章 夜雨\n").arg(i) +
                    test::ChineseLikeText(2000, static_cast<unsigned>(i)) + u'\n';
        const std::string path = dir.File("chapters.txt");
        test::TempFolder::Write(path, text.toStdString());
        return path;
    }

    // A document large enough for a kept index, and the name its index gets.
    std::string Novel() {
        const std::string path = dir.File("novel.txt");
        const QString text = test::ChineseLikeText(kTextIndexWorthBytes / 2, 4);
        novelUnits = text.size();
        test::TempFolder::Write(path, text.toStdString());
        struct stat st {};
        EXPECT_EQ(stat(path.c_str(), &st), 0);
        indexName = QString::number(st.st_dev, 16).toStdString() + '-' +
                    QString::number(st.st_ino, 16).toStdString();
        return path;
    }

    test::TempFolder dir;
    test::ScopedEnv cache{"XDG_CACHE_HOME", dir.File("cache").c_str()};
    std::string indexName;
    qsizetype novelUnits = 0;
};

std::string LinkTarget(const std::string& link) {
    std::string target(4096, '\0');
    const ssize_t n = readlink(link.c_str(), target.data(), target.size());
    return n < 0 ? std::string("(not a link)") : target.substr(0, static_cast<std::size_t>(n));
}

qint64 FieldAt(const std::string& bytes, std::size_t at) {
    qint64 v = 0;
    std::memcpy(&v, bytes.data() + at, sizeof v);
    return v;
}

void SetField(std::string& bytes, std::size_t at, qint64 v) {
    std::memcpy(bytes.data() + at, &v, sizeof v);
}

bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// A large document's index is kept, for the user only, and reopening takes it
// instead of reading the whole file again; a file changed since, or an index
// that is not sound, is read anew, and the index is written again.
TEST_F(TextIndexCache, ReopeningTakesTheKeptIndexUnlessTheFileOrTheIndexChanged) {
    const QString text = test::ChineseLikeText(kTextIndexWorthBytes / 2, 4);
    const std::string path = dir.File("novel.txt");
    test::TempFolder::Write(path, text.toStdString());
    EXPECT_EQ(LoadDocumentFile(path).Size(), text.size());
    ASSERT_EQ(Kept().size(), 1);
    struct stat st {};
    ASSERT_EQ(stat(dir.File("cache/lirabo/index").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(KeptPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Taken as it is: a doctored count shows through (and nothing else reads the file).
    const std::string sound = test::TempFolder::Read(KeptPath());
    std::string doctored = sound;
    qint64 units = 0;
    // The last block's count of units: the third field of the last record, which
    // the count of headings (none here) follows.
    const std::size_t at = doctored.size() - 3 * sizeof(qint64);
    std::memcpy(&units, doctored.data() + at, sizeof units);
    --units;
    std::memcpy(doctored.data() + at, &units, sizeof units);
    test::TempFolder::Write(KeptPath(), doctored);
    EXPECT_EQ(LoadDocumentFile(path).Size(), text.size() - 1);

    // Not sound (cut short, or junk): read anew, and kept right again.
    for (const std::string& bad : {sound.substr(0, sound.size() - 3), std::string(200, 'x')}) {
        test::TempFolder::Write(KeptPath(), bad);
        const TextDocument doc = LoadDocumentFile(path);
        EXPECT_EQ(doc.Size(), text.size());
        EXPECT_EQ(doc.Mid(text.size() - 50, 50), text.right(50));
        EXPECT_EQ(test::TempFolder::Read(KeptPath()), sound);
    }

    // The file changed since (its time): read anew.
    test::TempFolder::Write(KeptPath(), doctored);
    const struct utimbuf later { 2000000000, 2000000000 };
    ASSERT_EQ(utime(path.c_str(), &later), 0);
    EXPECT_EQ(LoadDocumentFile(path).Size(), text.size());

    // Small documents need none; clearing removes them all.
    test::TempFolder::Write(dir.File("short.txt"), "短文\n");
    (void)LoadDocumentFile(dir.File("short.txt"));
    EXPECT_EQ(Kept().size(), 1) << "the changed file's index, written anew in its place";
    ClearTextIndexes();
    EXPECT_TRUE(Kept().isEmpty());
}

// Every field of a kept index is checked against the file before it is used:
// one that does not fit, or an index of another version, makes the index read
// as none, so the document is counted again and its index written anew, never
// an error.
TEST_F(TextIndexCache, ACorruptIndexIsIgnoredAndWrittenAnew) {
    const std::string path = Novel();
    (void)LoadDocumentFile(path);
    const std::string sound = test::TempFolder::Read(KeptPath());
    // The fields, found by what they hold: the block count stands right before
    // the blocks, 32 bytes each, which the count of headings (none here)
    // follows; the encoding's name after its length.
    constexpr std::size_t kRecord = 4 * sizeof(qint64);
    ASSERT_EQ(FieldAt(sound, sound.size() - 8), 0);
    const std::size_t records = sound.size() - 8;
    std::size_t count = 0;
    for (std::size_t at = 0; at + 8 <= records; ++at) {
        const std::size_t rest = records - at - 8;
        if (rest % kRecord == 0 && FieldAt(sound, at) == qint64(rest / kRecord)) {
            count = at;
            break;
        }
    }
    ASSERT_GT(count, 0u);
    const qint64 blocks = FieldAt(sound, count);
    const std::size_t first = count + 8;
    const std::size_t last = records - kRecord;
    const std::size_t nameSize = sound.find("UTF-8") - 8;
    ASSERT_EQ(FieldAt(sound, nameSize), 5);
    const std::size_t version = 8; // after the magic
    ASSERT_EQ(FieldAt(sound, version), kTextIndexVersion);
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();

    const struct {
        const char* what;
        std::size_t at;
        qint64 value;
    } cases[] = {
        {"made by another version of the detection and counting", version, kTextIndexVersion + 1},
        {"a block count past 2^59 that wraps to the real one", count, (qint64{1} << 59) + blocks},
        {"a negative block count", count, -1},
        {"no blocks", count, 0},
        {"a huge encoding name", nameSize, qint64{1} << 62},
        {"a negative encoding name", nameSize, -5},
        {"a block before the file", first, -8},
        {"a block past the file", first + 8, kMax},
        {"the last block past the file", last + 8, kMax - 4096},
        {"more characters than bytes", first + 16, kMax},
        {"negative line breaks", last + 24, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string corrupt = sound;
        SetField(corrupt, c.at, c.value);
        test::TempFolder::Write(KeptPath(), corrupt);
        const TextDocument doc = LoadDocumentFile(path);
        EXPECT_EQ(doc.Size(), novelUnits);
        EXPECT_TRUE(test::TempFolder::Read(KeptPath()) == sound) << "written anew";
    }
}

// The headings are kept with the blocks and come back from the index; a
// heading record that is not sound makes the whole index unsound.
TEST_F(TextIndexCache, HeadingsAreKeptWithTheIndex) {
    const std::string path = ChapterBook();
    const TextDocument first = LoadDocumentFile(path);
    ASSERT_NE(first.headings, nullptr);
    ASSERT_TRUE(first.headings->back().text.endsWith(QStringLiteral("夜雨")));
    ASSERT_GT(first.headings->size(), 100U);
    const std::string sound = test::TempFolder::Read(KeptPath());

    // Taken as kept: a heading's text changed in the index shows through.
    std::string doctored = sound;
    const std::size_t title = doctored.rfind("夜雨");
    ASSERT_NE(title, std::string::npos);
    doctored.replace(title, 6, "晨风");
    test::TempFolder::Write(KeptPath(), doctored);
    const TextDocument kept = LoadDocumentFile(path);
    ASSERT_NE(kept.headings, nullptr);
    EXPECT_TRUE(kept.headings->back().text.endsWith(QStringLiteral("晨风")));

    // The last heading's offset past the text, its length past the file, or
    // bytes left after it: read anew, the headings as found.
    const std::size_t start = sound.rfind("第", title); // the record's text, after four fields
    const std::size_t record = start - 4 * 8;
    for (const auto& [at, value] :
         {std::pair{record, qint64{1} << 40}, std::pair{start - 8, qint64{1} << 20}}) {
        std::string corrupt = sound;
        SetField(corrupt, at, value);
        test::TempFolder::Write(KeptPath(), corrupt);
        EXPECT_EQ(*LoadDocumentFile(path).headings, *first.headings);
        EXPECT_TRUE(test::TempFolder::Read(KeptPath()) == sound) << "written anew";
    }
    test::TempFolder::Write(KeptPath(), sound + "x");
    EXPECT_EQ(*LoadDocumentFile(path).headings, *first.headings);
    EXPECT_TRUE(test::TempFolder::Read(KeptPath()) == sound);
}

// As the window opens a kept index: the document comes without its headings,
// which are read and checked after it, from the index file whose blocks were
// checked; a heading record that is not sound then removes the index.
TEST_F(TextIndexCache, HeadingsReadLaterAreCheckedThenAndABadIndexGoes) {
    const std::string path = ChapterBook();
    const TextDocument first = LoadDocumentFile(path);
    ASSERT_NE(first.headings, nullptr);
    const std::string sound = test::TempFolder::Read(KeptPath());

    DocumentFileRead file(path);
    ASSERT_FALSE(file.StartInBackground()) << "the kept index is taken";
    ASSERT_NE(file.KeptHeadings(), nullptr);
    // Replaced meanwhile (as another window saves it anew): the file checked is read.
    test::TempFolder::Write(dir.File("junk"), "junk");
    ASSERT_EQ(rename(dir.File("junk").c_str(), KeptPath().c_str()), 0);
    const TextDocument doc = file.Build();
    EXPECT_EQ(doc.headings, nullptr);
    EXPECT_EQ(doc.Size(), first.Size());
    const std::optional<Headings> later = file.KeptHeadings()->Read();
    ASSERT_TRUE(later);
    EXPECT_EQ(*later, *first.headings);

    std::string corrupt = sound;
    const std::size_t start = sound.rfind("第"); // the last record's text, after four fields
    SetField(corrupt, start - 4 * 8, qint64{1} << 40);
    // Bad headings are found when read: none shown, and the index goes, so
    // that the next opening counts the text again.
    test::TempFolder::Write(KeptPath(), corrupt);
    DocumentFileRead again(path);
    ASSERT_FALSE(again.StartInBackground()) << "its blocks are sound";
    ASSERT_NE(again.KeptHeadings(), nullptr);
    EXPECT_FALSE(again.KeptHeadings()->Read());
    EXPECT_TRUE(Kept().isEmpty());
    DocumentFileRead third(path);
    EXPECT_TRUE(third.StartInBackground()) << "counted again";
}

// The index the start of an opening found is the one its document is built
// from: it is read once, not looked up again (nor, gone meanwhile, counted
// and written again).
TEST_F(TextIndexCache, TheIndexFoundAtTheStartIsTheOneBuiltFrom) {
    const std::string path = Novel();
    (void)LoadDocumentFile(path);
    ASSERT_EQ(Kept().size(), 1);
    DocumentFileRead file(path);
    ASSERT_FALSE(file.StartInBackground());
    ASSERT_EQ(unlink(KeptPath().c_str()), 0);
    EXPECT_EQ(file.Build().Size(), novelUnits);
    EXPECT_TRUE(Kept().isEmpty());
}

// A file rewritten in place with the same size and modification time (to the
// nanosecond), at its start or at its end, is told by the checksum of sampled
// blocks and counted again: its own text shows, not the old counts.
TEST_F(TextIndexCache, AFileRewrittenWithTheSameSizeAndTimeIsCountedAgain) {
    const std::string path = Novel();
    qsizetype units = novelUnits;
    for (const bool atEnd : {false, true}) {
        SCOPED_TRACE(atEnd ? "at the end" : "at the start");
        (void)LoadDocumentFile(path);
        ASSERT_EQ(Kept().size(), 1);
        struct stat before {};
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        // Three letters in place of a three-byte character: the same size, two characters more.
        const std::string bytes = test::TempFolder::Read(path);
        const std::size_t at = atEnd ? bytes.find_last_of("\xE4\xE5\xE6\xE7\xE8\xE9") - 3
                                     : bytes.find_first_of("\xE4\xE5\xE6\xE7\xE8\xE9");
        ASSERT_LT(at, bytes.size());
        const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, "abc", 3, static_cast<off_t>(at)), 3);
        close(fd);
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        struct stat after {};
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        ASSERT_EQ(after.st_ino, before.st_ino);
        ASSERT_EQ(after.st_size, before.st_size);
        ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

        units += 2;
        const TextDocument doc = LoadDocumentFile(path);
        EXPECT_EQ(doc.Size(), units);
        EXPECT_TRUE(doc.Text().contains(QStringLiteral("abc")));
    }
}

// A link in the cache is never written, read or removed through: one at the
// index's own name is replaced by the index, its target (a file outside the
// cache, or none) untouched; another stays as it was until clearing removes it.
TEST_F(TextIndexCache, ALinkInTheCacheIsReplacedNeverWrittenThrough) {
    const std::string path = Novel();
    const std::string folder = dir.File("cache/lirabo/index");
    ASSERT_EQ(mkdir(dir.File("cache").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.File("cache/lirabo").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string outside = dir.File("outside.txt");
    const std::string nowhere = dir.File("nowhere");
    for (const std::string& target : {outside, nowhere}) {
        SCOPED_TRACE(target);
        test::TempFolder::Write(outside, "precious");
        ASSERT_EQ(chmod(outside.c_str(), 0644), 0);
        ASSERT_EQ(symlink(target.c_str(), (folder + '/' + indexName).c_str()), 0);
        ASSERT_EQ(symlink(target.c_str(), (folder + "/other").c_str()), 0);

        EXPECT_EQ(LoadDocumentFile(path).Size(), novelUnits);
        struct stat st {};
        ASSERT_EQ(lstat((folder + '/' + indexName).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << "the index took the link's place";
        EXPECT_EQ(LinkTarget(folder + "/other"), target);
        EXPECT_EQ(test::TempFolder::Read(outside), "precious");
        ASSERT_EQ(stat(outside.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0644u);
        EXPECT_FALSE(Exists(nowhere));

        ClearTextIndexes();
        EXPECT_FALSE(Exists(folder));
        EXPECT_EQ(test::TempFolder::Read(outside), "precious");
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    }
}

// The cache's own folders are used only when they are real folders of the
// user's that no one else can write (the index folder 0700): a link in their
// place is not followed, and there is no cache at all.
TEST_F(TextIndexCache, AnUnsafeCacheFolderIsNotUsed) {
    const std::string path = Novel();
    const std::string elsewhere = dir.File("elsewhere");
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.File("cache").c_str(), 0700), 0);

    // The index folder, then the lirabo folder, is a link.
    ASSERT_EQ(mkdir(dir.File("cache/lirabo").c_str(), 0700), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), dir.File("cache/lirabo/index").c_str()), 0);
    (void)LoadDocumentFile(path);
    EXPECT_TRUE(QDir(QString::fromStdString(elsewhere)).isEmpty());
    ClearTextIndexes();
    EXPECT_FALSE(Exists(dir.File("cache/lirabo/index")));
    EXPECT_TRUE(Exists(elsewhere));

    ASSERT_EQ(rmdir(dir.File("cache/lirabo").c_str()), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), dir.File("cache/lirabo").c_str()), 0);
    (void)LoadDocumentFile(path);
    EXPECT_TRUE(QDir(QString::fromStdString(elsewhere)).isEmpty());
    ASSERT_EQ(unlink(dir.File("cache/lirabo").c_str()), 0);

    // Folders others may write into or read.
    ASSERT_EQ(mkdir(dir.File("cache/lirabo").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.File("cache/lirabo/index").c_str(), 0700), 0);
    for (const auto& [folder, mode] :
         {std::pair{"cache/lirabo/index", 0750}, std::pair{"cache/lirabo", 0770}}) {
        SCOPED_TRACE(folder);
        ASSERT_EQ(chmod(dir.File(folder).c_str(), static_cast<mode_t>(mode)), 0);
        EXPECT_EQ(LoadDocumentFile(path).Size(), novelUnits);
        EXPECT_TRUE(Kept().isEmpty());
        ASSERT_EQ(chmod(dir.File(folder).c_str(), 0700), 0);
    }
    (void)LoadDocumentFile(path);
    EXPECT_EQ(Kept().size(), 1) << "the same folders, made safe";
}

} // namespace
} // namespace lirabo
