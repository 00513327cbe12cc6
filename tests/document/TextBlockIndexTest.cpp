#include "document/TextBlockIndex.h"

#include "document/EncodingDetector.h"
#include "document/GbkDecoder.h"
#include "document/PlainTextDecoder.h"
#include "document/StringDecoding.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestDocuments.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

using lirabo::ByteSource;
using lirabo::TextBlock;
using lirabo::test::TempFolder;

namespace {

// Blocks from one byte (a cut at almost every point) to the reader's own size.
constexpr qint64 kBlockSizes[] = {1, 2, 3, 5, 16, 333, 4096, lirabo::kTextBlockBytes};

QString Fixture(const char* name) {
    QFile file(QStringLiteral(LIRABO_TEXT_FIXTURES "/") + QString::fromLatin1(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(file.readAll());
}

QString FixtureText() {
    QString all;
    const QDir dir(QStringLiteral(LIRABO_TEXT_FIXTURES));
    for (const QString& name : dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        all += QString::fromUtf8(file.readAll());
    }
    EXPECT_FALSE(all.isEmpty());
    return all;
}

// Every script Lirabo meets, supplementary characters, CRLF and a U+FEFF inside.
QString MixedText() {
    return FixtureText() +
           QStringLiteral("\U00020BB7\U0001F600 \u20AC\u2022 end\r\nCRLF line\r\n\uFEFFafter a "
                          "mark\n") +
           lirabo::test::ChineseLikeText(3000, 7);
}

QByteArray Encoded(const QString& text, const char* encoding) {
    QStringEncoder encoder(encoding);
    EXPECT_TRUE(encoder.isValid()) << encoding;
    return encoder.encode(text);
}

// The text with every lone surrogate as U+FFFD (UCS-4 holds none).
QString WithoutLoneSurrogates(const QString& text) {
    const QList<uint> points = text.toUcs4();
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), points.size());
}

QString DecodedWhole(QByteArrayView body, const QString& encoding) {
    if (encoding == QLatin1StringView("GB18030"))
        return lirabo::DecodeGb18030(body);
    QStringDecoder decoder(encoding.toLatin1().constData());
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    QString text = decoder.decode(body);
    if (encoding.startsWith(QLatin1StringView("UTF-16")))
        return body.size() % 2 == 0 ? text : text + QChar::ReplacementCharacter;
    if (encoding.startsWith(QLatin1StringView("UTF-32")))
        return body.size() % 4 == 0 ? text : text + QChar::ReplacementCharacter;
    return text + lirabo::FinishDecoding(decoder);
}

// What DecodePlainText gives for a body in `encoding`, told without detecting it.
QString WholeText(QByteArrayView body, const QString& encoding) {
    return WithoutLoneSurrogates(DecodedWhole(body, encoding));
}

// Whether the blocks of `bytes` from `begin` follow each other without gaps
// to the end, every one but the last reaching the first point of the grid of
// `blockBytes` from the first block's start after its own start, each counted
// as its text, and joined give `expected`.
void ExpectBlocksGive(QByteArrayView bytes, qint64 begin, const QString& encoding,
                      qint64 blockBytes, const QString& expected, const std::string& what) {
    const auto source = ByteSource::FromBytes(bytes.toByteArray());
    std::vector<TextBlock> blocks;
    ASSERT_TRUE(
        lirabo::IndexTextBlocks(*source, begin, encoding, blocks, lirabo::kNoUnitLimit, blockBytes))
        << what;
    QString joined;
    qint64 at = blocks.empty() ? bytes.size() : blocks.front().byteStart;
    EXPECT_GE(at, begin) << what;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const TextBlock& b = blocks[i];
        const bool last = i + 1 == blocks.size();
        ASSERT_EQ(b.byteStart, at) << what << ", block " << i;
        ASSERT_GT(b.byteLength, 0) << what << ", block " << i;
        if (!last) {
            const qint64 origin = blocks.front().byteStart;
            const qint64 grid = origin + ((b.byteStart - origin) / blockBytes + 1) * blockBytes;
            ASSERT_GE(b.byteStart + b.byteLength, grid) << what << ", block " << i;
        }
        const QString text =
            lirabo::DecodeTextBlock(bytes.sliced(b.byteStart, b.byteLength), encoding, last);
        ASSERT_EQ(b.units, text.size()) << what << ", block " << i;
        ASSERT_EQ(b.newlines, text.count(u'\n')) << what << ", block " << i;
        joined += text;
        at += b.byteLength;
    }
    EXPECT_EQ(at, bytes.size()) << what;
    // The parallel pass, shared out in runs of a few blocks, gives the same index.
    std::vector<TextBlock> parallel;
    ASSERT_TRUE(lirabo::IndexTextBlocksInParallel(*source, begin, encoding, parallel, nullptr,
                                                  blockBytes, 3 * blockBytes + 1))
        << what;
    EXPECT_TRUE(parallel == blocks) << what << ": the parallel pass differs";
    if (joined != expected) {
        qsizetype d = 0;
        while (d < joined.size() && d < expected.size() && joined[d] == expected[d])
            ++d;
        ADD_FAILURE() << what << ": the blocks' text differs from unit " << d << " of "
                      << expected.size() << " (the blocks give " << joined.size() << ")";
    }
}

