/*
 * Checks lirabo::DecodeGb18030 against Qt's own GB18030 decoder, which serves as the reference for
 * every input. Each test builds a byte array, decodes it both ways through ExpectSameAsQt, and
 * reports only where the two first differ. The inputs are hand-picked edge cases, every lead and
 * trail byte pair, an encoded sweep over Unicode, and seeded random noise. Reference turns a
 * sequence cut off at the end into U+FFFD, matching what the decoder under test is expected to
 * produce.
 */
#include "document/GbkDecoder.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Qt's decoding of the whole input, a character cut off at the end shown as U+FFFD.
QString Reference(QByteArrayView bytes) {
    QStringDecoder decoder("GB18030");
    const QString text = decoder.decode(bytes);
    // Qt's stateful decoder keeps an incomplete trailing sequence rather than emitting it. Feeding
    // one more newline decodes any held-back bytes together with it, so the result differs from a
    // bare "\n" exactly when something was cut off.
    const bool heldBack = QString(decoder.decode(QByteArrayView("\n", 1))) != u"\n";
    return heldBack ? text + QChar::ReplacementCharacter : text;
}

// Where two decodings first differ, in a form a failure message can show.
std::string FirstDifference(const QString& got, const QString& want) {
    qsizetype i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i])
        ++i;
    // Shows the differing UTF-16 unit in hex, or "end" when that string ran out; got "ab" against
    // want "abc" gives "at unit 2: got end, want 63 (lengths 2 and 3)".
    auto unit = [](const QString& s, qsizetype at) {
        return at < s.size() ? QString::number(s[at].unicode(), 16).toStdString()
                             : std::string("end");
    };
    return "at unit " + std::to_string(i) + ": got " + unit(got, i) + ", want " + unit(want, i) +
           " (lengths " + std::to_string(got.size()) + " and " + std::to_string(want.size()) + ")";
}

void ExpectSameAsQt(QByteArrayView bytes) {
    const QString got = lirabo::DecodeGb18030(bytes);
    const QString want = Reference(bytes);
    // Comparing with == keeps the failure message to the first difference instead of printing both
    // whole strings.
    EXPECT_TRUE(got == want) << FirstDifference(got, want);
}

// Takes ints so that values above 0x7F can be written plainly; each one is narrowed to a single
// byte, so 0xB0 becomes that byte.
QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray b;
    for (int v : values)
        b += static_cast<char>(v);
    return b;
}

