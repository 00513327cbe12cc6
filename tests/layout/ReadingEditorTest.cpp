#include "layout/ReadingEditor.h"

#include "document/ByteSource.h"
#include "document/EncodedText.h"
#include "document/PlainTextDecoder.h"
#include "document/TextBlockIndex.h"
#include "tests/layout/TestReader.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestDocuments.h"

#include <functional>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace lirabo {
namespace {

using Step = ReadingCursor::Step;
using test::Reader;

// 第0 一1 段2 文3 字4, 第6 二7 段8; 9 in all.
const QString kOriginal = QStringLiteral("第一段文字\n第二段");

// Each edit, then undo and redo: the text and where the caret goes each time.
TEST(ReadingEditor, UndoAndRedoEachEdit) {
    struct Case {
        const char* name;
        std::function<void(Reader&)> edit;
        QString edited;
        qsizetype caretEdited;
        QString undone = kOriginal; // after one undo
        qsizetype caretUndone = 0;
    };
    const Case cases[] = {
        {"a typed run, its backspace included, is one step",
         [](Reader& r) {
             r.editor.Type(QStringLiteral("你"));
             r.editor.Type(QStringLiteral("好"));
             r.editor.Backspace();
         },
         QStringLiteral("你第一段文字\n第二段"), 1},
        {"typing replaces the selection in one step",
         [](Reader& r) {
             r.cursor.Move(Step::CharacterRight, true);
             r.cursor.Move(Step::CharacterRight, true);
             r.editor.Type(QStringLiteral("甲"));
         },
         QStringLiteral("甲段文字\n第二段"), 1, kOriginal, 2},
        {"return is a step of its own",
         [](Reader& r) {
             r.editor.Type(QStringLiteral("a"));
             r.editor.NewParagraph();
             r.editor.Type(QStringLiteral("b"));
         },
         QStringLiteral("a\nb第一段文字\n第二段"), 3, QStringLiteral("a\n第一段文字\n第二段"), 2},
        {"delete merges the paragraphs",
         [](Reader& r) {
             r.cursor.Move(Step::LineEnd);
             r.editor.Delete();
         },
         QStringLiteral("第一段文字第二段"), 5, kOriginal, 5},
        {"paste over a selection splits paragraphs",
         [](Reader& r) {
             r.cursor.Move(Step::LineEnd, true);
             r.editor.Paste(QStringLiteral("x\ny"));
         },
         QStringLiteral("x\ny\n第二段"), 3, kOriginal, 5},
        {"cut",
         [](Reader& r) {
             r.cursor.Move(Step::DocumentEnd);
             r.cursor.Move(Step::LineStart, true);
             r.editor.Cut();
         },
         QStringLiteral("第一段文字\n"), 6, kOriginal, 6},
        {"a pre-edit changes nothing, its commit is typed",
         [](Reader& r) {
             r.cursor.SetReadingPosition(6);
             r.editor.InputMethod(QStringLiteral("di"), 2, {}, {}, 0, 0);
             EXPECT_EQ(r.cursor.Preedit(), QStringLiteral("di"));
             EXPECT_EQ(r.Text(), kOriginal);
             r.editor.InputMethod({}, 0, {}, QStringLiteral("弟"), 0, 0);
             EXPECT_TRUE(r.cursor.Preedit().isEmpty());
         },
         QStringLiteral("第一段文字\n弟第二段"), 7, kOriginal, 6},
        {"a commit replaces text before the caret",
         [](Reader& r) {
             r.cursor.Move(Step::DocumentEnd);
             r.editor.InputMethod({}, 0, {}, QStringLiteral("X"), -2, 2);
         },
         QStringLiteral("第一段文字\n第X"), 8, kOriginal, 9},
        {"but only within the caret's paragraph",
         [](Reader& r) {
             r.cursor.Move(Step::DocumentEnd);
             r.editor.InputMethod({}, 0, {}, QStringLiteral("X"), -5, 5);
         },
         QStringLiteral("第一段文字\nX"), 7, kOriginal, 9},
        {"a replacement's ends in either order, clamped",
         [](Reader& r) { r.editor.Replace(100, 3, QStringLiteral("Z")); },
         QStringLiteral("第一段Z"), 4, kOriginal, 9},
    };
    const auto shown = test::PlainDocument(kOriginal);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reader r(shown);
        c.edit(r);
        EXPECT_EQ(r.Text(), c.edited);
        EXPECT_EQ(r.cursor.Caret(), c.caretEdited);
        EXPECT_FALSE(r.cursor.HasSelection());
        EXPECT_EQ(shown->Text(), kOriginal) << "the edits are the private copy's";
        r.editor.Undo();
        EXPECT_EQ(r.Text(), c.undone);
        EXPECT_EQ(r.cursor.Caret(), c.caretUndone);
        r.editor.Redo();
        EXPECT_EQ(r.Text(), c.edited);
        EXPECT_EQ(r.cursor.Caret(), c.caretEdited);
        r.editor.Redo(); // nothing left to redo
        EXPECT_EQ(r.Text(), c.edited);
    }
}

