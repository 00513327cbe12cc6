// The heading rules on lines, their choice over a document, and the block
// pass that finds them in the encoded bytes.

#include "document/TextHeadings.h"

#include "document/PlainTextDecoder.h"
#include "document/TextBlockIndex.h"

#include <QStringEncoder>
#include <gtest/gtest.h>

namespace lirabo {
namespace {

// Each case pairs a line with whether MatchHeadingLine must take it as a heading and, when it
// does, the level expected: 0 for the volume-like lines (卷, 部, Part) and 1 for the chapter-like
// ones in the table below.
struct LineCase {
    const char16_t* line;
    bool heading;
    int level; // when a heading
};

TEST(TextHeadings, TellsHeadingLinesFromNearMisses) {
    // The cases run from headings in many forms (full-width digits, leading ideographic or four
    // plain spaces, brackets, a trailing \r, Latin words) to near misses that open like a heading
    // but go on as prose, bare volume words such as 第三卷 and 卷三, and a line with five leading
    // spaces.
    const LineCase cases[] = {
        {u"第一章 初见", true, 1},
        {u"第十二回", true, 1},
        {u"第一百零八章：风起", true, 1},
        {u"第123章 重逢", true, 1},
        {u"第１２章　夜雨", true, 1},
        {u"第 3 章 空格", true, 1},
        {u"第一章初见", true, 1},
        {u"第二节 课堂", true, 1},
        {u"第五集", true, 1},
        {u"第三篇 论道", true, 1},
        {u"第三卷 风云", true, 0},
        {u"第一部 起源", true, 0},
        {u"卷三 山河", true, 0},
        {u"　　第二章 归来", true, 1},
        {u"    第二章 归来", true, 1},
        {u"第二章 归来\r", true, 1},
        {u"【第一章】", true, 1},
        {u"【第一章 初见】", true, 1},
        {u"【第一章】初见", true, 1},
        {u"[第二章] 再见", true, 1},
        {u"〖楔子〗", true, 1},
        {u"序章", true, 1},
        {u"序言", true, 1},
        {u"楔子", true, 1},
        {u"引子：旧事", true, 1},
        {u"前言", true, 1},
        {u"后记", true, 1},
        {u"尾声", true, 1},
        {u"终章 离别", true, 1},
        {u"番外", true, 1},
        {u"番外篇 小事", true, 1},
        {u"番外一 往事", true, 1},
        {u"Chapter 1", true, 1},
        {u"CHAPTER XII. The Storm", true, 1},
        {u"Chapter twenty-one: Home", true, 1},
        {u"Part II", true, 0},
        {u"PART ONE", true, 0},
        {u"Prologue", true, 1},
        {u"Epilogue: After", true, 1},
        // near misses
        {u"第二天，他早早起床。", false, 0},
        {u"第一封信", false, 0},
        {u"第三节课开始了", false, 0},
        {u"第二集合点", false, 0},
        {u"第一部分", false, 0},
        {u"第五回合", false, 0},
        {u"第二部", false, 0},
        {u"第三卷", false, 0},
        {u"卷三", false, 0},
        {u"卷起袖子就干", false, 0},
        {u"第五章的内容讲的是一个人如何在漫长的岁月里慢慢地学会原谅自己和他人的故事", false, 0},
        {u"第三章我们已经讲过了。", false, 0},
        {u"他翻到第三章 继续读", false, 0},
        {u"后来他走了", false, 0},
        {u"前言不搭后语", false, 0},
        {u"序", false, 0},
        {u"     第一章 五个空格", false, 0},
        {u"Chapters of my life", false, 0},
        {u"Part of the problem was the rain", false, 0},
        {u"Chapter", false, 0},
        {u"【】", false, 0},
        {u"", false, 0},
    };
    for (const LineCase& c : cases) {
        const QString line = QString::fromUtf16(c.line);
        const std::optional<HeadingLine> found = MatchHeadingLine(line);
        // The line is streamed on failure so the failing case shows; a disagreement on presence is
        // caught here, which is why level and text are checked only when both sides say heading.
        EXPECT_EQ(found.has_value(), c.heading) << line.toStdString();
        if (found && c.heading) {
            EXPECT_EQ(found->level, c.level) << line.toStdString();
            EXPECT_EQ(found->text, line.trimmed().remove(u'\r')) << line.toStdString();
        }
    }
}

// A novel of `chapters` chapters, each a heading and a few paragraphs.
QString Novel(int chapters, const QString& eol = QStringLiteral("\n"), int volumesEvery = 0) {
    // The author line and the blank line after it are not headings, so a novel's heading count is
    // its chapters plus its volume lines.
    QString text = QStringLiteral("作者：某人") + eol + eol;
    for (int i = 1; i <= chapters; ++i) {
        // With volumesEvery = 20, chapters 1, 21 and 41 each get a volume line before them,
        // numbered i / volumesEvery + 1, giving 1, 2 and 3; a volumesEvery of 1 adds none, since i
        // % 1 is always 0.
        if (volumesEvery > 0 && i % volumesEvery == 1)
            text += QStringLiteral("第%1卷 卷名").arg(i / volumesEvery + 1) + eol;
        // Each chapter line starts with two ideographic spaces and repeats its number in the
        // title, so chapter 7 trims to 第7章 山水7; each paragraph opens with 第二天, a near miss that
        // must not match.
        text += QStringLiteral("　　第%1章 山水%1").arg(i) + eol;
        for (int p = 0; p < 3; ++p)
            text += QStringLiteral("　　第二天他又去了河岸，天色已黑，水流不止。") + eol;
    }
    return text;
}

// The decoder may leave headings unset, which reads here as an empty list, so tests compare sizes
// without a null check.
Headings HeadingsOf(const QByteArray& bytes) {
    TextDocument doc;
    DecodePlainText(bytes, doc);
    return doc.headings ? *doc.headings : Headings{};
}

// Each heading's offset is the start of its line, whose trimmed text it holds.
void ExpectAtTheirLines(const QString& text, const Headings& headings) {
    for (const Heading& h : headings) {
        ASSERT_LE(h.offset, text.size());
        // Offsets index the decoded text, so each must fall at the text's start or just after a
        // \n.
        EXPECT_TRUE(h.offset == 0 || text[h.offset - 1] == u'\n') << h.text.toStdString();
        // With \r\n endings the slice up to the \n keeps the \r, which trimmed() drops, so one
        // check holds for both endings; a last line without \n runs to the end through mid(-1).
        const qsizetype end = text.indexOf(u'\n', h.offset);
        EXPECT_EQ(text.mid(h.offset, end < 0 ? -1 : end - h.offset).trimmed(), h.text);
    }
}

TEST(TextHeadings, FoundByThePassInEveryEncoding) {
    // Every encoding is tried with both line endings, and the offsets are checked against the same
    // decoded text each time.
    for (const char* encoding : {"UTF-8", "GB18030", "Big5", "UTF-16LE", "UTF-16BE"}) {
        for (const char* eol : {"\n", "\r\n"}) {
            const QString text = Novel(40, QString::fromLatin1(eol));
            QStringEncoder encoder(encoding);
            const QByteArray bytes = encoder.encode(text);
            // The text must encode without error, so a wrong count below comes from the decoding
            // pass and not from the encoder.
            ASSERT_FALSE(encoder.hasError());
            const Headings headings = HeadingsOf(bytes);
            ASSERT_EQ(headings.size(), 40U) << encoding;
            EXPECT_EQ(headings[6].text, QStringLiteral("第7章 山水7"));
            ExpectAtTheirLines(text, headings);
        }
    }
}

TEST(TextHeadings, SerialAndParallelPassesAgreeAcrossBlockCuts) {
    const QString text = Novel(60, QStringLiteral("\r\n"), 20);
    for (const char* encoding : {"UTF-8", "GB18030", "UTF-16LE"}) {
        const auto source = ByteSource::FromBytes(QStringEncoder(encoding).encode(text));
        const QString name = QString::fromLatin1(encoding);
        // Blocks of 1 and 7 bytes cut inside multi-byte characters and \r\n pairs, 100 bytes cuts
        // some heading lines across blocks, and kTextBlockBytes is the usual size; the parallel
        // headings must equal the serial ones at each.
        for (const qint64 blockBytes : {qint64{1}, qint64{7}, qint64{100}, kTextBlockBytes}) {
            std::vector<TextBlock> blocks;
            std::vector<TextBlock> parallelBlocks;
            Headings serial;
            Headings parallel;
            ASSERT_TRUE(
                IndexTextBlocks(*source, 0, name, blocks, kNoUnitLimit, blockBytes, &serial));
            ASSERT_TRUE(IndexTextBlocksInParallel(*source, 0, name, parallelBlocks, nullptr,
                                                  blockBytes, 300, {}, &parallel));
            EXPECT_EQ(parallel, serial) << encoding << ' ' << blockBytes;
            EXPECT_EQ(parallelBlocks, blocks);
            std::vector<TextBlock> plain;
            // A third pass with no heading list must give the same blocks.
            ASSERT_TRUE(IndexTextBlocks(*source, 0, name, plain, kNoUnitLimit, blockBytes));
            EXPECT_EQ(plain, blocks) << "looking for headings changed the counts";
            // Sixty chapters plus the volume lines before chapters 1, 21 and 41 make 63.
            EXPECT_EQ(serial.size(), 63U) << encoding << ' ' << blockBytes;
            ExpectAtTheirLines(text, serial);
        }
    }
}

TEST(TextHeadings, VolumesHoldTheirChaptersAndTheFirstLineCounts) {
    // The first line, at offset 0, must count too: with volumes every 2 chapters, Novel adds
    // volume lines before chapters 1 and 3, so 1 + 2 + 4 = 7.
    const QString text = QStringLiteral("第一卷 风起\n") + Novel(4, QStringLiteral("\n"), 2);
    const Headings headings = HeadingsOf(text.toUtf8());
    ASSERT_EQ(headings.size(), 7U);
    EXPECT_EQ(headings[0].offset, 0);
    EXPECT_EQ(headings[0].level, 0);
    EXPECT_EQ(headings[1].level, 0);
    EXPECT_EQ(headings[2].level, 1);
    ExpectAtTheirLines(text, headings);
}

TEST(TextHeadings, TheChoiceKeepsWhatTheDocumentSupports) {
    // No headings at all.
    EXPECT_TRUE(HeadingsOf(QStringLiteral("他来了。\n她走了。\n").repeated(100).toUtf8()).empty());
    // A book of headings only: every line an entry, none lost.
    QString only;
    for (int i = 1; i <= 50; ++i)
        only += QStringLiteral("第%1章\n").arg(i);
    EXPECT_EQ(HeadingsOf(only.toUtf8()).size(), 50U);
    // A table of lines that look like sections, packed line after line, beside real
    // chapters: the packed rule goes.
    QString mixed = Novel(30);
    for (int i = 1; i <= 30; ++i)
        mixed += QStringLiteral("第%1节\n").arg(i);
    const Headings chosen = HeadingsOf(mixed.toUtf8());
    // Only the 30 chapters stay, though each section line matches on its own.
    ASSERT_EQ(chosen.size(), 30U);
    EXPECT_TRUE(std::all_of(chosen.begin(), chosen.end(), [](const Heading& h) {
        return h.rule == HeadingRule::NumberedChapter;
    }));
    // Latin chapters with a prologue.
    QString latin = QStringLiteral("Prologue\nIt was dark and stormy, and the rain fell on "
                                   "the roofs of the town for a long time.\n");
    for (int i = 1; i <= 5; ++i)
        latin += QStringLiteral("Chapter %1\nShe walked along the river, thinking of the past and "
                                "of what was to come.\n")
                     .arg(i);
    // Five chapters and the prologue make 6; the long prose lines match nothing.
    EXPECT_EQ(HeadingsOf(latin.toUtf8()).size(), 6U);
}

TEST(TextHeadings, TwentyThousandChapters) {
    // The last heading's number has five digits, and GB18030 makes the pass run over multi-byte
    // text.
    const QString text = Novel(20000);
    const Headings headings = HeadingsOf(QStringEncoder("GB18030").encode(text));
    ASSERT_EQ(headings.size(), 20000U);
    EXPECT_EQ(headings.back().text, QStringLiteral("第20000章 山水20000"));
    // Only the first, a middle and the last heading are checked against their lines, keeping the
    // check short over so long a text.
    ExpectAtTheirLines(text, {headings.front(), headings[12345], headings.back()});
}

} // namespace
} // namespace lirabo
