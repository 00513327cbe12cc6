#include "document/PlainTextDecoder.h"

#include "base/Exceptions.h"
#include "document/DocumentLoader.h"
#include "document/EncodingDetector.h"
#include "document/TextBlockIndex.h"
#include "tests/support/TempFolder.h"

#include <QStringEncoder>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using lirabo::TextDocument;

namespace {

// Ordinary prose, long enough for a detector to have something to go on.
const QString kChinese = QStringLiteral(
    "第一章 山雨欲来\n"
    "天色渐渐暗了下来，远处的山峦被一层薄雾笼罩着。少年背着书箱，沿着崎岖的山路慢慢向前走去。"
    "他已经走了整整三天，脚上的草鞋早已磨破，可是他的眼睛里却闪着光。\n"
    "“前面就是青云镇了。”老人指着山下的灯火说道，“你要找的人，就住在镇子东头的那座小院里。”\n"
    "少年点了点头，心中却不由得想起了母亲临别时的话语。那一夜，他在客栈里辗转反侧，久久不能入睡。"
    "\n");
const QString kTraditional = QStringLiteral(
    "第一章 山雨欲來\n"
    "天色漸漸暗了下來，遠處的山巒被一層薄霧籠罩著。少年背著書箱，沿著崎嶇的山路慢慢向前走去。"
    "他已經走了整整三天，腳上的草鞋早已磨破，可是他的眼睛裡卻閃著光。\n"
    "「前面就是青雲鎮了。」老人指著山下的燈火說道，「你要找的人，就住在鎮子東頭的那座小院裡。」\n");
const QString kJapanese = QStringLiteral(
    "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所で"
    "ニャーニャー泣いていた事だけは記憶している。吾輩はここで始めて人間というものを見た。\n");

QByteArray Encode(const QString& text, const char* encoding) {
    QStringEncoder encoder(encoding);
    EXPECT_TRUE(encoder.isValid()) << encoding;
    return encoder.encode(text);
}

TextDocument Decode(const QByteArray& bytes) {
    TextDocument doc;
    lirabo::DecodePlainText(bytes, doc);
    return doc;
}

TEST(PlainTextDecoder, ShowsEveryCommonEncoding) {
    struct Case {
        const char* name;
        QByteArray bytes;
        QString text;
        const char* encoding;
    };
    const QString repeated = kChinese.repeated(3);
    // Longer than three samples, so the middle and end samples start inside a character.
    const QString oneLine = QString(kChinese).remove(QLatin1Char('\n')).repeated(800);
    const std::vector<Case> cases = {
        {"UTF-8", kChinese.toUtf8(), kChinese, "UTF-8"},
        {"UTF-8 with BOM", "\xEF\xBB\xBF" + kChinese.toUtf8(), kChinese, "UTF-8"},
        {"UTF-16LE with BOM", "\xFF\xFE" + Encode(kChinese, "UTF-16LE"), kChinese, "UTF-16LE"},
        {"UTF-16BE with BOM", "\xFE\xFF" + Encode(kChinese, "UTF-16BE"), kChinese, "UTF-16BE"},
        {"GBK", Encode(repeated, "GB18030"), repeated, "GB18030"},
        {"Big5", Encode(kTraditional.repeated(3), "Big5"), kTraditional.repeated(3), "BIG5"},
        {"Shift_JIS", Encode(kJapanese.repeated(3), "Shift_JIS"), kJapanese.repeated(3),
         "SHIFT_JIS"},
        {"UTF-8 in one long line", oneLine.toUtf8(), oneLine, "UTF-8"},
        {"two ASCII bytes", QByteArray("b\n"), QStringLiteral("b\n"), "UTF-8"},
        {"ASCII", QByteArray("Plain old text.\r\nSecond line.\n"),
         QStringLiteral("Plain old text.\r\nSecond line.\n"), "UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextDocument doc = Decode(c.bytes);
        EXPECT_EQ(doc.Text(), c.text);
        EXPECT_EQ(doc.encoding.toUpper(), QString::fromLatin1(c.encoding).toUpper());
        EXPECT_EQ(doc.format, "plain");
        EXPECT_FALSE(doc.IsRich());
    }
}

// A GBK novel whose first hundreds of kilobytes are ASCII (a licence, say)
// must still be read as GBK, not as UTF-8 with replacement characters.
TEST(PlainTextDecoder, FindsTheEncodingPastALongAsciiStart) {
    const QByteArray ascii = QByteArray("This text is in the public domain.\n").repeated(20000);
    const QByteArray bytes = ascii + Encode(kChinese.repeated(3), "GB18030");
    const TextDocument doc = Decode(bytes);
    EXPECT_EQ(doc.encoding, "GB18030");
    EXPECT_TRUE(doc.Text().endsWith(kChinese));
}

TEST(PlainTextDecoder, UndecodableBytesStillShow) {
    const QByteArray bytes =
        QByteArray("caf\xE9 \xFF\xFE\xFD ok\n", 13) + QByteArray(3, '\0') + "end";
    const TextDocument doc = Decode(bytes);
    EXPECT_TRUE(doc.Text().contains(QStringLiteral("ok")));
    EXPECT_TRUE(doc.Text().endsWith(QStringLiteral("end")));
}

TEST(PlainTextDecoder, ACharacterCutOffAtTheEndShowsAsReplacement) {
    const std::vector<std::pair<QByteArray, QString>> cases = {
        {"\xEB", QStringLiteral("\uFFFD")},
        {"abc\xE4\xB8", QStringLiteral("abc\uFFFD")},
        {QStringLiteral("中文").toUtf8() + "\xF0\x9F\x98", QStringLiteral("中文\uFFFD")},
        {QByteArray("\xFF\xFE"
                    "a\0b",
                    5),
         QStringLiteral("a\uFFFD")}, // UTF-16LE with an odd last byte
        {QStringLiteral("中文").toUtf8(), QStringLiteral("中文")},
        // The double-byte encodings: a lone lead byte, a four-byte sequence cut after two.
        {Encode(kChinese, "GB18030") + "\xB0", kChinese + u'\uFFFD'},
        {Encode(kChinese, "GB18030") + "\x81\x30", kChinese + u'\uFFFD'},
        {Encode(kTraditional, "Big5") + "\xA4", kTraditional + u'\uFFFD'},
        {Encode(kJapanese.repeated(3), "Shift_JIS") + "\x82", kJapanese.repeated(3) + u'\uFFFD'},
    };
    for (const auto& [bytes, text] : cases) {
        SCOPED_TRACE(bytes.right(8).toHex().toStdString());
        EXPECT_EQ(Decode(bytes).Text(), text);
    }
}

// Surrogates that are not half of a pair (damaged UTF-16, surrogate code
// points in UTF-32) show as U+FFFD, so that the text copied from the view is
// Unicode; a real pair stays.
TEST(PlainTextDecoder, LoneSurrogatesShowAsReplacement) {
    // Code units of `size` bytes written out as they are, whatever they hold.
    const auto raw = [](std::initializer_list<char32_t> units, int size, bool bigEndian) {
        QByteArray bytes;
        for (const char32_t u : units) {
            for (int k = 0; k < size; ++k)
                bytes.append(static_cast<char>(u >> (8 * (bigEndian ? size - 1 - k : k))));
        }
        return bytes;
    };
    // A mark; a lone high, a lone low, a low before a high, a pair, a high at the very end.
    const std::initializer_list<char32_t> damaged = {
        0xFEFF, u'A', 0xD800, u'B', 0xDC00, u'\n', 0xDE00, 0xD83D, u'C', 0xD83D, 0xDE00, 0xD83D};
    const QString shown = QStringLiteral("A\uFFFDB\uFFFD\n\uFFFD\uFFFDC\U0001F600\uFFFD");
    // Two surrogate code points in a row are no pair in UTF-32.
    const std::initializer_list<char32_t> points = {0xFEFF, u'A', 0xD83D, 0xDE00, u'B', 0x1F600};
    const QString shown32 = QStringLiteral("A\uFFFD\uFFFDB\U0001F600");
    const std::vector<std::pair<QByteArray, QString>> cases = {
        {raw(damaged, 2, false), shown},
        {raw(damaged, 2, true), shown},
        {raw(points, 4, false), shown32},
        {raw(points, 4, true), shown32},
    };
    for (const auto& [bytes, text] : cases) {
        SCOPED_TRACE(bytes.left(4).toHex().toStdString());
        EXPECT_EQ(Decode(bytes).Text(), text);
    }
}

TEST(PlainTextDecoder, IndexesParagraphs) {
    const TextDocument doc = Decode("one\r\ntwo\n\nfour");
    ASSERT_EQ(doc.ParagraphCount(), 4u);
    EXPECT_EQ(doc.ParagraphText(0), u"one");
    EXPECT_EQ(doc.ParagraphText(1), u"two");
    EXPECT_EQ(doc.ParagraphText(2), u"");
    EXPECT_EQ(doc.ParagraphText(3), u"four");
    EXPECT_EQ(doc.ParagraphAt(5), 1u);

    const TextDocument empty = Decode("");
    EXPECT_EQ(empty.ParagraphCount(), 1u);
    EXPECT_EQ(empty.ParagraphText(0), u"");
}

// A text too long for a reading position is refused without reading it all:
// at once from its size when no decoder gives that many bytes as few units
// as the limit, else once the count passes the limit, whatever the file's
// size. What is read is bounded by the limit (and the detector's samples).
TEST(PlainTextDecoder, ATextPastTheLimitIsRefusedWithoutReadingItAll) {
    // A repeated pattern of the given size, counting what is read of it.
    class Endless final : public lirabo::ByteSource {
    public:
        Endless(QByteArray pattern, qint64 size)
            : ByteSource(Stamp{size}), pattern_(std::move(pattern)) {}
        bool Read(qint64 offset, qint64 length, char* out) const override {
            read += length;
            for (qint64 i = 0; i < length; ++i)
                out[i] = pattern_[static_cast<qsizetype>((offset + i) % pattern_.size())];
            return true;
        }
        bool Changed() const override { return false; }
        mutable qint64 read = 0;

    private:
        QByteArray pattern_;
    };
    constexpr qint64 kLimit = qint64{1} << 20;
    constexpr qint64 kHuge = qint64{32} << 30;
    constexpr qint64 kDetectorReads = qint64{20} << 20; // its samples and its ASCII search
    for (const QByteArray& pattern :
         {QByteArray(1, '\0'), QByteArray("line of text\n"), QByteArray("\xD6\xD0\xCE\xC4\n")}) {
        SCOPED_TRACE(pattern.toStdString());
        const auto huge = std::make_shared<Endless>(pattern, kHuge);
        lirabo::TextDocument doc;
        EXPECT_THROW(lirabo::LoadPlainText(huge, doc, kLimit), lirabo::EDocumentTooLarge);
        EXPECT_LE(huge->read, kDetectorReads);

        // What the size lets through is counted, and the count stops past the limit.
        const QString encoding = lirabo::DetectEncoding(*huge).name;
        ASSERT_GT(lirabo::LeastUnits(encoding, kHuge), kLimit);
        std::vector<lirabo::TextBlock> blocks;
        huge->read = 0;
        ASSERT_TRUE(lirabo::IndexTextBlocks(*huge, 0, encoding, blocks, kLimit));
        qint64 units = 0;
        for (const lirabo::TextBlock& b : blocks)
            units += b.units;
        EXPECT_GT(units, kLimit);
        EXPECT_LE(huge->read, qint64{16} << 20); // its scan reads 4 MB at a time

        const auto within = std::make_shared<Endless>(pattern, 2 * kLimit);
        ASSERT_LE(lirabo::LeastUnits(encoding, 2 * kLimit), kLimit);
        EXPECT_THROW(lirabo::LoadPlainText(within, doc, kLimit), lirabo::EDocumentTooLarge);
    }
}

// A file written on while shown (a log) reads on: its blocks are those it had,
// the last counted again with what came after it, even when the old end cut a
// character in two, and the text is the whole file's as if loaded anew.
// What this process has read through read() and pread() so far.
qint64 BytesRead() {
    std::ifstream io("/proc/self/io");
    std::string key;
    qint64 value = 0;
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    return -1;
}

TEST(PlainTextDecoder, AFileThatGrewReadsOnToItsNewEnd) {
    lirabo::test::TempFolder dir;
    const std::string path = dir.File("a.log");
    QString line;
    for (int i = 0; i < 3000; ++i)
        line += QStringLiteral("第%1行：日志写到这里。\n").arg(i);
    const struct {
        const char* encoding;
        qsizetype oldChars; // the old end cuts the character after these
    } cases[] = {{"UTF-8", 20}, {"UTF-8", 40000}, {"GB18030", 40001}, {"UTF-16LE", 35000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.encoding) + " after " + std::to_string(c.oldChars));
        QStringEncoder encoder(c.encoding);
        const QByteArray all = encoder.encode(line);
        const QByteArray head = encoder.encode(line.left(c.oldChars));
        const QByteArray before = head + all.sliced(head.size(), 1); // a character cut in two
        lirabo::test::TempFolder::Write(path, before.toStdString());
        const TextDocument shown = lirabo::LoadDocumentFile(path);
        ASSERT_EQ(shown.encoding, QString::fromLatin1(c.encoding));
        EXPECT_FALSE(lirabo::GrownPlainText(shown)) << "not grown yet";

        lirabo::test::TempFolder::Write(path, all.toStdString());
        const std::optional<TextDocument> grown = lirabo::GrownPlainText(shown);
        ASSERT_TRUE(grown);
        EXPECT_TRUE(grown->Text() == line);
        EXPECT_FALSE(grown->text.SourceFailed());
        EXPECT_TRUE(shown.Mid(0, c.oldChars) == line.left(c.oldChars)) << "the old one reads on";

        // Past the limit it is not grown, nor counted when its size alone
        // passes it; a file rewritten is not grown either.
        EXPECT_FALSE(lirabo::GrownPlainText(shown, line.size() - 1));
        ASSERT_EQ(truncate(path.c_str(), qint64{32} << 30), 0);
        const qint64 read = BytesRead();
        EXPECT_FALSE(lirabo::GrownPlainText(shown));
        EXPECT_LE(BytesRead() - read, qint64{1} << 20);
        lirabo::test::TempFolder::Write(path, ("X" + all.sliced(1) + "\n").toStdString());
        EXPECT_FALSE(lirabo::GrownPlainText(shown));
    }
    TextDocument memory;
    lirabo::DecodePlainText("bytes in memory", memory);
    EXPECT_FALSE(lirabo::GrownPlainText(memory));
}

} // namespace
