#include "document/TextIndexCache.h"

#include "document/DocumentLoader.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestDocuments.h"

#include <QDir>
#include <QFile>
#include <cstring>
#include <gtest/gtest.h>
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
    // The last block's count of units: the third field of the last record.
    const std::size_t at = doctored.size() - 2 * sizeof(qint64);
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
