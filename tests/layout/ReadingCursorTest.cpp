/*
 * Drives a ReadingCursor through key steps on plain documents, each wrapped in a test::Reader, and
 * checks the selection anchor, caret and reading position that result. The table test replays each
 * case's presses from a fresh reader, so cases never share state. The paging test first takes the
 * last page's top from the cursor's layout, then checks clamping, page steps, scrolling and
 * selection against that line start.
 */
#include "layout/ReadingCursor.h"

#include "tests/layout/TestReader.h"
#include "tests/support/TestDocuments.h"

#include <gtest/gtest.h>
#include <vector>

namespace lirabo {
namespace {

using Step = ReadingCursor::Step;
using test::Reader;

// 甲0 … 戊4, 己6 庚7, an empty paragraph at 9, 辛10 壬11 癸12; 13 in all.
const QString kShort = QStringLiteral("甲乙丙丁戊\n己庚\n\n辛壬癸");

TEST(ReadingCursor, KeysMoveTheCaretAndExtendTheSelection) {
    struct Press {
        Step step;
        // With shift the anchor stays put and the selection grows; without it the anchor follows
        // the caret, so a plain move drops any selection.
        bool shift = false;
    };
    struct Case {
        const char* name;
        std::vector<Press> keys;
        // Expected values after the last press; an anchor equal to the caret means nothing is
        // selected.
        qsizetype anchor, caret;
        // Defaults to kShort; only the surrogate cases bring their own text.
        QString text = kShort;
    };
    // Example from the table: in "a😀bc" the emoji takes offsets 1 and 2, so two right steps reach
    // 3 and a shift+right then selects from 3 to 4.
    const Case cases[] = {
        {"right", {{Step::CharacterRight}, {Step::CharacterRight}}, 2, 2},
        {"shift+right", {{Step::CharacterRight, true}, {Step::CharacterRight, true}}, 0, 2},
        {"a plain move drops the selection",
         {{Step::CharacterRight, true}, {Step::CharacterRight}},
         2,
         2},
        {"left at the start stays", {{Step::CharacterLeft}}, 0, 0},
        {"right crosses the separator", {{Step::LineEnd}, {Step::CharacterRight}}, 6, 6},
        {"left crosses back",
         {{Step::LineEnd}, {Step::CharacterRight}, {Step::CharacterLeft}},
         5,
         5},
        {"down through the empty paragraph",
         {{Step::LineDown}, {Step::LineDown}, {Step::LineDown}},
         10,
         10},
        {"down on the last line goes to its end",
         {{Step::DocumentEnd}, {Step::LineStart}, {Step::LineDown}},
         13,
         13},
        {"up on the first line goes to its start", {{Step::LineEnd}, {Step::LineUp}}, 0, 0},
        {"down keeps the column past short lines",
         {{Step::LineEnd}, {Step::LineDown}, {Step::LineDown}, {Step::LineDown}},
         13,
         13},
        {"shift+down", {{Step::LineDown, true}}, 0, 6},
        {"shift+end, shift+home comes back",
         {{Step::LineEnd, true}, {Step::LineStart, true}},
         0,
         0},
        {"ctrl+end, shift+home", {{Step::DocumentEnd}, {Step::LineStart, true}}, 13, 10},
        {"ctrl+shift+end", {{Step::DocumentEnd, true}}, 0, 13},
        {"ctrl+home", {{Step::DocumentEnd}, {Step::DocumentStart}}, 0, 0},
        {"page down on the only page goes to the end", {{Step::PageDown}}, 13, 13},
        {"shift+page down, then shift+page up",
         {{Step::PageDown, true}, {Step::PageUp, true}},
         0,
         0},
        {"shift+page up from the end", {{Step::DocumentEnd}, {Step::PageUp, true}}, 13, 0},
        {"a surrogate pair is one step",
         {{Step::CharacterRight}, {Step::CharacterRight}, {Step::CharacterRight, true}},
         3,
         4,
         QStringLiteral("a😀bc")},
        {"and back",
         {{Step::LineEnd}, {Step::CharacterLeft}, {Step::CharacterLeft}},
         1,
         1,
         QStringLiteral("a😀b")},
    };
    // A new Reader per case, so every key sequence starts at offset 0 with no selection.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reader r(test::PlainDocument(c.text));
        for (const auto& k : c.keys)
            r.cursor.Move(k.step, k.shift);
        EXPECT_EQ(r.cursor.SelectionAnchor(), c.anchor);
        EXPECT_EQ(r.cursor.Caret(), c.caret);
        // kShort and the surrogate texts all fit on one page, so no move scrolls.
        EXPECT_EQ(r.cursor.ReadingPosition(), 0) << "all of it is on the page";
    }

