// The candidates of a search in the encoded bytes: a form's bytes that stand
// across two characters (a trail byte, then a lead byte) are not one.
#include "document/ByteSource.h"
#include "document/EncodedSearch.h"
#include "document/TextBlockIndex.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <mutex>

namespace lirabo {
namespace {

std::vector<qsizetype> Candidates(const QByteArray& bytes, const QString& encoding,
                                  const QByteArray& pattern, qint64 blockBytes = kTextBlockBytes) {
    const auto source = ByteSource::FromBytes(bytes);
    std::vector<TextBlock> blocks;
    EXPECT_TRUE(IndexTextBlocks(*source, 0, encoding, blocks, kNoUnitLimit, blockBytes));
    const EncodedText text(source, encoding, std::move(blocks));
    EncodedScan scan;
    scan.patterns = {pattern};
    scan.to = std::numeric_limits<qsizetype>::max();
    std::mutex lock;
    std::vector<qsizetype> out;
    EXPECT_TRUE(ScanEncodedText(text, scan, [&](const EncodedHits& hits) {
        const std::lock_guard<std::mutex> guard(lock);
        EXPECT_TRUE(hits.wholeRanges.empty());
        out.insert(out.end(), hits.candidates.begin(), hits.candidates.end());
        return false;
    }));
    std::sort(out.begin(), out.end());
    return out;
}

TEST(EncodedCandidates, FormsAcrossTwoCharactersAreNotCandidates) {
    struct Case {
        const char* encoding;
        QByteArray bytes; // the decoy's bytes first, then the needle's
        const char16_t* needle;
    };
    const Case cases[] = {
        // 罢马 is B0 D5 C2 ED and holds 章 (D5 C2); then 章 itself.
        {"GB18030", QByteArray("\xB0\xD5\xC2\xED\xD5\xC2"), u"章"},
        {"GBK", QByteArray("a\xB0\xD5\xC2\xED\xD5\xC2"), u"章"},
        // After a four-byte GB18030 character (U+0080).
        {"GB18030", QByteArray("\x81\x30\x81\x30\xB0\xD5\xC2\xED\xD5\xC2"), u"章"},
        // 書 is AE D1 in Big5: B0 AE then D1 A1 holds it.
        {"Big5", QByteArray("\xB0\xAE\xD1\xA1\xAE\xD1"), u"書"},
        // 书 is 66 4E in UTF-16LE: U+6601 then U+4E4E holds it at an odd offset.
        {"UTF-16LE", QByteArray("\x01\x66\x4E\x4E\x66\x4E", 6), u"书"},
        {"UTF-16BE", QByteArray("\x4E\x4E\x66\x01\x4E\x66", 6), u"书"},
    };
    for (const Case& c : cases) {
        const QString encoding = QString::fromLatin1(c.encoding);
        QStringEncoder encoder(c.encoding);
        const QByteArray pattern = encoder.encode(QString::fromUtf16(c.needle));
        ASSERT_TRUE(c.bytes.contains(pattern));
        ASSERT_NE(c.bytes.indexOf(pattern), c.bytes.lastIndexOf(pattern)) << "a decoy, then it";
        QStringDecoder decoder(c.encoding);
        const QString text = decoder.decode(c.bytes);
        const auto found = Candidates(c.bytes, encoding, pattern);
        ASSERT_EQ(found.size(), 1u) << c.encoding;
        EXPECT_EQ(text.mid(found[0], 1), QString::fromUtf16(c.needle)) << c.encoding;
        EXPECT_EQ(found[0], text.lastIndexOf(QString::fromUtf16(c.needle))) << c.encoding;
    }
}

// Many runs of blocks, each on a worker: every candidate is handed over once.
TEST(EncodedCandidates, EveryRunOfBlocksIsScannedOnce) {
    QString text;
    std::vector<qsizetype> want;
    for (int i = 0; i < 4000; ++i) {
        text += QStringLiteral("罢马，");
        if (i % 7 == 0) {
            want.push_back(text.size());
            text += QStringLiteral("章");
        }
    }
    QStringEncoder encoder("GB18030");
    const QByteArray bytes = encoder.encode(text);
    const auto found = Candidates(bytes, QStringLiteral("GB18030"), QByteArray("\xD5\xC2"), 256);
    EXPECT_EQ(found, want);
}

} // namespace
} // namespace lirabo
