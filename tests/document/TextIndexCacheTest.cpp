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

    test::TempFolder dir;
    test::ScopedEnv cache{"XDG_CACHE_HOME", dir.File("cache").c_str()};
};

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

} // namespace
} // namespace lirabo
