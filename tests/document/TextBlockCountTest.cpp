// The counting kernels against the decoders the blocks are shown with: a
// count given is exactly the decoded text's, and the fast way gives a count
// exactly where the byte-at-a-time way does, over text damaged at every place
// a 32- or 64-byte step can see it (its lanes' edges included).

#include "document/TextBlockCount.h"

#include "document/TextBlockIndex.h"

#include <QByteArray>
#include <QString>
#include <QStringEncoder>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <random>
#include <string>

using lirabo::UnitCount;

namespace {

using Kernel = std::optional<UnitCount> (*)(const unsigned char*, qint64, lirabo::LineFeeds*);

struct Way {
    const char* encoding;
    Kernel fast;
    Kernel bytewise;
};

const Way kUtf8{"UTF-8", lirabo::CountValidUtf8, lirabo::CountValidUtf8Bytewise};
const Way kGb18030{"GB18030", lirabo::CountPairedGb18030, lirabo::CountPairedGb18030Bytewise};

std::string Hex(const QByteArray& bytes) {
    return bytes.toHex(' ').toStdString();
}

// The fast and the bytewise way agree, and a count given is the decoded text's,
// with each line feed where the text has it.
void ExpectExact(const Way& way, const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    lirabo::LineFeeds fastFeeds;
    lirabo::LineFeeds bytewiseFeeds;
    const std::optional<UnitCount> fast = way.fast(p, bytes.size(), &fastFeeds);
    ASSERT_EQ(fast, way.bytewise(p, bytes.size(), &bytewiseFeeds))
        << way.encoding << ": " << Hex(bytes);
    ASSERT_EQ(fast, way.fast(p, bytes.size(), nullptr)) << way.encoding << ": " << Hex(bytes);
    if (!fast)
        return;
    const QString encoding = QString::fromLatin1(way.encoding);
    const QString text = lirabo::DecodeTextBlock(bytes, encoding, true);
    ASSERT_EQ(fast->units, text.size()) << way.encoding << ": " << Hex(bytes);
    ASSERT_EQ(fast->newlines, text.count(u'\n')) << way.encoding << ": " << Hex(bytes);
    ASSERT_TRUE(fastFeeds == bytewiseFeeds) << way.encoding << ": " << Hex(bytes);
    ASSERT_EQ(static_cast<qint64>(fastFeeds.size()), fast->newlines);
    for (const lirabo::LineFeed& feed : fastFeeds) {
        ASSERT_EQ(bytes[feed.at], '\n') << way.encoding << ": " << Hex(bytes);
        ASSERT_EQ(feed.unitsBefore,
                  lirabo::DecodeTextBlock(bytes.left(feed.at), encoding, false).size())
            << way.encoding << ": " << Hex(bytes) << " at " << feed.at;
    }
}

// Valid text of every kind of character, long enough for a few steps. GB18030
// of ASCII and pairs only: the emoji and the astral ideograph are four-byte
// sequences there, which these kernels leave to the caller.
QByteArray ValidText(const Way& way) {
    QString text = QStringLiteral("第一章 Ab\n中文，「引號」€é\U0001F600\n12 龘\U00020000x");
    if (way.fast == kUtf8.fast)
        return text.toUtf8().repeated(5);
    text.remove(QStringLiteral("\U0001F600")).remove(QStringLiteral("\U00020000"));
    return QByteArray(QStringEncoder("GB18030").encode(text)).repeated(5);
}

// The bytes that start, continue, end or break the sequences of each encoding.
constexpr unsigned char kUtf8Bytes[] = {0x00, 0x0A, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F,
                                        0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1,
                                        0xED, 0xEF, 0xF0, 0xF3, 0xF4, 0xF5, 0xF8, 0xFF};
constexpr unsigned char kGbBytes[] = {0x00, 0x0A, 0x30, 0x39, 0x3F, 0x40, 0x41, 0x7E, 0x7F,
                                      0x80, 0x81, 0x84, 0x90, 0xA1, 0xB0, 0xD7, 0xFE, 0xFF};

template <std::size_t N> void DamageEverywhere(const Way& way, const unsigned char (&values)[N]) {
    const QByteArray valid = ValidText(way);
    ASSERT_FALSE(valid.isEmpty());
    ExpectExact(way, valid);
    ASSERT_TRUE(
        way.fast(reinterpret_cast<const unsigned char*>(valid.constData()), valid.size(), nullptr));
    for (qsizetype cut = 0; cut <= valid.size(); ++cut)
        ExpectExact(way, valid.left(cut)); // a character cut off at the end
    for (qsizetype at = 0; at < valid.size(); ++at) {
        for (const unsigned char v : values) {
            QByteArray damaged = valid;
            damaged[at] = static_cast<char>(v);
            ExpectExact(way, damaged);
        }
    }
}

TEST(TextBlockCount, Utf8CountsAsDecodedWhereverTheTextIsDamaged) {
    DamageEverywhere(kUtf8, kUtf8Bytes);
}

TEST(TextBlockCount, Gb18030CountsAsDecodedWhereverTheTextIsDamaged) {
    DamageEverywhere(kGb18030, kGbBytes);
}

// Random runs of those bytes, and of whole characters with stray bytes among them.
TEST(TextBlockCount, RandomBytesCountAsDecoded) {
    std::mt19937 random(29);
    const auto pick = [&](const auto& values) {
        return static_cast<char>(values[random() % std::size(values)]);
    };
    for (const Way* way : {&kUtf8, &kGb18030}) {
        const QByteArray valid = ValidText(*way);
        for (int round = 0; round < 3000; ++round) {
            const auto size = static_cast<qsizetype>(random() % 300);
            QByteArray bytes;
            if (round % 2 == 0) {
                for (qsizetype i = 0; i < size; ++i)
                    bytes.append(way == &kUtf8 ? pick(kUtf8Bytes) : pick(kGbBytes));
            } else {
                bytes = valid.mid(
                    static_cast<qsizetype>(random() % static_cast<unsigned>(valid.size())), size);
                if (!bytes.isEmpty() && random() % 4 != 0)
                    bytes[static_cast<qsizetype>(random() % static_cast<unsigned>(bytes.size()))] =
                        way == &kUtf8 ? pick(kUtf8Bytes) : pick(kGbBytes);
            }
            ExpectExact(*way, bytes);
        }
    }
}

} // namespace
