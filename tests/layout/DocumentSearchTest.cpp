#include "layout/DocumentSearch.h"

#include "document/DocumentLoader.h"
#include "tests/layout/TestReader.h"
#include "tests/support/TestDocuments.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QStringEncoder>
#include <atomic>
#include <gtest/gtest.h>

namespace lirabo {
namespace {

constexpr auto kForward = SearchDirection::Forward;
constexpr auto kBackward = SearchDirection::Backward;

TextDocument Plain(const QString& text) {
    return LoadDocument(text.toUtf8());
}

struct FoldCase {
    const char16_t* text;
    const char16_t* needle;
    SearchOptions options;
    qsizetype start; // -1: not found
    qsizetype length;
};

// Each form is found by its other form unless its toggle tells them apart.
TEST(DocumentSearch, FormsOfAWordMatchUnlessToldApart) {
    const SearchOptions none;
    const SearchOptions matchCase{true, false, false};
    const SearchOptions matchWidth{false, true, false};
    const SearchOptions matchScript{false, false, true};
    const FoldCase cases[] = {
        {u"say Hello there", u"hello", none, 4, 5},
        {u"say Hello there", u"hello", matchCase, -1, 0},
        {u"say Hello there", u"Hello", matchCase, 4, 5},
        {u"型号ＡＢＣ１２３。", u"abc123", none, 2, 6},
        {u"型号ＡＢＣ１２３。", u"abc123", matchWidth, -1, 0},
        {u"型号ＡＢＣ１２３。", u"ＡＢＣ１２３", matchWidth, 2, 6},
        {u"他说：“好！”", u"他说:“好!”", none, 0, 7},
        {u"他说：“好！”", u"他说:“好!”", matchWidth, -1, 0},
        {u"我在讀書。", u"读书", none, 2, 2},
        {u"我在读书。", u"讀書", none, 2, 2},
        {u"我在讀書。", u"读书", matchScript, -1, 0},
        {u"我在讀書。", u"讀書", matchScript, 2, 2},
        {u"一本書", u"书", none, 2, 1},
        // The folds together: full-width capitals found by traditional and lower case.
        {u"看ＤＶＤ書", u"dvd书", none, 1, 4},
        // Outside the Basic Plane: a pair of units is one character.
        {u"前𠀀後", u"𠀀后", none, 1, 3},
        {u"abc", u"abcd", none, -1, 0},
    };
    for (const FoldCase& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const QString needle = QString::fromUtf16(c.needle);
        const SearchMatch m = FindInDocument(Plain(text), needle, c.options, 0, kForward);
        EXPECT_EQ(m.start, c.start) << text.toStdString() << " / " << needle.toStdString();
        if (c.start >= 0) {
            EXPECT_EQ(m.length, c.length) << text.toStdString() << " / " << needle.toStdString();
        }
    }
}

// Matches at the very start and end, wrapping both ways, and the edges of `from`.
TEST(DocumentSearch, GoesOnFromTheOtherEndAndSaysSo) {
    const TextDocument doc = Plain(QStringLiteral("书在前，中间有书，书在后书"));
    const qsizetype size = doc.Size();
    struct Case {
        qsizetype from;
        SearchDirection direction;
        qsizetype start;
        bool wrapped;
    } cases[] = {
        {0, kForward, 0, false}, // right at the start
        {1, kForward, 7, false},
        {size - 1, kForward, size - 1, false}, // right at the end
        {size, kForward, 0, true},             // past the last: from the start
        {size, kBackward, size - 1, false},
        {size - 1, kBackward, 9, false},
        {0, kBackward, size - 1, true}, // before the first: from the end
        {1, kBackward, 0, false},
    };
    for (const Case& c : cases) {
        const SearchMatch m = FindInDocument(doc, u"書", {}, c.from, c.direction);
        EXPECT_EQ(m.start, c.start) << "from " << c.from;
        EXPECT_EQ(m.wrapped, c.wrapped) << "from " << c.from;
    }
    EXPECT_FALSE(FindInDocument(doc, u"没有", {}, 3, kForward).Found());
    EXPECT_FALSE(FindInDocument(doc, u"没有", {}, 3, kBackward).Found());
    EXPECT_FALSE(FindInDocument(doc, u"", {}, 3, kForward).Found());
}

// A match never runs across paragraphs, even when the needle holds a line break.
TEST(DocumentSearch, NeverAcrossParagraphs) {
    const TextDocument doc = Plain(QStringLiteral("前半\n后半\r\n再来"));
    EXPECT_FALSE(FindInDocument(doc, u"半后", {}, 0, kForward).Found());
    EXPECT_FALSE(FindInDocument(doc, u"半再", {}, 0, kForward).Found());
    EXPECT_EQ(FindInDocument(doc, u"后半", {}, 0, kForward).start, 3);
}

// Formatting runs are not in the text, so a match runs across them.
TEST(DocumentSearch, RichTextMatchesAcrossRuns) {
    const TextDocument doc = LoadDocument(QByteArrayLiteral(
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}ab{\\b cd}{\\i\\fs40 ef}\\par gh}"));
    ASSERT_TRUE(doc.IsRich());
    const SearchMatch m = FindInDocument(doc, u"BCDE", {}, 0, kForward);
    EXPECT_EQ(m.start, 1);
    EXPECT_EQ(m.length, 4);
    EXPECT_FALSE(FindInDocument(doc, u"fg", {}, 0, kForward).Found());
}

// A big GBK document read block by block: words planted across the file's
// 64 KB blocks and the search's own windows are found exactly where they are,
// both ways, as a search of the whole text would find them.
TEST(DocumentSearch, FindsAcrossBlockAndWindowEdges) {
    QString text = test::ChineseLikeText(300 * 1024, 7);
    text.replace(u'书', u'的').replace(u'書', u'的');
    const QString word = QStringLiteral("讀書人");
    // Around each window edge and at the units where GBK blocks of 64 KB end.
    std::vector<qsizetype> planted;
    for (qsizetype edge : {qsizetype{65536}, qsizetype{131072}, qsizetype{32768}, qsizetype{98304}})
        for (qsizetype d : {-2, -1, 0, 1})
            planted.push_back(edge + d * 7);
    for (qsizetype p : planted) {
        for (qsizetype k = 0; k < word.size(); ++k)
            if (text[p + k] == u'\n')
                text[p + k] = u'的';
        text.replace(p, word.size(), word);
    }
    planted.push_back(0);
    planted.push_back(text.size() - word.size());
    text.replace(0, word.size(), word);
    text.replace(text.size() - word.size(), word.size(), word);
    QStringEncoder gbk("GB18030");
    const TextDocument doc = LoadDocument(QByteArray(gbk(text)));
    ASSERT_EQ(doc.Text(), text);
    std::sort(planted.begin(), planted.end());
    for (qsizetype p : planted) {
        SearchMatch m = FindInDocument(doc, u"读书人", {}, p, kForward);
        EXPECT_EQ(m.start, p);
        EXPECT_EQ(m.length, 3);
        m = FindInDocument(doc, u"读书人", {}, p + 1, kBackward);
        EXPECT_EQ(m.start, p);
    }
    const SearchCount count = CountInDocument(doc, u"读书人", {}, planted[3]);
    EXPECT_EQ(count.total, static_cast<qsizetype>(planted.size()));
    EXPECT_EQ(count.before, 3);
    // From just past each, the next one (wrapping past the last to the first).
    for (std::size_t i = 0; i < planted.size(); ++i) {
        const SearchMatch m = FindInDocument(doc, u"讀書人", {}, planted[i] + 1, kForward);
        EXPECT_EQ(m.start, planted[(i + 1) % planted.size()]);
        EXPECT_EQ(m.wrapped, i + 1 == planted.size());
    }
}

// Typed text in the shown copy is searched as it shows.
TEST(DocumentSearch, FindsTypedText) {
    TextDocument doc = Plain(QStringLiteral("甲乙丙丁"));
    doc.text.Replace(2, 2, u"书中自有");
    EXPECT_EQ(FindInDocument(doc, u"乙書中", {}, 0, kForward).start, 1);
}

TEST(DocumentSearch, CancelledSearchFindsNothing) {
    const TextDocument doc = Plain(QStringLiteral("书书书"));
    const std::atomic<bool> cancel = true;
    EXPECT_FALSE(FindInDocument(doc, u"书", {}, 0, kForward, &cancel).Found());
}

// Off the window's thread: the latest search reports, the one it replaced never does.
TEST(DocumentSearch, ReportsTheLatestSearchOnly) {
    const auto doc = std::make_shared<const TextDocument>(
        LoadDocument((test::ChineseLikeText(2 << 20, 3) + QStringLiteral("终点")).toUtf8()));
    DocumentSearch search;
    QSignalSpy finished(&search, &DocumentSearch::Finished);
    search.Start(doc, QStringLiteral("终点"), {}, 0, kForward);
    search.Start(doc, QStringLiteral("的"), {}, 0, kBackward);
    ASSERT_TRUE(finished.wait(10000));
    QCoreApplication::processEvents();
    ASSERT_EQ(finished.size(), 1);
    const auto m = finished[0][0].value<SearchMatch>();
    EXPECT_TRUE(m.Found());
    EXPECT_EQ(doc->At(m.start), u'的');
    EXPECT_FALSE(search.IsRunning());
}

// The reader types on while the search runs: it finds in the text as it was
// when it started, the word at its end, not where it was typed since, and
// counts it there; the text shown has changed meanwhile.
TEST(DocumentSearch, FindsWhatWasShownWhenItStarted) {
    const QString word = QStringLiteral("终点");
    test::Reader r(test::PlainDocument(test::ChineseLikeText(2 << 20, 3) + word));
    r.editor.Type(QStringLiteral("起")); // edited: searched through its text, not its bytes
    const std::shared_ptr<const TextDocument> started = r.editor.Shared();
    const SearchMatch want = FindInDocument(*started, word, {}, 0, kForward);
    ASSERT_EQ(want.start, started->Size() - word.size());
    DocumentSearch search;
    QSignalSpy finished(&search, &DocumentSearch::Finished);
    QSignalSpy counted(&search, &DocumentSearch::Counted);
    search.Start(r.editor.Shared(), word, {}, 0, kForward);
    r.cursor.Select(r.Size() - word.size(), r.Size());
    r.editor.Delete();
    r.cursor.Select(0, 0);
    r.editor.Type(word);
    ASSERT_TRUE(finished.wait(10000));
    const auto m = finished[0][0].value<SearchMatch>();
    EXPECT_EQ(m.start, want.start);
    EXPECT_EQ(m.length, want.length);

    search.StartCount(started, word, {}, 0);
    r.editor.Undo();
    r.cursor.Select(0, 0);
    r.editor.Type(word + word);
    ASSERT_TRUE(counted.wait(10000));
    EXPECT_EQ(counted[0][0].value<SearchCount>().total, 1);
    EXPECT_EQ(FindInDocument(r.cursor.Document(), word, {}, 0, kForward).start, 0);
}

} // namespace
} // namespace lirabo