TEST(ReadingEditor, ANewEditDropsWhatWasUndoneAndANewDocumentEverything) {
    Reader r(test::PlainDocument(kOriginal));
    r.editor.Undo(); // nothing to undo yet
    EXPECT_EQ(r.Text(), kOriginal);
    r.editor.Type(QStringLiteral("甲"));
    r.editor.Undo();
    r.editor.Type(QStringLiteral("乙"));
    r.editor.Redo();
    EXPECT_EQ(r.Text(), QStringLiteral("乙") + kOriginal);

    r.editor.Paste({}); // an empty clipboard pastes nothing
    r.editor.Cut();     // nor is anything cut without a selection
    EXPECT_EQ(r.Text(), QStringLiteral("乙") + kOriginal);

    r.editor.SetDocument(test::PlainDocument(kOriginal));
    r.editor.Undo();
    EXPECT_EQ(r.Text(), kOriginal);
    EXPECT_EQ(r.cursor.Caret(), 0);
}

// What is stored as the reader's place: the top line in the document's own offsets.
qsizetype StoredPlace(const Reader& r) {
    return r.cursor.Document().OriginalOffset(r.cursor.ReadingPosition());
}

// Typing above the place, below it, deleting above it and undoing: the place
// stored is where the reader is in the document as opened.
TEST(ReadingEditor, ThePlaceIsStoredInTheDocumentsOwnOffsets) {
    const auto shown = test::PlainDocument(test::ChineseLikeText(40000, 4));
    qsizetype place = 0;
    {
        Reader r(shown);
        r.cursor.SetReadingPosition(20000);
        place = r.cursor.ReadingPosition();
        ASSERT_GT(place, 19000);
    }
    struct Case {
        const char* name;
        std::function<void(Reader&)> edit;
        qsizetype shift; // how far the place's line moved in the edited copy
    };
    const Case cases[] = {
        {"Return 46 times at the start",
         [](Reader& r) {
             for (int i = 0; i < 46; ++i)
                 r.editor.NewParagraph();
         },
         46},
        {"typing and pasting above",
         [](Reader& r) {
             r.cursor.Move(Step::CharacterRight);
             r.editor.Type(QStringLiteral("上面"));
             r.editor.Paste(QStringLiteral("一\n二\n"));
         },
         6},
        {"deleting above",
         [](Reader& r) {
             r.cursor.Select(300, 1500);
             r.editor.Backspace();
             r.editor.Delete();
         },
         -1201},
        {"typing below",
         [](Reader& r) {
             r.cursor.SetReadingPosition(r.cursor.ReadingPosition() + 25000);
             r.editor.Type(QStringLiteral("下面\n的字"));
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reader r(shown);
        c.edit(r);
        r.cursor.SetReadingPosition(place + c.shift); // back to where the reader was
        ASSERT_EQ(r.cursor.Document().Mid(r.cursor.ReadingPosition(), 20), shown->Mid(place, 20));
        EXPECT_EQ(StoredPlace(r), place);
        // Undone, the copy is the document again, offset for offset.
        for (int undo = 0; undo < 100 && r.Text() != shown->Text(); ++undo)
            r.editor.Undo();
        ASSERT_EQ(r.Text(), shown->Text());
        r.cursor.SetReadingPosition(place);
        EXPECT_EQ(StoredPlace(r), place);
        for (const qsizetype at : {qsizetype{0}, qsizetype{299}, qsizetype{1500}, shown->Size()})
            EXPECT_EQ(r.cursor.Document().OriginalOffset(at), at) << at;
    }
}

// A document of `units` characters, without a file of that size: every block
// reads the same 64 KiB of short lines.
std::shared_ptr<const TextDocument> LongDocument(qint64 units) {
    QByteArray chunk;
    while (chunk.size() < kTextBlockBytes)
        chunk += "The same line of a very long book, over and over.\n";
    chunk.truncate(kTextBlockBytes - 1);
    chunk += '\n';
    const auto newlines = static_cast<qint64>(chunk.count('\n'));
    std::vector<TextBlock> blocks;
    for (qint64 at = 0; at < units; at += kTextBlockBytes) {
        const qint64 n = std::min(kTextBlockBytes, units - at);
        blocks.push_back(
            {0, n, n,
             n == kTextBlockBytes ? newlines : QByteArrayView(chunk).first(n).count('\n')});
    }
    auto doc = std::make_shared<TextDocument>();
    doc->text = TextPieces(std::make_shared<EncodedText>(ByteSource::FromBytes(chunk),
                                                         QStringLiteral("UTF-8"), blocks));
    doc->format = "plain";
    doc->encoding = "UTF-8";
    return doc;
}

// The most a document may hold, then Returns at its end or start: the copy
// never grows past what a 32-bit position names, and the place stored stays
// the document's own, inside it.
TEST(ReadingEditor, TypingNeverTakesTheCopyPastTheLimit) {
    const auto full = LongDocument(kMaxDocumentUnits);
    ASSERT_EQ(full->Size(), kMaxDocumentUnits);
    Reader r(full);
    r.cursor.Move(Step::DocumentEnd);
    const qsizetype lastPage = r.cursor.ReadingPosition();
    for (int i = 0; i < 60; ++i)
        r.editor.NewParagraph();
    r.editor.Type(QStringLiteral("字"));
    r.editor.Paste(QStringLiteral("贴"));
    r.cursor.Move(Step::DocumentEnd);
    EXPECT_EQ(r.cursor.Document().Size(), kMaxDocumentUnits) << "nothing was added";
    EXPECT_EQ(r.cursor.ReadingPosition(), lastPage);
    EXPECT_EQ(StoredPlace(r), lastPage);
    r.editor.Backspace(); // room for one
    r.editor.Type(QStringLiteral("甲乙"));
    r.editor.Type(QStringLiteral("丙"));
    EXPECT_EQ(r.cursor.Document().Size(), kMaxDocumentUnits);
    EXPECT_EQ(r.cursor.Document().Mid(kMaxDocumentUnits - 2, 2),
              full->Mid(kMaxDocumentUnits - 2, 1) + QStringLiteral("丙"));

    // Thirty short of it: thirty of sixty Returns at the start are made.
    const auto nearly = LongDocument(kMaxDocumentUnits - 30);
    Reader s(nearly);
    s.cursor.Move(Step::DocumentEnd);
    const qsizetype unedited = s.cursor.ReadingPosition();
    s.cursor.Move(Step::DocumentStart);
    for (int i = 0; i < 60; ++i)
        s.editor.NewParagraph();
    s.cursor.Move(Step::DocumentEnd);
    EXPECT_EQ(s.cursor.Document().Size(), kMaxDocumentUnits);
    EXPECT_EQ(s.cursor.ReadingPosition(), unedited + 30);
    EXPECT_EQ(StoredPlace(s), unedited);
    s.editor.Undo();
    EXPECT_EQ(s.cursor.Document().Size(), kMaxDocumentUnits - 1);
}

// What each edit tells the view for screen readers: where, what went and how much
// came, also for undo and redo, which put back whole paragraphs.
TEST(ReadingEditor, EachEditTellsWhatItChanged) {
    Reader r(test::PlainDocument(QStringLiteral("天色渐暗\n山路\n")));
    struct Told {
        qsizetype at, removed, inserted;
        QString removedText;
        bool operator==(const Told&) const = default;
    };
    std::vector<Told> told;
    r.editor.onChange = [&told](const TextChange& c) {
        told.push_back({c.at, c.removed, c.inserted, c.removedText});
    };
    const auto take = [&told] { return std::exchange(told, {}); };
    r.cursor.Move(Step::CharacterRight);
    r.cursor.Move(Step::CharacterRight);
    r.editor.Type(QStringLiteral("书"));
    EXPECT_EQ(take(), (std::vector<Told>{{2, 0, 1, {}}}));
    r.editor.Backspace();
    EXPECT_EQ(take(), (std::vector<Told>{{2, 1, 0, QStringLiteral("书")}}));
    r.editor.Backspace();
    EXPECT_EQ(take(), (std::vector<Told>{{1, 1, 0, QStringLiteral("色")}}));
    r.editor.Delete();
    EXPECT_EQ(take(), (std::vector<Told>{{1, 1, 0, QStringLiteral("渐")}}));
    r.editor.NewParagraph();
    EXPECT_EQ(take(), (std::vector<Told>{{1, 0, 1, {}}}));
    ASSERT_EQ(r.Text(), QStringLiteral("天\n暗\n山路\n"));

    r.editor.Undo();
    EXPECT_EQ(take(), (std::vector<Told>{{1, 1, 0, QStringLiteral("\n")}}));
    r.editor.Redo();
    EXPECT_EQ(take(), (std::vector<Told>{{1, 0, 1, {}}}));

    // Cut and paste over a selection: removed, and replaced.
    r.cursor.Select(4, 6);
    r.editor.Cut();
    EXPECT_EQ(take(), (std::vector<Told>{{4, 2, 0, QStringLiteral("山路")}}));
    r.cursor.Select(0, 1);
    r.editor.Paste(QStringLiteral("夜色"));
    EXPECT_EQ(take(), (std::vector<Told>{{0, 1, 2, QStringLiteral("天")}}));
    r.editor.Undo();
    EXPECT_EQ(take(), (std::vector<Told>{{0, 2, 1, QStringLiteral("夜色")}}));
    // A surrogate pair goes whole; nothing to delete at the end tells nothing.
    const qsizetype caret = r.cursor.Caret();
    r.editor.Type(QStringLiteral("\U0002000B"));
    EXPECT_EQ(take(), (std::vector<Told>{{caret, 0, 2, {}}}));
    r.editor.Backspace();
    EXPECT_EQ(take(), (std::vector<Told>{{caret, 2, 0, QStringLiteral("\U0002000B")}}));
    r.cursor.Move(Step::DocumentEnd);
    r.editor.Delete();
    EXPECT_TRUE(take().empty());
}

// A file's text as the background pass hands it over: its first `first` blocks,
// then all of them. Small blocks, so that the first ones end inside a paragraph.
struct CountedFurther {
    explicit CountedFurther(const QString& whole) {
        const auto source = ByteSource::FromBytes(whole.toUtf8());
        std::vector<TextBlock> blocks;
        EXPECT_TRUE(
            IndexTextBlocks(*source, 0, QStringLiteral("UTF-8"), blocks, kNoUnitLimit, 300));
        const auto make = [&](std::size_t n) {
            auto doc = std::make_shared<TextDocument>();
            doc->text = TextPieces(std::make_shared<EncodedText>(
                source, QStringLiteral("UTF-8"),
                std::vector<TextBlock>(blocks.begin(), blocks.begin() + static_cast<long>(n))));
            doc->format = "plain";
            return doc;
        };
        first = make(blocks.size() / 3);
        all = make(blocks.size());
    }
    std::shared_ptr<const TextDocument> first, all;
};

// The document grows at its end while the reader reads and types: what was
// typed stays, undo and redo still give back exactly the text they took
// (the text that grew onto the last paragraph included), the caret and the
// selection stay, and every place maps to the document's own offset.
TEST(ReadingEditor, TheDocumentGrowsUnderTheEdits) {
    const QString whole = test::ChineseLikeText(6000, 7);
    const CountedFurther counted(whole);
    const qsizetype end = counted.first->Size();
    ASSERT_NE(whole[end - 1], u'\n') << "the first blocks end inside a paragraph";
    const QString typed = QStringLiteral("书");
    struct Case {
        const char* name;
        std::function<void(Reader&)> before; // before the document grows
        std::function<void(Reader&)> after;  // then, after it grew
        QString text;                        // what the reader sees in the end
    };
    const Case cases[] = {
        {"nothing typed: the selection stays", [](Reader& r) { r.cursor.Select(10, 30); },
         [](Reader& r) {
             EXPECT_EQ(r.cursor.SelectionStart(), 10);
             EXPECT_EQ(r.cursor.SelectionEnd(), 30);
         },
         whole},
        {"typed at the end, undone after",
         [&](Reader& r) {
             r.cursor.Select(end, end);
             r.editor.Type(typed);
         },
         [&](Reader& r) {
             EXPECT_EQ(r.cursor.Caret(), end + 1);
             ASSERT_EQ(r.Text(), QString(whole).insert(end, typed));
             r.editor.Undo();
         },
         whole},
        {"a selection up to the end deleted, undone and redone after",
         [&](Reader& r) {
             r.cursor.Select(end - 50, end);
             r.editor.Delete();
         },
         [](Reader& r) {
             r.editor.Undo();
             r.editor.Redo();
         },
         QString(whole).remove(end - 50, 50)},
        {"typed at the end and undone, redone after",
         [&](Reader& r) {
             r.cursor.Select(end, end);
             r.editor.Type(typed);
             r.editor.Undo();
         },
         [](Reader& r) { r.editor.Redo(); }, QString(whole).insert(end, typed)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reader r(counted.first);
        c.before(r);
        const qsizetype place = StoredPlace(r);
        r.editor.Grow(counted.all);
        EXPECT_EQ(StoredPlace(r), place);
        c.after(r);
        ASSERT_EQ(r.Text(), c.text);
        const qsizetype shift = c.text.size() - whole.size();
        EXPECT_EQ(r.cursor.Document().OriginalOffset(r.Size() - 100), whole.size() - 100);
        EXPECT_EQ(r.cursor.Document().OriginalOffset(end + std::max<qsizetype>(shift, 0) + 1),
                  end + std::max<qsizetype>(shift, 0) + 1 - shift);
        for (int undo = 0; undo < 10 && r.editor.CanUndo(); ++undo)
            r.editor.Undo();
        EXPECT_EQ(r.Text(), whole);
    }
}

// A search on another thread reads what Shared gave while the reader goes on:
// the document as given is shared itself, and the edited copy is never written
// while it is held: each edit, undo, redo or growth then goes to a copy of its
// own. Once let go, the copy is written in place again, not copied per key.
TEST(ReadingEditor, WhatASearchHoldsNeverChangesUnderIt) {
    const QString whole = test::ChineseLikeText(6000, 5);
    const CountedFurther counted(whole);
    const qsizetype end = counted.first->Size();
    struct Case {
        const char* name;
        std::function<void(Reader&)> edit;
    };
    const Case cases[] = {
        {"typing", [](Reader& r) { r.editor.Type(QStringLiteral("又")); }},
        {"deleting", [](Reader& r) { r.editor.Backspace(); }},
        {"undo", [](Reader& r) { r.editor.Undo(); }},
        {"growing", [&](Reader& r) { r.editor.Grow(counted.all); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reader r(counted.first);
        EXPECT_EQ(r.editor.Shared(), counted.first); // the document itself, not a copy
        r.cursor.Select(end - 3, end - 3);
        r.editor.Type(QStringLiteral("书"));
        std::shared_ptr<const TextDocument> held = r.editor.Shared();
        const QString before = held->Text();
        ASSERT_EQ(before, QString(whole.left(end)).insert(end - 3, u'书'));
        c.edit(r);
        ASSERT_NE(r.Text(), before);
        EXPECT_EQ(held->Text(), before);
        EXPECT_EQ(held->Size(), before.size());
        EXPECT_EQ(held->ParagraphCount(), static_cast<std::size_t>(before.count(u'\n')) + 1);

        held.reset();
        const TextDocument* copy = &r.cursor.Document();
        r.editor.Type(QStringLiteral("字"));
        EXPECT_EQ(&r.cursor.Document(), copy);
    }
}

} // namespace
} // namespace lirabo
