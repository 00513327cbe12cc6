#include "layout/WordBounds.h"

#include "tests/support/TestDocuments.h"

#include <gtest/gtest.h>

namespace lirabo {
namespace {

// What a double click on each character selects, in a few sentences: "|" cuts
// the words as the double click finds them.
TEST(WordBounds, ChineseSplitsIntoWordsLatinAtBlanksPunctuationAlone) {
    const char* sentences[] = {
        "我们|今天|去|北京|。",
        "他|从小就|喜欢|读书|，|尤其是|历史|小说|。",
        "这|本|小说|讲述|了|一个|少年|在|山里|读书|的|故事|。",
        "“|你好|！|”|她|笑|着|说|。",
        "Hello|,| |brave| |world|!",
        "在|2024|年|，|Qt| |6|发布|了|。",
    };
    for (const char* marked : sentences) {
        SCOPED_TRACE(marked);
        const QStringList words = QString::fromUtf8(marked).split(u'|');
        const auto doc = test::PlainDocument(QStringLiteral("第一行\n") + words.join(QString()));
        qsizetype at = 4;
        for (const QString& word : words) {
            for (qsizetype i = 0; i < word.size(); ++i)
                EXPECT_EQ(WordAt(*doc, at + i), std::pair(at, at + word.size()))
                    << word.toStdString() << " at " << i;
            at += word.size();
        }
        // Past the paragraph's end: its last word; an empty paragraph: nothing.
        EXPECT_EQ(WordAt(*doc, at), std::pair(at - words.last().size(), at));
    }
    const auto empty = test::PlainDocument(QStringLiteral("甲\n\n乙"));
    EXPECT_EQ(WordAt(*empty, 2), std::pair(qsizetype{2}, qsizetype{2}));
}

// Only a stretch around the place is segmented: a word in a huge paragraph
// is found the same, and an endless run of letters stops at the stretch.
TEST(WordBounds, HugeParagraphsAreSegmentedAroundThePlace) {
    const QString text = test::ChineseLikeText(1'000'000, 9).remove(u'\n') +
                         QStringLiteral("我们今天去北京") + QString(5000, u'x');
    const auto doc = test::PlainDocument(text);
    const qsizetype beijing = text.indexOf(QStringLiteral("北京"));
    EXPECT_EQ(WordAt(*doc, beijing + 1), std::pair(beijing, beijing + 2));
    const qsizetype mid = beijing + 2 + 2500;
    const auto [start, end] = WordAt(*doc, mid);
    EXPECT_EQ(start, mid - kWordContext);
    EXPECT_EQ(end, mid + kWordContext + 1);
}

} // namespace
} // namespace lirabo
