#include "layout/DocumentEditing.h"

#include "layout/EditHistory.h"
#include "tests/support/TestDocuments.h"

#include <QTextCharFormat>
#include <functional>
#include <gtest/gtest.h>

namespace lirabo {
namespace {

// Paragraph index, styles and runs must agree with the text after every edit.
void ExpectConsistent(const TextDocument& doc) {
    TextDocument fresh;
    fresh.text = TextPieces(doc.Text());
    EXPECT_EQ(test::ParagraphStarts(doc), test::ParagraphStarts(fresh));
    if (!doc.IsRich())
        return;
    ASSERT_EQ(doc.styles.size(), doc.ParagraphCount());
    for (std::size_t i = 0; i < doc.ParagraphCount(); ++i) {
        const qsizetype len = doc.ParagraphEnd(i) - doc.ParagraphStart(i);
        for (const auto& r : doc.styles[i].runs) {
            EXPECT_GE(r.start, 0) << "paragraph " << i;
            EXPECT_GT(r.length, 0) << "paragraph " << i;
            EXPECT_LE(r.start + r.length, len) << "paragraph " << i;
        }
    }
}

QTextLayout::FormatRange Bold(int start, int length) {
    QTextCharFormat f;
    f.setFontWeight(QFont::Bold);
    return {start, length, f};
}

// "甲乙丙丁" with 乙丙 bold, then "戊己".
TextDocument RichSample() {
    TextDocument doc;
    doc.text = TextPieces(QStringLiteral("甲乙丙丁\n戊己"));
    doc.format = "rtf";
    doc.styles.resize(2);
    doc.styles[0].runs = {Bold(1, 2)};
    doc.styles[0].format.alignment = Qt::AlignJustify;
    doc.styles[1].runs = {Bold(0, 2)};
    return doc;
}

struct RunSpan {
    int start, length;
    bool operator==(const RunSpan&) const = default;
};
std::vector<RunSpan> Spans(const TextDocument& doc, std::size_t para) {
    std::vector<RunSpan> out;
    for (const auto& r : doc.styles[para].runs)
        out.push_back({r.start, r.length});
    return out;
}

TEST(DocumentEditing, TypedTextJoinsTheRunItContinues) {
    struct Case {
        qsizetype pos;
        std::vector<RunSpan> first; // runs of the first paragraph afterwards
    };
    const Case cases[] = {
        {0, {{2, 2}}}, // before the run: plain
        {1, {{2, 2}}}, // at the run's start: the text before it (plain) continues
        {2, {{1, 3}}}, // inside
        {3, {{1, 3}}}, // at its end: continues the bold run
        {4, {{1, 2}}}, // after: plain
    };
    for (const auto& c : cases) {
        TextDocument doc = RichSample();
        const EditResult r = InsertText(doc, c.pos, u"x");
        ASSERT_TRUE(r.changed);
        EXPECT_EQ(r.caret, c.pos + 1);
        EXPECT_EQ(Spans(doc, 0), c.first) << "at " << c.pos;
        EXPECT_EQ(Spans(doc, 1), (std::vector<RunSpan>{{0, 2}})) << "at " << c.pos;
        EXPECT_EQ(doc.ParagraphStart(1), 6);
        ExpectConsistent(doc);
    }
    TextDocument doc = RichSample();
    InsertText(doc, 5, u"x"); // the start of a paragraph starting with a run
    EXPECT_EQ(Spans(doc, 1), (std::vector<RunSpan>{{0, 3}}));
}

TEST(DocumentEditing, LineBreaksSplitParagraphsAndRuns) {
    TextDocument doc = RichSample();
    const EditResult r = InsertText(doc, 2, u"a\r\nb\nc");
    EXPECT_EQ(doc.Text(), QStringLiteral("甲乙a\nb\nc丙丁\n戊己"));
    EXPECT_EQ(r.caret, 7);
    EXPECT_EQ(r.first, 0u);
    EXPECT_EQ(r.removed, 1u);
    EXPECT_EQ(r.inserted, 3u);
    ASSERT_EQ(doc.ParagraphCount(), 4u);
    EXPECT_EQ(Spans(doc, 0), (std::vector<RunSpan>{{1, 2}})); // 乙a
    EXPECT_EQ(Spans(doc, 1), (std::vector<RunSpan>{{0, 1}})); // b
    EXPECT_EQ(Spans(doc, 2), (std::vector<RunSpan>{{0, 2}})); // c丙
    EXPECT_EQ(doc.styles[2].format.alignment, Qt::AlignJustify);
    ExpectConsistent(doc);
}

TEST(DocumentEditing, SplitThenBackspaceRestoresTheDocument) {
    const TextDocument before = RichSample();
    for (qsizetype pos : {0, 2, 4, 5, 7}) {
        TextDocument doc = before;
        const EditResult split = SplitParagraph(doc, pos);
        EXPECT_EQ(split.caret, pos + 1);
        EXPECT_EQ(doc.ParagraphCount(), 3u);
        ExpectConsistent(doc);
        const EditResult back = DeleteBackward(doc, split.caret);
        EXPECT_EQ(back.caret, pos);
        EXPECT_EQ(back.removed, 2u);
        EXPECT_EQ(doc.Text(), before.Text()) << "at " << pos;
        EXPECT_EQ(Spans(doc, 0), Spans(before, 0)) << "at " << pos;
        EXPECT_EQ(Spans(doc, 1), Spans(before, 1)) << "at " << pos;
        ExpectConsistent(doc);
    }
}

TEST(DocumentEditing, DeletesCharactersAndSeparators) {
    // CRLF separators and a surrogate pair (𠀀) count as one step.
    TextDocument doc = *test::PlainDocument(QStringLiteral("ab\r\n𠀀c\r\nd"));
    EditResult r = DeleteForward(doc, 2); // the CRLF after "ab"
    EXPECT_EQ(doc.Text(), QStringLiteral("ab𠀀c\r\nd"));
    EXPECT_EQ(r.caret, 2);
    ExpectConsistent(doc);
    r = DeleteForward(doc, 2);
    EXPECT_EQ(doc.Text(), QStringLiteral("abc\r\nd"));
    r = DeleteBackward(doc, 5); // start of "d": merges
    EXPECT_EQ(doc.Text(), QStringLiteral("abcd"));
    EXPECT_EQ(r.caret, 3);
    ExpectConsistent(doc);
    EXPECT_FALSE(DeleteBackward(doc, 0).changed);
    EXPECT_FALSE(DeleteForward(doc, 4).changed);
    r = DeleteBackward(doc, 2);
    EXPECT_EQ(doc.Text(), QStringLiteral("acd"));
    EXPECT_EQ(r.caret, 1);
}

TEST(DocumentEditing, PicturesNeverMergeWithText) {
    TextDocument doc;
    doc.text = TextPieces(QStringLiteral("文\n\uFFFC\n字"));
    doc.styles.resize(3);
    doc.styles[1].image = QImage(10, 10, QImage::Format_RGB32);

    EXPECT_FALSE(DeleteBackward(doc, 2).changed); // text into the picture
    EXPECT_FALSE(DeleteForward(doc, 3).changed);  // the picture into text

    TextDocument typed = doc;
    EditResult r = InsertText(typed, 2, u"前"); // before the picture: a paragraph of its own
    EXPECT_EQ(typed.Text(), QStringLiteral("文\n前\n\uFFFC\n字"));
    EXPECT_EQ(r.caret, 3);
    EXPECT_TRUE(typed.styles[1].image.isNull());
    EXPECT_FALSE(typed.styles[2].image.isNull());
    ExpectConsistent(typed);
    r = InsertText(typed, 5, u"后"); // after it
    EXPECT_EQ(typed.Text(), QStringLiteral("文\n前\n\uFFFC\n后\n字"));
    EXPECT_FALSE(typed.styles[2].image.isNull());
    EXPECT_TRUE(typed.styles[3].image.isNull());
    ExpectConsistent(typed);

    r = DeleteBackward(doc, 3); // the picture's own character: the picture goes
    EXPECT_TRUE(r.changed);
    EXPECT_TRUE(doc.styles[1].image.isNull());
    EXPECT_EQ(doc.Text(), QStringLiteral("文\n\n字"));
    ExpectConsistent(doc);
}

// Everything undo must bring back: text, paragraph index, formats and runs.
void ExpectSame(const TextDocument& a, const TextDocument& b) {
    EXPECT_EQ(a.Text(), b.Text());
    EXPECT_EQ(test::ParagraphStarts(a), test::ParagraphStarts(b));
    ASSERT_EQ(a.styles.size(), b.styles.size());
    for (std::size_t i = 0; i < a.styles.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Spans(a, i), Spans(b, i));
        EXPECT_EQ(a.styles[i].format.alignment, b.styles[i].format.alignment);
    }
}

TEST(DocumentEditing, DeleteRangeAcrossParagraphs) {
    struct Case {
        const char* name;
        qsizetype from, to;
        QString text;
    };
    const Case cases[] = {
        {"inside one", 1, 3, QStringLiteral("甲丁\n戊己")},
        {"across the break", 2, 6, QStringLiteral("甲乙己")},
        {"everything", 0, 7, QString()},
        {"reversed", 6, 2, QStringLiteral("甲乙己")},
        {"empty", 3, 3, QStringLiteral("甲乙丙丁\n戊己")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextDocument doc = RichSample();
        DeleteRange(doc, c.from, c.to);
        EXPECT_EQ(doc.Text(), c.text);
        ExpectConsistent(doc);
    }
    TextDocument three = RichSample();
    InsertText(three, 7, u"\n庚辛");
    DeleteRange(three, 1, 9); // the middle paragraph goes whole
    EXPECT_EQ(three.Text(), QStringLiteral("甲辛"));
    ExpectConsistent(three);
    EXPECT_EQ(Spans(three, 0), (std::vector<RunSpan>{}));
}

// Every edit undone in turn gives back each earlier document exactly, formats
// included; redone, the edited one.
TEST(EditHistory, UndoAndRedoGiveBackEachState) {
    using Op = std::function<EditResult(TextDocument&)>;
    struct Step {
        qsizetype from, to, caret;
        bool typed;
        Op op;
    };
    const Step steps[] = {
        {2, 2, 2, true, [](TextDocument& d) { return InsertText(d, 2, u"子"); }},
        {3, 3, 3, true, [](TextDocument& d) { return InsertText(d, 3, u"丑"); }},
        {4, 4, 4, false, [](TextDocument& d) { return SplitParagraph(d, 4); }},
        {5, 5, 5, true, [](TextDocument& d) { return DeleteBackward(d, 5); }},
        {0, 0, 0, true, [](TextDocument& d) { return DeleteForward(d, 0); }},
        {1, 8, 8, false, [](TextDocument& d) { return DeleteRange(d, 1, 8); }},
        {1, 1, 1, false, [](TextDocument& d) { return InsertText(d, 1, u"寅\n卯\r\n辰"); }},
    };
    TextDocument doc = RichSample();
    EditHistory history;
    std::vector<TextDocument> states{doc};
    for (const auto& st : steps) {
        history.Begin(doc, st.from, st.to, st.caret, st.typed);
        const EditResult r = st.op(doc);
        history.End(r, r.caret);
        ExpectConsistent(doc);
        states.push_back(doc);
    }
    // The two typed characters are one step.
    std::vector<std::size_t> expected = {6, 5, 4, 3, 2, 0};
    for (const std::size_t back : expected) {
        SCOPED_TRACE(back);
        ASSERT_TRUE(history.Undo(doc));
        ExpectSame(doc, states[back]);
        ExpectConsistent(doc);
    }
    EXPECT_FALSE(history.CanUndo());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_TRUE(history.Redo(doc));
    ExpectSame(doc, states.back());
    EXPECT_FALSE(history.CanRedo());

    // A new edit after undoing drops what could be redone.
    ASSERT_TRUE(history.Undo(doc));
    history.Begin(doc, 0, 0, 0, true);
    history.End(InsertText(doc, 0, u"午"), 1);
    EXPECT_FALSE(history.CanRedo());
}

} // namespace
} // namespace lirabo