// A document as the reader gets it: DecodePlainText's text, and the blocks at
// every size, are the whole body decoded at once in the encoding it detects.
void ExpectLikeDecodePlainText(const QByteArray& bytes, const char* encoding,
                               const std::string& what) {
    lirabo::TextDocument doc;
    lirabo::DecodePlainText(bytes, doc);
    const lirabo::DetectedEncoding enc = lirabo::DetectEncoding(bytes);
    EXPECT_EQ(enc.name.toStdString(), encoding) << what;
    const QString whole = WholeText(QByteArrayView(bytes).sliced(enc.bomSize), enc.name);
    EXPECT_EQ(whole, doc.Text()) << what;
    for (const qint64 blockBytes : kBlockSizes)
        ExpectBlocksGive(bytes, enc.bomSize, enc.name, blockBytes, whole,
                         what + " in blocks of " + std::to_string(blockBytes));
}

TEST(TextBlockIndex, BlocksGiveTheTextOfTheWholeDocument) {
    const QString chinese = lirabo::test::ChineseLikeText(6000, 3);
    const QString gbMixed = chinese + QStringLiteral("\U00020BB7 \u20AC\u2022\r\n") + chinese;
    struct Case {
        const char* encoding;
        QString text;
        QByteArray mark;
    };
    const std::vector<Case> cases = {
        {"UTF-8", MixedText(), {}},
        {"UTF-8", MixedText(), "\xEF\xBB\xBF"},
        {"UTF-8", QStringLiteral("\uFEFF\u4E00 two marks"), "\xEF\xBB\xBF"},
        {"UTF-16LE", MixedText(), "\xFF\xFE"},
        {"UTF-16BE", MixedText(), "\xFE\xFF"},
        {"UTF-16LE", chinese, {}},
        {"UTF-16BE", QStringLiteral("\uFEFF\U0001F600 two marks"), "\xFE\xFF"},
        {"UTF-32LE", MixedText(), QByteArray("\xFF\xFE\0\0", 4)},
        {"UTF-32BE", MixedText(), QByteArray("\0\0\xFE\xFF", 4)},
        {"GB18030", gbMixed, {}},
        {"GB18030", Fixture("mixed.txt").replace(u'\n', QStringLiteral("\r\n")), {}},
        {"Big5", Fixture("traditional.txt").repeated(20), {}},
        {"SHIFT_JIS", Fixture("japanese.txt").repeated(20), {}},
        {"EUC-JP", Fixture("japanese.txt").repeated(20), {}},
        {"CP949", Fixture("korean.txt").repeated(20), {}}, // EUC-KR as Qt names its superset
        {"WINDOWS-1251", Fixture("russian.txt").repeated(20), {}},
        {"KOI8-R", Fixture("russian.txt").repeated(20), {}},
        {"ISO-8859-1", Fixture("western.txt").repeated(20), {}},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = c.mark + Encoded(c.text, c.encoding);
        const std::string what = std::string(c.encoding) + (c.mark.isEmpty() ? "" : " with a mark");
        ExpectLikeDecodePlainText(bytes, c.encoding, what);
        ExpectLikeDecodePlainText(bytes.chopped(1), c.encoding, what + ", last byte cut off");
    }
}