    Reader r(test::PlainDocument(kShort));
    r.cursor.Move(Step::CharacterRight);
    r.cursor.SelectAll();
    EXPECT_EQ(r.cursor.SelectionStart(), 0);
    EXPECT_EQ(r.cursor.SelectionEnd(), r.Size());
    // Anchor 40 is clamped to Size, 13, while the caret stays at 2, so the anchor may lie after
    // the caret.
    r.cursor.Select(40, 2); // clamped to the document
    EXPECT_EQ(r.cursor.SelectionAnchor(), r.Size());
    EXPECT_EQ(r.cursor.Caret(), 2);
}

TEST(ReadingCursor, PagingStopsAtTheLastPage) {
    Reader r(test::PlainDocument(test::ChineseLikeText(60000, 5)));
    ReadingLayout& layout = r.cursor.Layout();
    // The last page's top line start is as far as any reading position may go; 60000 units make it
    // lie past 0.
    const qsizetype lastTop = layout.LineStart(r.cursor.LastPageTop());
    ASSERT_GT(lastTop, 0);

    // A place past the end shows the last page, the caret at its top.
    r.cursor.SetReadingPosition(r.Size() + 100);
    // The reading position clamps to lastTop, and the caret goes there too.
    EXPECT_EQ(r.cursor.ReadingPosition(), lastTop);
    EXPECT_EQ(r.cursor.Caret(), lastTop);

    // From a few pages before, Page Down walks there and no further; the caret,
    // which followed the top, stays at the top line's start.
    r.cursor.SetReadingPosition(lastTop - 3000);
    qsizetype top = r.cursor.ReadingPosition();
    // The bound of 20 presses ends the loop even if PageDown stops advancing short of lastTop.
    for (int i = 0; i < 20 && top < lastTop; ++i) {
        r.cursor.Move(Step::PageDown);
        EXPECT_GT(r.cursor.ReadingPosition(), top);
        top = r.cursor.ReadingPosition();
        EXPECT_LE(top, lastTop);
        EXPECT_EQ(r.cursor.Caret(), top);
    }
    ASSERT_EQ(top, lastTop);

    // On the last page, scrolling down does nothing and Page Down takes the caret to the end.
    r.cursor.ScrollByLines(5);
    EXPECT_EQ(r.cursor.ReadingPosition(), lastTop);
    r.cursor.Move(Step::PageDown);
    EXPECT_EQ(r.cursor.ReadingPosition(), lastTop);
    EXPECT_EQ(r.cursor.Caret(), r.Size());
    // With the caret already at Size, shift+PageDown leaves anchor and caret both at the end, so
    // nothing is selected.
    r.cursor.Move(Step::PageDown, true);
    EXPECT_FALSE(r.cursor.HasSelection());

    // Shift+Page Up selects back from the end, a page up.
    r.cursor.Move(Step::PageUp, true);
    // Shift+PageUp scrolls a page back from lastTop while the anchor stays at Size.
    EXPECT_LT(r.cursor.ReadingPosition(), lastTop);
    EXPECT_EQ(r.cursor.SelectionEnd(), r.Size());
    EXPECT_LT(r.cursor.SelectionStart(), lastTop);

    // Ctrl+End from the start: the last page, the caret at the very end.
    r.cursor.Move(Step::DocumentStart);
    EXPECT_EQ(r.cursor.ReadingPosition(), 0);
    // From position 0, DocumentEnd scrolls straight to lastTop and puts the caret at Size.
    r.cursor.Move(Step::DocumentEnd);
    EXPECT_EQ(r.cursor.ReadingPosition(), lastTop);
    EXPECT_EQ(r.cursor.Caret(), r.Size());
}

} // namespace
} // namespace lirabo
