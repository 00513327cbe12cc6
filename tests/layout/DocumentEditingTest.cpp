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
    ASSERT_EQ(doc.styles.Count(), doc.ParagraphCount());
    for (std::size_t i = 0; i < doc.ParagraphCount(); ++i) {
        const qsizetype len = doc.ParagraphEnd(i) - doc.ParagraphStart(i);
        int end = 0; // runs are in order and apart
        for (const auto& r : doc.styles.FormatRanges(i)) {
            EXPECT_GE(r.start, end) << "paragraph " << i;
            EXPECT_GT(r.length, 0) << "paragraph " << i;
            EXPECT_LE(r.start + r.length, len) << "paragraph " << i;
            end = r.start + r.length;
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
    ParagraphFormatPixels justify;
    justify.alignment = Qt::AlignJustify;
    doc.styles.Append(justify, {Bold(1, 2)});
    doc.styles.Append({}, {Bold(0, 2)});
    return doc;
}

struct RunSpan {
    int start, length;
    bool operator==(const RunSpan&) const = default;
};
std::vector<RunSpan> Spans(const TextDocument& doc, std::size_t para) {
    std::vector<RunSpan> out;
    for (const auto& r : doc.styles.FormatRanges(para))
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
    EXPECT_EQ(doc.styles.Format(2).alignment, Qt::AlignJustify);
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
    doc.styles.Append();
    doc.styles.Append({}, {}, QImage(10, 10, QImage::Format_RGB32));
    doc.styles.Append();

    EXPECT_FALSE(DeleteBackward(doc, 2).changed); // text into the picture
    EXPECT_FALSE(DeleteForward(doc, 3).changed);  // the picture into text

    TextDocument typed = doc;
    EditResult r = InsertText(typed, 2, u"前"); // before the picture: a paragraph of its own
    EXPECT_EQ(typed.Text(), QStringLiteral("文\n前\n\uFFFC\n字"));
    EXPECT_EQ(r.caret, 3);
    EXPECT_FALSE(typed.styles.IsPicture(1));
    EXPECT_TRUE(typed.styles.IsPicture(2));
    ExpectConsistent(typed);
    r = InsertText(typed, 5, u"后"); // after it
    EXPECT_EQ(typed.Text(), QStringLiteral("文\n前\n\uFFFC\n后\n字"));
    EXPECT_TRUE(typed.styles.IsPicture(2));
    EXPECT_FALSE(typed.styles.IsPicture(3));
    ExpectConsistent(typed);

    r = DeleteBackward(doc, 3); // the picture's own character: the picture goes
    EXPECT_TRUE(r.changed);
    EXPECT_FALSE(doc.styles.IsPicture(1));
    EXPECT_EQ(doc.Text(), QStringLiteral("文\n\n字"));
    ExpectConsistent(doc);
}

// Everything undo must bring back: text, paragraph index, formats and runs.
void ExpectSame(const TextDocument& a, const TextDocument& b) {
    EXPECT_EQ(a.Text(), b.Text());
    EXPECT_EQ(test::ParagraphStarts(a), test::ParagraphStarts(b));
    ASSERT_EQ(a.styles.Count(), b.styles.Count());
    for (std::size_t i = 0; i < a.styles.Count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Spans(a, i), Spans(b, i));
        EXPECT_EQ(a.styles.Format(i).alignment, b.styles.Format(i).alignment);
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

// Random edits of a rich document against a model that keeps each character's
// format: splits, merges and deletions never change the format of a character
// that stays, and typed text takes the format of the character before it in its
// paragraph (at a paragraph's start, of the one after it). After every edit the
// document's runs must give the model's formats, and undo must give back the
// document as it was.
TEST(DocumentEditing, RandomEditsKeepEveryCharactersFormat) {
    QList<QTextCharFormat> formats(3);
    formats[0].setFontWeight(QFont::Bold);
    formats[1].setFontItalic(true);
    formats[2].setForeground(QColor(Qt::red));
    ParagraphFormatPixels centred;
    centred.alignment = Qt::AlignHCenter;

    std::uint32_t seed = 12345;
    const auto next = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    // The model: the text, and each character's format (-1: the view's own).
    QString text;
    std::vector<int> model;
    TextDocument doc;
    for (int p = 0; p < 6; ++p) {
        if (p > 0) {
            text += u'\n';
            model.push_back(-1);
        }
        QList<QTextLayout::FormatRange> runs;
        const int start = static_cast<int>(text.size());
        for (int i = 0; i < 12; ++i) {
            text += QChar(u'甲' + i);
            const int f = i % 4 == 3 ? -1 : static_cast<int>(i / 4 + p) % 3;
            model.push_back(f);
            if (f >= 0)
                runs.append({static_cast<int>(text.size()) - 1 - start, 1, formats[f]});
        }
        doc.styles.Append(p % 2 ? centred : ParagraphFormatPixels{}, runs);
    }
    doc.text = TextPieces(text);

    const auto modelFormats = [&]() {
        std::vector<int> out(static_cast<std::size_t>(doc.Size()), -1);
        for (std::size_t p = 0; p < doc.ParagraphCount(); ++p) {
            for (const auto& r : doc.styles.FormatRanges(p)) {
                const int f = static_cast<int>(formats.indexOf(r.format));
                for (int i = 0; i < r.length; ++i)
                    out[static_cast<std::size_t>(doc.ParagraphStart(p) + r.start + i)] = f;
            }
        }
        return out;
    };
    const auto lineBreak = [&](qsizetype i) { return text[i] == u'\n'; };

    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE(step);
        const TextDocument before = doc;
        const auto size = static_cast<std::uint32_t>(text.size());
        const qsizetype pos = next(size + 1);
        EditResult r;
        switch (next(5)) {
        case 0: { // typing, or a paste with a line break in it
            const QString typed = next(4) == 0 ? QStringLiteral("子\n丑") : QStringLiteral("寅卯");
            const bool atStart = pos == 0 || lineBreak(pos - 1);
            int f = -1;
            if (!atStart)
                f = model[static_cast<std::size_t>(pos - 1)];
            else if (pos < text.size() && !lineBreak(pos))
                f = model[static_cast<std::size_t>(pos)];
            r = InsertText(doc, pos, typed);
            text.insert(pos, typed);
            for (qsizetype i = 0; i < typed.size(); ++i)
                model.insert(model.begin() + pos + i, typed[i] == u'\n' ? -1 : f);
            if (typed.contains(u'\n')) {
                // What is typed after the line break starts a paragraph: it takes the
                // format of the character after it, the one that was after the caret.
                const qsizetype after = pos + typed.size();
                model[static_cast<std::size_t>(after - 1)] =
                    after < text.size() && !lineBreak(after)
                        ? model[static_cast<std::size_t>(after)]
                        : -1;
            }
            break;
        }
        case 1: { // a selection deleted
            const qsizetype to = std::min<qsizetype>(size, pos + next(20));
            r = DeleteRange(doc, pos, to);
            text.remove(pos, to - pos);
            model.erase(model.begin() + pos, model.begin() + to);
            break;
        }
        case 2: // Return
            r = SplitParagraph(doc, pos);
            text.insert(pos, u'\n');
            model.insert(model.begin() + pos, -1);
            break;
        case 3: // Backspace
            r = DeleteBackward(doc, pos);
            if (pos > 0) {
                text.remove(pos - 1, 1);
                model.erase(model.begin() + pos - 1);
            }
            break;
        default: // Delete
            r = DeleteForward(doc, pos);
            if (pos < text.size()) {
                text.remove(pos, 1);
                model.erase(model.begin() + pos);
            }
            break;
        }
        ASSERT_EQ(doc.Text(), text);
        ExpectConsistent(doc);
        std::vector<int> expected = model;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (lineBreak(i))
                expected[static_cast<std::size_t>(i)] = -1;
        }
        ASSERT_EQ(modelFormats(), expected);

        if (r.changed && step % 7 == 0) { // undo, then redo
            const ParagraphSpan now = CopyParagraphs(doc, r.first, r.inserted);
            const ParagraphSpan old = CopyParagraphs(before, r.first, r.removed);
            ReplaceParagraphs(doc, r.first, r.inserted, old);
            ExpectSame(doc, before);
            ReplaceParagraphs(doc, r.first, r.removed, now);
            ASSERT_EQ(doc.Text(), text);
            ASSERT_EQ(modelFormats(), expected);
        }
    }
}

} // namespace
} // namespace lirabo