// Bytes in every encoding Lirabo may decode with, written text spoiled at random:
// bytes changed, inserted and dropped, stray lead bytes, a sequence cut off at the
// end. The blocks still give exactly what decoding the whole gives.
TEST(TextBlockIndex, BlocksOfDamagedBytesGiveTheWholeText) {
    const QString text = MixedText().left(2500);
    constexpr const char* kEncodings[] = {
        "UTF-8",   "UTF-16LE",     "UTF-16BE",     "UTF-32LE",         "UTF-32BE",
        "GB18030", "Big5",         "Shift_JIS",    "EUC-JP",           "EUC-KR",
        "CP949",   "windows-1252", "windows-1251", "ISO-8859-2",       "ISO-8859-1",
        "KOI8-R",  "IBM852",       "ISO-2022-JP",  "no-such-encoding",
    };
    std::mt19937 rng(20240611);
    for (const char* encoding : kEncodings) {
        const bool known = QStringEncoder(encoding).isValid();
        const QByteArray clean = Encoded(text, known ? encoding : "UTF-8");
        for (int round = 0; round < 4; ++round) {
            QByteArray bytes = clean;
            for (int k = 0; k < 40; ++k) {
                const auto at = static_cast<qsizetype>(rng() % static_cast<unsigned>(bytes.size()));
                const char b = static_cast<char>(rng() % 4 == 0 ? 0x80 + rng() % 0x80 : rng());
                switch (rng() % 3) {
                case 0:
                    bytes[at] = b;
                    break;
                case 1:
                    bytes.insert(at, b);
                    break;
                default:
                    bytes.remove(at, 1);
                }
            }
            if (round % 2 == 1)
                bytes.chop(static_cast<qsizetype>(1 + rng() % 3));
            const QString name = QString::fromLatin1(encoding);
            for (const qint64 blockBytes : kBlockSizes)
                ExpectBlocksGive(bytes, 0, name, blockBytes, WholeText(bytes, name),
                                 std::string(encoding) + ", round " + std::to_string(round) +
                                     ", blocks of " + std::to_string(blockBytes));
        }
    }
}

