// The table of encodings against Qt's own decoders: what a row claims is what
// the decoder it names does, since the block index and the RTF reader cut text
// by those claims.

#include "base/Encodings.h"

#include "document/RtfDocumentBuilder.h"
#include "document/TextBlockIndex.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using lirabo::Encoding;

namespace {

QByteArray QtName(const Encoding& e) {
    return {e.qtName.data(), static_cast<qsizetype>(e.qtName.size())};
}

std::string Name(const Encoding& e) {
    return std::string(e.name);
}

// Random bytes from the values that start, continue and end the sequences of
// every encoding in the table (GB18030's four-byte ones included), so that
// every kind of sequence comes up often.
QByteArray RandomBytes(std::mt19937& random, int size) {
    static constexpr unsigned char kValues[] = {0x0A, 0x20, 0x2F, 0x30, 0x35, 0x39, 0x40, 0x41,
                                                0x7E, 0x7F, 0x80, 0x81, 0x8E, 0x8F, 0xA1, 0xA4,
                                                0xB0, 0xC3, 0xD7, 0xE0, 0xE4, 0xF0, 0xFE, 0xFF};
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes.append(static_cast<char>(kValues[random() % std::size(kValues)]));
    return bytes;
}

QString Decode(const Encoding& e, QByteArrayView bytes) {
    QStringDecoder decoder(QtName(e).constData(), QStringDecoder::Flag::Stateless);
    return decoder.decode(bytes);
}

TEST(Encodings, CuttingAfterAStandAloneByteChangesNoText) {
    std::mt19937 random(21);
    for (const Encoding& e : lirabo::Encodings()) {
        if (e.standAloneBelow == 0 || !QStringDecoder(QtName(e).constData()).isValid())
            continue; // never cut, or not built into this Qt (the reader falls back on another)
        for (int round = 0; round < 40; ++round) {
            const QByteArray bytes = RandomBytes(random, 200);
            QString pieces;
            qsizetype from = 0;
            for (qsizetype i = 0; i < bytes.size(); ++i) {
                if (static_cast<unsigned char>(bytes[i]) < e.standAloneBelow && random() % 3 == 0) {
                    pieces += Decode(e, QByteArrayView(bytes).sliced(from, i + 1 - from));
                    from = i + 1;
                }
            }
            pieces += Decode(e, QByteArrayView(bytes).sliced(from));
            ASSERT_EQ(pieces.toStdString(), Decode(e, bytes).toStdString())
                << Name(e) << ": " << bytes.toHex().toStdString();
        }
    }
}

TEST(Encodings, SearchableBytesMatchOnlyWholeCharacters) {
    // Text made of what the encoding's own sequences decode to; every character
    // and every two of them as a needle: where the needle's bytes occur, it does.
    std::mt19937 random(19);
    for (const Encoding& e : lirabo::Encodings()) {
        if (!e.searchableBytes)
            continue;
        ASSERT_TRUE(QStringDecoder(QtName(e).constData()).isValid()) << Name(e);
        QString text = Decode(e, RandomBytes(random, 400));
        text.remove(QChar::ReplacementCharacter);
        const QByteArray bytes = QStringEncoder(QtName(e).constData()).encode(text);
        ASSERT_EQ(Decode(e, bytes), text) << Name(e);
        for (qsizetype n = 0; n < text.size(); ++n) {
            for (const qsizetype length : {1, 2}) {
                const QString needle = text.mid(n, length);
                const QByteArray found = QStringEncoder(QtName(e).constData()).encode(needle);
                for (qsizetype at = bytes.indexOf(found); at >= 0;
                     at = bytes.indexOf(found, at + 1)) {
                    const QString head = Decode(e, QByteArrayView(bytes).first(at));
                    ASSERT_TRUE(text.sliced(head.size()).startsWith(needle))
                        << Name(e) << ": the bytes of " << needle.toStdString() << " at " << at
                        << " are not that text";
                }
            }
        }
    }
}

TEST(Encodings, LookupsByNameCodePageAndCharset) {
    ASSERT_NE(lirabo::FindEncoding("shift_jis"), nullptr);
    EXPECT_EQ(lirabo::FindEncoding("SHIFT_JIS")->windowsCodePage, 932);
    EXPECT_EQ(lirabo::FindEncoding("KOI8-R"), nullptr);
    EXPECT_EQ(lirabo::FindEncoding(""), nullptr);
    // The first row of a code page is the one it reads as.
    EXPECT_EQ(lirabo::EncodingOfCodePage(949)->name, "windows-949");
    EXPECT_EQ(lirabo::EncodingOfCodePage(936)->qtName, "GB18030");
    EXPECT_EQ(lirabo::EncodingOfCodePage(0), nullptr);
    EXPECT_EQ(lirabo::CodePageOfCharsetNumber(134), 936);
    EXPECT_EQ(lirabo::CodePageOfCharsetNumber(0), 1252);
    EXPECT_EQ(lirabo::CodePageOfCharsetNumber(1), 0); // "the document's code page"
    EXPECT_EQ(lirabo::CodePageOfCharsetNumber(-1), 0);
}

TEST(Encodings, EveryNameIsOnceAndStatefulRowsNeverStandAlone) {
    const auto rows = lirabo::Encodings();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Encoding& e = rows[i];
        EXPECT_EQ(lirabo::FindEncoding(e.name), &e) << Name(e) << " is named twice";
        if (e.stateful) {
            EXPECT_EQ(e.standAloneBelow, 0) << Name(e);
            EXPECT_EQ(e.mostBytesPerUnit, 0) << Name(e); // an escape run decodes to nothing
            EXPECT_FALSE(e.searchableBytes) << Name(e);
        }
        if (e.doubleByte && !e.stateful) {
            EXPECT_EQ(e.standAloneBelow, lirabo::kCjkStandAloneBelow) << Name(e);
        }
        // The RTF builder decodes a code page with its first row's decoder.
        if (e.windowsCodePage > 0 && QStringDecoder(QtName(e).constData()).isValid() &&
            lirabo::EncodingOfCodePage(e.windowsCodePage) == &e) {
            EXPECT_EQ(lirabo::RtfCodePageEncoding(e.windowsCodePage).toLatin1(), QtName(e));
        }
    }
}

} // namespace

