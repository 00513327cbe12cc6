// The kept indexes hold what the encoding detector and the block scan decided,
// so their version must change whenever those decisions do. This test runs
// both over the fixture texts, in every encoding the reader meets, and holds
// the result to a checked-in summary recorded with the version.

#include "document/EncodingDetector.h"
#include "document/TextBlockIndex.h"
#include "document/TextIndexCache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <gtest/gtest.h>

namespace lirabo {
namespace {

const QString kSummaryFile = QStringLiteral(LIRABO_INDEX_SUMMARY);

void Add(QCryptographicHash& hash, qint64 v) {
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(&v), sizeof v));
}

// What the detector and the scan decide for one fixture, as a short hash: each
// encoding it can be written in, with LF and CRLF, once and repeated past the
// detector's samples, in the reader's blocks and in tiny ones.
QString FixtureHash(const QString& text) {
    static constexpr const char* kEncodings[] = {
        "UTF-8",  "UTF-16LE", "UTF-16BE",     "GB18030", "Big5",         "Shift_JIS",
        "EUC-JP", "EUC-KR",   "windows-1251", "KOI8-R",  "windows-1252",
    };
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const char* encoding : kEncodings) {
        for (const bool crlf : {false, true}) {
            for (const int times : {1, 40, 400}) {
                QString body = text.repeated(times);
                if (crlf)
                    body.replace(u'\n', QStringLiteral("\r\n"));
                QStringEncoder encoder(encoding);
                const QByteArray bytes = encoder.encode(body);
                if (encoder.hasError())
                    continue; // not a text of this encoding
                const auto source = ByteSource::FromBytes(bytes);
                const DetectedEncoding detected = DetectEncoding(*source);
                hash.addData(QByteArray(encoding) + ' ' + detected.name.toLatin1());
                Add(hash, detected.bomSize);
                for (const qint64 blockBytes : {kTextBlockBytes, qint64{333}}) {
                    std::vector<TextBlock> blocks;
                    EXPECT_TRUE(IndexTextBlocks(*source, detected.bomSize, detected.name, blocks,
                                                kNoUnitLimit, blockBytes));
                    for (const TextBlock& b : blocks) {
                        Add(hash, b.byteStart);
                        Add(hash, b.byteLength);
                        Add(hash, b.units);
                        Add(hash, b.newlines);
                    }
                }
            }
        }
    }
    return QString::fromLatin1(hash.result().toHex().left(16));
}

QString Summary() {
    QString summary = QStringLiteral("version %1\n").arg(kTextIndexVersion);
    const QDir dir(QStringLiteral(LIRABO_TEXT_FIXTURES));
    for (const QString& name : dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        summary += name + u' ' + FixtureHash(QString::fromUtf8(file.readAll())) + u'\n';
    }
    return summary;
}

TEST(IndexVersion, MatchesWhatTheDetectorAndTheScanDecide) {
    QFile file(kSummaryFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << kSummaryFile.toStdString();
    const QString stored = QString::fromUtf8(file.readAll());
    const QString now = Summary();
    if (now == stored)
        return;
    const QString storedVersion = stored.section(u'\n', 0, 0);
    const QString nowVersion = now.section(u'\n', 0, 0);
    if (storedVersion == nowVersion) {
        ADD_FAILURE() << "What the encoding detector or the block scan decides for the fixtures "
                         "changed, so the indexes kept by earlier builds no longer hold. Raise "
                         "kTextIndexVersion in document/TextIndexCache.h, then write the summary "
                         "this test prints into "
                      << kSummaryFile.toStdString() << ".\n"
                      << now.toStdString();
    } else {
        ADD_FAILURE() << "kTextIndexVersion changed: write this summary into "
                      << kSummaryFile.toStdString() << ".\n"
                      << now.toStdString();
    }
}

} // namespace
} // namespace lirabo
