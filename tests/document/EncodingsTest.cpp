// The table of encodings against Qt's own decoders: what a row claims is what
// the decoder it names does, since the block index and the RTF reader cut text
// by those claims.

#include "base/Encodings.h"

#include "document/RtfDocumentBuilder.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <string>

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
