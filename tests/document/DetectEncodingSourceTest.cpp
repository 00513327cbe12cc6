#include "document/ByteSource.h"
#include "document/EncodingDetector.h"
#include "tests/support/TempFolder.h"

#include <QFile>
#include <QStringEncoder>
#include <gtest/gtest.h>

using lirabo::ByteSource;
using lirabo::DetectEncoding;

namespace {

QString Fixture(const char* name) {
    QFile file(QStringLiteral(LIRABO_TEXT_FIXTURES "/") + QString::fromLatin1(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(file.readAll());
}

// Reading only the samples from a source gives the answer of looking at all the
// bytes: every fixture in its encodings, short, whole and long enough for three
// samples, after a mark, and after long ASCII (with and without a line break
// before the first non-ASCII byte).
TEST(DetectEncodingFromSource, GivesTheAnswerOfTheWholeBytes) {
    struct Passage {
        const char* file;
        std::vector<const char*> encodings;
    };
    const std::vector<Passage> passages = {
        {"simplified.txt", {"UTF-8", "UTF-16LE", "UTF-16BE", "GB18030"}},
        {"traditional.txt", {"UTF-8", "UTF-16BE", "Big5"}},
        {"mixed.txt", {"UTF-8", "GB18030"}},
        {"japanese.txt", {"UTF-8", "Shift_JIS", "EUC-JP"}},
        {"korean.txt", {"EUC-KR"}},
        {"russian.txt", {"windows-1251", "KOI8-R"}},
        {"western.txt", {"windows-1252"}},
    };
    const QByteArray ascii = QByteArray("plain ASCII words and numbers 12345 ").repeated(9000);
    int compared = 0;
    for (const Passage& p : passages) {
        const QString text = Fixture(p.file);
        for (const char* encoding : p.encodings) {
            QStringEncoder encoder(encoding);
            const QByteArray whole = encoder.encode(text);
            const std::vector<std::pair<const char*, QByteArray>> documents = {
                {"short", whole.left(40)},
                {"whole", whole},
                {"long", whole.repeated(400'000 / whole.size() + 2)},
                {"long, last byte cut", whole.repeated(400'000 / whole.size() + 2).chopped(1)},
                {"after a mark", "\xEF\xBB\xBF" + whole},
                {"after long ASCII", ascii + whole},
                {"after long ASCII lines", ascii + "\n" + ascii + "\n" + whole + ascii},
            };
            for (const auto& [what, bytes] : documents) {
                const auto fromBytes = DetectEncoding(bytes);
                const auto fromSource = DetectEncoding(*ByteSource::FromBytes(bytes));
                EXPECT_EQ(fromSource.name.toStdString(), fromBytes.name.toStdString())
                    << p.file << " in " << encoding << ", " << what;
                EXPECT_EQ(fromSource.bomSize, fromBytes.bomSize);
                ++compared;
            }
        }
    }
    // Documents whose start, middle and end differ: the samples must be the same bytes.
    const QString simplified = Fixture("simplified.txt");
    const QByteArray gb = QByteArray(QStringEncoder("GB18030").encode(simplified)).repeated(60);
    const QByteArray utf8 = simplified.toUtf8().repeated(40);
    const QByteArray big5 =
        QByteArray(QStringEncoder("Big5").encode(Fixture("traditional.txt"))).repeated(60);
    const QByteArray a = ascii.left(gb.size());
    for (const QByteArray& bytes : {a + gb + a, a + a + gb, utf8 + a + gb, a + utf8 + a,
                                    gb + a + big5, utf8 + gb.left(5000) + a + a}) {
        EXPECT_EQ(DetectEncoding(*ByteSource::FromBytes(bytes)).name, DetectEncoding(bytes).name);
        ++compared;
    }
    for (const QByteArray& tiny : {QByteArray(), QByteArray("\xFF"), QByteArray("\xFF\xFE", 2)})
        EXPECT_EQ(DetectEncoding(*ByteSource::FromBytes(tiny)).name, DetectEncoding(tiny).name);
    EXPECT_GT(compared, 100);
}

// The first non-ASCII byte is looked for in the first 16 MB only; a file is read
// through its source like bytes in memory.
TEST(DetectEncodingFromSource, LooksForNonAsciiWithinTheFirst16Mb) {
    QStringEncoder gbk("GB18030");
    const QByteArray chinese = gbk.encode(Fixture("simplified.txt"));
    const QByteArray line = QByteArray("ASCII only, for a long way\n").repeated(40'000); // ~1 MB
    const QByteArray near = line.repeated(15) + chinese + line;
    const QByteArray far = line.repeated(17) + chinese + line;
    EXPECT_EQ(DetectEncoding(*ByteSource::FromBytes(near)).name, QStringLiteral("GB18030"));
    EXPECT_EQ(DetectEncoding(near).name, QStringLiteral("GB18030"));
    EXPECT_EQ(DetectEncoding(*ByteSource::FromBytes(far)).name, QStringLiteral("UTF-8"));

    lirabo::test::TempFolder dir;
    lirabo::test::TempFolder::Write(dir.File("near.txt"), near.toStdString());
    EXPECT_EQ(DetectEncoding(*ByteSource::OpenFile(dir.File("near.txt"))).name,
              QStringLiteral("GB18030"));
}

} // namespace