TEST(GbkDecoder, MatchesQtOnTrickyInputs) {
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const std::vector<Case> cases = {
        {"empty", {}},
        {"ASCII with line breaks", "Chapter 1\r\nplain\ttext\n\0end"},
        {"mixed ASCII and pairs",
         QStringEncoder("GB18030").encode(QStringLiteral("第1章 Hello，世界！\r\n　　ok"))},
        {"lead then ASCII", Bytes({0xB0, 'a', 0xB0, '\n', 0xB0, ' ', 'x'})},
        {"lead then 0x7F and 0xFF", Bytes({0x81, 0x7F, 0xB0, 0xFF, 0xB0, 0xA1})},
        {"0x80 and 0xFF alone", Bytes({'a', 0x80, 'b', 0xFF, 'c', 0x80})},
        {"unmapped pairs", Bytes({0xA2, 0xA0, 0xA6, 0xF0, 0xD7, 0xFA, 0xFE, 0xFE, 0xA1, 0xA1})},
        {"user-defined area", Bytes({0xAA, 0xA1, 0xF8, 0xFE, 0xA1, 0x40, 0xA7, 0xA1})},
        {"truncated pair at the end", Bytes({'a', 0xB0, 0xA1, 0xB0})},
        {"truncated four-byte at the end", Bytes({'a', 0x81, 0x30, 0x81})},
        {"truncated after two of four", Bytes({'a', 0x81, 0x30})},
        {"four-byte BMP", Bytes({0x81, 0x30, 0x81, 0x30, 0x81, 0x35, 0xF4, 0x37, 0xB0, 0xA1})},
        {"four-byte supplementary", Bytes({0x90, 0x30, 0x81, 0x30, 0xE3, 0x32, 0x9A, 0x35, 'z'})},
        {"four-byte above U+10FFFF", Bytes({0xE3, 0x32, 0x9A, 0x36, 0xFE, 0x39, 0xFE, 0x39, 'z'})},
        {"four-byte unassigned range",
         Bytes({0x84, 0x31, 0xA5, 0x30, 0x8F, 0x39, 0xFE, 0x39, 'z'})},
        {"malformed four-byte",
         Bytes({0x81, 0x30, 0x81, 0x29, 0x81, 0x30, 0xFF, 0x30, 0x81, 0x30, 0x20})},
        {"byte order mark first", Bytes({0x84, 0x31, 0x95, 0x33, 0xB0, 0xA1})},
        {"byte order mark inside", Bytes({0xB0, 0xA1, 0x84, 0x31, 0x95, 0x33, 0xB0, 0xA1})},
        {"digits after a lead", Bytes({0xB0, 0x31, 0x32, 0x33, 0x34, 0x35, '\n'})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSameAsQt(c.bytes);
    }
}

// Every lead byte against every second byte, one row per lead, and all rows at once.
TEST(GbkDecoder, MatchesQtOnEveryPair) {
    QByteArray all;
    // Each row is 256 pairs (512 bytes) for one lead byte, with every trail from 0x00 to 0xFF,
    // valid or not.
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        QByteArray row;
        for (int trail = 0x00; trail <= 0xFF; ++trail) {
            row += static_cast<char>(lead);
            row += static_cast<char>(trail);
        }
        SCOPED_TRACE(lead);
        ExpectSameAsQt(row);
        all += row;
    }
    // Decoded as one 64 KiB run, how each malformed pair resynchronises decides where the next
    // row's bytes fall, so this also checks what row-by-row decoding cannot.
    ExpectSameAsQt(all);
}

TEST(GbkDecoder, RoundTripsEveryCharacter) {
    QString text;
    // Every BMP code point, then every 97th above it to keep the text small; surrogates are
    // skipped because they are not characters, and a newline goes in whenever c is a multiple of
    // 64.
    for (char32_t c = 1; c <= 0x10FFFF; c += c < 0x10000 ? 1 : 97) {
        if (c < 0xD800 || c > 0xDFFF)
            text += QString::fromUcs4(&c, 1);
        if (c % 64 == 0)
            text += u'\n';
    }
    const QByteArray bytes = QStringEncoder("GB18030").encode(text);
    ExpectSameAsQt(bytes);
}

// Random bytes weighted towards GBK lead and trail bytes, so that malformed and
// four-byte sequences meet at every alignment.
TEST(GbkDecoder, MatchesQtOnNoise) {
    // A fixed-seed xorshift generator makes every run produce the same bytes, so a failing round
    // can be reproduced.
    std::uint64_t state = 0x2545F4914F6CDD1DULL;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    // Inclusive byte ranges; one of the five is picked per byte, each with the same chance.
    static const int kinds[][2] = {
        {0x81, 0xFE}, {0x40, 0xFE}, {0x30, 0x39}, {0x00, 0x7F}, {0x80, 0xFF}};
    for (int round = 0; round < 200; ++round) {
        QByteArray bytes;
        for (int i = 0; i < 64; ++i) {
            const auto* kind = kinds[next() % 5];
            // lo plus next() modulo the range's size, so the {0x30, 0x39} range gives 0x30 + n %
            // 10, always a digit.
            bytes += static_cast<char>(
                kind[0] +
                static_cast<int>(next() % static_cast<std::uint64_t>(kind[1] - kind[0] + 1)));
        }
        SCOPED_TRACE(round);
        ExpectSameAsQt(bytes);
    }
}

} // namespace