namespace {

// The UTF-16 units the blocks of `bytes` count, as a document of them would.
qint64 CountedUnits(const Encoding& e, const QByteArray& bytes) {
    std::vector<lirabo::TextBlock> blocks;
    EXPECT_TRUE(lirabo::IndexTextBlocks(*lirabo::ByteSource::FromBytes(bytes), 0,
                                        QString::fromStdString(Name(e)), blocks));
    qint64 units = 0;
    for (const lirabo::TextBlock& b : blocks)
        units += b.units;
    return units;
}

QByteArray Repeated(QByteArrayView unit, qsizetype size) {
    QByteArray bytes;
    while (bytes.size() < size)
        bytes.append(unit);
    bytes.truncate(size);
    return bytes;
}

} // namespace

// Whatever the bytes, n of them never count as fewer units than the row's
// bound says, so refusing a file from its size alone never refuses one that
// fits: valid text of each encoding's longest sequences, and invalid bytes of
// every kind (lone leads, cut and overlong sequences, what no table maps).
TEST(Encodings, NoBytesDecodeToFewerUnitsThanTheBound) {
    using namespace std::string_view_literals;
    std::mt19937 random(23);
    constexpr qsizetype kSize = 4099; // not a multiple of any sequence's length
    std::vector<QByteArray> patterns;
    // Each repeated: nothing, every bit, lone and cut leads, UTF-8's longest
    // valid, overlong, surrogate and out-of-range forms, GB18030's four-byte
    // sequences, EUC-TW's and EUC-JP's longest, pairs, UTF-16 and UTF-32 units.
    for (const std::string_view unit : {"\x00"sv,
                                        "\xFF"sv,
                                        "\x80"sv,
                                        "\xF0\x9F\x98\x80"sv,
                                        "\xE4\xB8\xAD"sv,
                                        "\xF0\x9F\x98"sv,
                                        "\xE4\xB8"sv,
                                        "\xC0\x80"sv,
                                        "\xE0\x80\x80"sv,
                                        "\xF0\x80\x80\x80"sv,
                                        "\xF4\x90\x80\x80"sv,
                                        "\xED\xA0\x80"sv,
                                        "\xF8\x88\x80\x80\x80"sv,
                                        "\x81\x30\x81\x30"sv,
                                        "\x90\x30\x81\x30"sv,
                                        "\xFE\x39\xFE\x39"sv,
                                        "\x84\x31\xA4\x39"sv,
                                        "\x81\x30"sv,
                                        "\x8E\xA2\xA1\xA1"sv,
                                        "\x8E\xA1\xA1\xA1"sv,
                                        "\x8F\xA1\xA1"sv,
                                        "\x8F\xFE\xFE"sv,
                                        "\x8E\xA1"sv,
                                        "\xA4\xA4"sv,
                                        "\x81\x40"sv,
                                        "\xFE\xFE"sv,
                                        "\xD8\x00\xDC\x00"sv,
                                        "\x00\xD8\x00\xDC"sv,
                                        "\x00\xD8"sv,
                                        "\x00\x00\x11\x00"sv,
                                        "\x00\x11\x00\x00"sv,
                                        "\xFF\xFF\xFF\xFF"sv}) {
        patterns.push_back(
            Repeated(QByteArrayView(unit.data(), static_cast<qsizetype>(unit.size())), kSize));
    }
    for (int round = 0; round < 8; ++round) {
        patterns.push_back(RandomBytes(random, static_cast<int>(kSize)));
        QByteArray any(kSize, Qt::Uninitialized);
        for (char& c : any)
            c = static_cast<char>(random() % 256);
        patterns.push_back(any);
    }
    for (const Encoding& e : lirabo::Encodings()) {
        if (e.mostBytesPerUnit == 0)
            continue;
        if (e.qtName != "GB18030" && !QStringDecoder(QtName(e).constData()).isValid())
            continue; // read as UTF-8 by this Qt, whose bound holds then
        // The encoding's own longest characters, valid and mapped.
        QString wide;
        for (char32_t c : {U'\U00020000', U'\U0002A6D6', U'\u4E2D', U'\u9F98', U'\u3042'})
            wide += QString::fromUcs4(&c, 1);
        const QByteArray encoded = QStringEncoder(QtName(e).constData()).encode(wide);
        std::vector<QByteArray> all = patterns;
        all.push_back(Repeated(encoded, kSize));
        double fewest = 1;
        for (const QByteArray& bytes : all) {
            const qint64 units = CountedUnits(e, bytes);
            fewest = std::min(fewest, static_cast<double>(units) / static_cast<double>(kSize));
            ASSERT_GE(units, lirabo::LeastUnits(QString::fromStdString(Name(e)), kSize))
                << Name(e) << ": " << bytes.first(16).toHex().toStdString();
        }
        // And some bytes come that close: the bound is the least the decoder gives.
        EXPECT_LT(fewest * e.mostBytesPerUnit, 1.01) << Name(e);
    }
}