// Text with no line break, or none of the bytes below 0x30 the double-byte
// encodings are cut after, for longer than the search for one goes: the blocks
// still come near their size (GB18030 cuts after a character, but not after a
// stray byte: from there its decoder finds the next character only after a byte
// below 0x30), and no block splits a surrogate pair.
TEST(TextBlockIndex, LongTextWithoutLineBreaks) {
    QString line = lirabo::test::ChineseLikeText(1'300'000, 5).remove(u'\n');
    for (qsizetype at = 1000; at < line.size(); at += 50'000)
        line.insert(at, QStringLiteral("\U00020BB7"));
    struct Case {
        const char* encoding;
        QByteArray bytes;
        qint64 longestBlock;
        std::size_t leastBlocks;
    };
    QByteArray gbStray = Encoded(line, "GB18030");
    gbStray.insert(70'000, '\x80');
    gbStray.insert(1'500'000, "\xFF\x81");
    const qint64 k = lirabo::kTextBlockBytes;
    const std::vector<Case> cases = {
        {"UTF-8", Encoded(line, "UTF-8"), k + 3, 50},
        {"UTF-16LE", Encoded(line, "UTF-16LE"), k + 2, 30},
        {"GB18030", Encoded(line, "GB18030"), k + 4, 30},
        {"GB18030", gbStray, gbStray.size(), 2}, // one block up to the stray byte, one after
        {"Big5", Encoded(line.left(100'000), "Big5"), 1 << 30, 1},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.encoding);
        ExpectBlocksGive(c.bytes, 0, name, lirabo::kTextBlockBytes, WholeText(c.bytes, name),
                         c.encoding);
        const auto source = ByteSource::FromBytes(c.bytes);
        std::vector<TextBlock> blocks;
        ASSERT_TRUE(lirabo::IndexTextBlocks(*source, 0, name, blocks));
        for (const TextBlock& b : blocks) {
            EXPECT_LE(b.byteLength, c.longestBlock) << c.encoding;
            EXPECT_EQ(b.newlines, 0) << c.encoding;
            const QString text = lirabo::DecodeTextBlock(
                QByteArrayView(c.bytes).sliced(b.byteStart, b.byteLength), name, false);
            EXPECT_FALSE(text.front().isLowSurrogate()) << c.encoding << " at " << b.byteStart;
        }
        EXPECT_GE(blocks.size(), c.leastBlocks) << c.encoding;
    }
}

// Files of a few megabytes read through the file, shared out in runs whose
// sizes fall inside characters, CRLF pairs and blocks: the parallel pass gives
// the serial pass's index, whatever the run and block sizes.
TEST(TextBlockIndex, ParallelPassGivesTheSerialIndex) {
    QString text = lirabo::test::ChineseLikeText(900'000, 11);
    text.replace(u'\n', QStringLiteral("\r\n"));
    for (qsizetype at = 777; at < text.size(); at += 40'001)
        text.insert(at, QStringLiteral("\U0001F600"));
    TempFolder dir;
    constexpr const char* kEncodings[] = {"UTF-8",    "GB18030", "UTF-16LE",
                                          "UTF-32BE", "Big5",    "ISO-2022-JP"};
    constexpr qint64 kSizes[][2] = {// block bytes, job bytes
                                    {lirabo::kTextBlockBytes, lirabo::kPassJobBytes},
                                    {lirabo::kTextBlockBytes, 100'003},
                                    {4099, 65'537},
                                    {7, 1}};
    for (const char* encoding : kEncodings) {
        const QByteArray bytes = Encoded(text, encoding);
        const std::string path = dir.File("doc.txt");
        TempFolder::Write(path, bytes.toStdString());
        const auto source = ByteSource::OpenFile(path);
        const QString name = QString::fromLatin1(encoding);
        for (const auto& [blockBytes, jobBytes] : kSizes) {
            std::vector<TextBlock> serial;
            std::vector<TextBlock> parallel;
            ASSERT_TRUE(lirabo::IndexTextBlocks(*source, 0, name, serial, lirabo::kNoUnitLimit,
                                                blockBytes));
            ASSERT_TRUE(lirabo::IndexTextBlocksInParallel(*source, 0, name, parallel, nullptr,
                                                          blockBytes, jobBytes));
            EXPECT_TRUE(parallel == serial)
                << encoding << ", blocks of " << blockBytes << ", jobs of " << jobBytes;
        }
    }
}

// The runs the parallel pass tells as it goes: each longer than the last, the
// blocks they cover already the serial index's when told (read in the call, on
// whichever thread counted them), the last run the whole index; a failed pass
// tells only runs before the failure (ParallelPassStopsAtACancelOrAFailedRead).
TEST(TextBlockIndex, ParallelPassTellsTheCountedRunsInOrder) {
    const QByteArray bytes = Encoded(lirabo::test::ChineseLikeText(400'000, 5), "UTF-8");
    const auto source = ByteSource::FromBytes(bytes);
    constexpr qint64 kBlockBytes = 1000;
    constexpr qint64 kJobBytes = 20'000;
    std::vector<TextBlock> serial;
    ASSERT_TRUE(lirabo::IndexTextBlocks(*source, 0, QStringLiteral("UTF-8"), serial,
                                        lirabo::kNoUnitLimit, kBlockBytes));
    std::vector<TextBlock> blocks;
    std::vector<std::size_t> told;
    bool sameAsSerial = true;
    ASSERT_TRUE(lirabo::IndexTextBlocksInParallel(
        *source, 0, QStringLiteral("UTF-8"), blocks, nullptr, kBlockBytes, kJobBytes,
        [&](std::size_t counted) {
            told.push_back(counted);
            sameAsSerial =
                sameAsSerial && counted <= serial.size() &&
                std::equal(blocks.begin(), blocks.begin() + static_cast<std::ptrdiff_t>(counted),
                           serial.begin());
        }));
    EXPECT_TRUE(sameAsSerial);
    // Usually many runs; one when the first job happens to end last.
    ASSERT_GE(told.size(), 1u);
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()) &&
                std::adjacent_find(told.begin(), told.end()) == told.end());
    EXPECT_EQ(told.back(), serial.size());
}

// Bytes in memory that set the cancel flag, or stop giving bytes, once a
// counting read reaches a point (the long reads: the first block's start is
// looked for with a short one). The parallel pass then fails, and what it
// keeps is the serial index up to some block, never a block left uncounted.
class FailingSource final : public ByteSource {
public:
    static constexpr qint64 kShortRead = 8192;

    FailingSource(QByteArray bytes, qint64 from, std::atomic<bool>* cancel)
        : ByteSource(Stamp{bytes.size()}), bytes_(std::move(bytes)), from_(from), cancel_(cancel) {}

    bool Read(qint64 offset, qint64 length, char* out) const override {
        if (offset < 0 || length < 0 || offset + length > bytes_.size())
            return false;
        if (length > kShortRead && offset + length > from_) {
            if (cancel_ == nullptr)
                return false;
            cancel_->store(true);
        }
        std::memcpy(out, bytes_.constData() + offset, static_cast<std::size_t>(length));
        return true;
    }
    bool Changed() const override { return false; }

private:
    QByteArray bytes_;
    qint64 from_;
    std::atomic<bool>* cancel_;
};

TEST(TextBlockIndex, ParallelPassStopsAtACancelOrAFailedRead) {
    const QByteArray bytes = Encoded(lirabo::test::ChineseLikeText(400'000, 2), "UTF-8");
    constexpr qint64 kBlockBytes = 1000;
    constexpr qint64 kJobBytes = 50'000;
    std::vector<TextBlock> serial;
    ASSERT_TRUE(lirabo::IndexTextBlocks(*ByteSource::FromBytes(bytes), 0, QStringLiteral("UTF-8"),
                                        serial, lirabo::kNoUnitLimit, kBlockBytes));
    for (const bool cancelling : {true, false}) {
        for (const qint64 from : {qint64{0}, bytes.size() / 3, bytes.size() - 1}) {
            const std::string what =
                std::string(cancelling ? "cancelled" : "failed") + " from " + std::to_string(from);
            std::atomic<bool> cancel{false};
            const FailingSource source(bytes, from, cancelling ? &cancel : nullptr);
            std::vector<TextBlock> blocks;
            std::size_t told = 0;
            EXPECT_FALSE(lirabo::IndexTextBlocksInParallel(
                source, 0, QStringLiteral("UTF-8"), blocks, &cancel, kBlockBytes, kJobBytes,
                [&told](std::size_t counted) { told = counted; }))
                << what;
            EXPECT_LE(told, blocks.size()) << what;
            ASSERT_LT(blocks.size(), serial.size()) << what;
            EXPECT_TRUE(std::equal(blocks.begin(), blocks.end(), serial.begin())) << what;
            if (!cancelling && from > kJobBytes) { // every run before the failing one counted
                ASSERT_FALSE(blocks.empty()) << what;
                EXPECT_GT(blocks.back().byteStart + blocks.back().byteLength, from - 2 * kJobBytes)
                    << what;
            }
        }
    }
}

} // namespace
