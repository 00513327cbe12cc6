#include "layout/ReadingLayout.h"

#include "tests/support/TestDocuments.h"

#include <QFont>
#include <QTextLayout>
#include <QTextOption>
#include <gtest/gtest.h>
#include <memory>

namespace lirabo {
namespace {

QFont ReadingFont() {
    QFont f(QStringLiteral("WenQuanYi Micro Hei"));
    f.setPointSize(18);
    return f;
}

int ToX(qsizetype v) {
    return static_cast<int>(v);
}

struct Fixture {
    explicit Fixture(std::shared_ptr<const TextDocument> d, qreal width = 974) : doc(std::move(d)) {
        layout.SetFont(ReadingFont());
        layout.SetWidth(width);
        layout.SetDocument(doc.get());
    }
    std::shared_ptr<const TextDocument> doc;
    ReadingLayout layout;
};

// Short paragraphs, empty ones and a paragraph of several pieces.
std::shared_ptr<const TextDocument> MixedDocument() {
    QString text = test::ChineseLikeText(20000, 7);
    text += u"\n\n";
    text += test::ChineseLikeText(30000, 8).remove(u'\n');
    text += u'\n';
    text += test::ChineseLikeText(5000, 9);
    return test::PlainDocument(text);
}

TEST(ReadingLayout, LinesTileTheDocumentBothWays) {
    Fixture f(MixedDocument());
    ReadingLayout& l = f.layout;
    const TextDocument& doc = *f.doc;
    std::vector<LinePos> lines{LinePos{}};
    EXPECT_EQ(l.LineStart(lines.back()), 0);
    for (LinePos p = lines.back(); l.NextLine(p);) {
        const LinePos prev = lines.back();
        const qsizetype start = l.LineStart(p);
        if (p.paragraph == prev.paragraph) {
            EXPECT_EQ(start, l.LineEnd(prev)); // across rows and pieces alike
        } else {
            EXPECT_EQ(start, doc.ParagraphStart(p.paragraph));
        }
        EXPECT_GT(l.LineHeight(p), 0);
        // Every offset of the line finds the line.
        EXPECT_EQ(l.LineAt(start), p);
        if (l.LineEnd(p) - start > 1) {
            EXPECT_EQ(l.LineAt((start + l.LineEnd(p)) / 2), p);
        }
        lines.push_back(p);
    }
    EXPECT_EQ(lines.back(), l.LastLine());
    EXPECT_EQ(l.LineEnd(lines.back()), doc.Size());
    int mostPieces = 0;
    for (std::size_t i = 0; i < doc.ParagraphCount(); ++i)
        mostPieces = std::max(mostPieces, l.PieceCount(i));
    EXPECT_GE(mostPieces, 7) << "the long paragraph is cut";
    LinePos back = lines.back();
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        EXPECT_EQ(back, *it);
        if (!l.PreviousLine(back)) {
            EXPECT_EQ(it + 1, lines.rend());
            break;
        }
    }
    EXPECT_LE(l.CachedPieces(), ReadingLayout::kCachePieces);
}

TEST(ReadingLayout, HugeParagraphCostsOnePieceAnywhere) {
    // Two million characters without a line break, and a line of one endless word.
    struct Case {
        QString text;
        bool cjk;
    };
    const Case cases[] = {{test::ChineseLikeText(2'000'000, 3).remove(u'\n'), true},
                          {QString(300'000, u'a'), false}};
    for (const auto& c : cases) {
        Fixture f(test::PlainDocument(c.text));
        ReadingLayout& l = f.layout;
        const qsizetype target = c.text.size() * 2 / 3;
        const LinePos line = l.LineAt(target);
        EXPECT_LE(l.CachedPieces(), 1u);
        // Only the cuts of the place's stretch are looked for.
        EXPECT_LE(l.KeptCuts(), static_cast<std::size_t>(ReadingLayout::kRestartPieces) + 1);
        EXPECT_LE(l.LineStart(line), target);
        EXPECT_GT(l.LineEnd(line), target);
        const int count = l.PieceCount(0);
        for (int k = line.piece - 2; k <= line.piece + 2; ++k) {
            const qsizetype len = l.PieceEnd(0, k) - l.PieceStart(0, k);
            // A cut moves back at most kBreakSearch to a break opportunity.
            EXPECT_LT(len, ReadingLayout::kPieceLength + ReadingLayout::kBreakSearch);
            EXPECT_GT(len, ReadingLayout::kPieceLength - ReadingLayout::kBreakSearch);
            EXPECT_EQ(l.PieceEnd(0, k), l.PieceStart(0, k + 1));
            const int stretch = k / ReadingLayout::kRestartPieces * ReadingLayout::kRestartPieces;
            if (!c.cjk) {
                // One endless word wraps anywhere, into lines of one length: a cut is a
                // whole number of them from its stretch's start.
                const qsizetype lineLength = l.LineEnd(LinePos{}) - l.LineStart(LinePos{});
                EXPECT_EQ((l.PieceStart(0, k) - l.PieceStart(0, stretch)) % lineLength, 0)
                    << "a cut is a line start";
            } else if (k == stretch) {
                // A restart follows a sentence's end.
                const QString before = f.doc->Mid(l.PieceStart(0, k) - 3, 3);
                EXPECT_TRUE(before.contains(u'\u3002')) << before.toStdString();
            }
        }
        EXPECT_EQ(l.PieceEnd(0, count - 1), c.text.size());
        // Ten pages on from there, still a handful of pieces.
        LinePos top = line;
        for (int i = 0; i < 10; ++i)
            top = l.PageDown(top, 670);
        EXPECT_GT(top.piece, line.piece);
        EXPECT_LE(l.CachedPieces(), 8u);
    }
}

TEST(ReadingLayout, PageArithmetic) {
    Fixture f(test::PlainDocument(test::ChineseLikeText(200000, 5)));
    ReadingLayout& l = f.layout;
    for (const qreal height : {670.0, 333.0, 45.0}) {
        for (const qsizetype at : {qsizetype{1000}, qsizetype{100000}, qsizetype{150000}}) {
            const LinePos top = l.LineAt(at);
            const LinePos next = l.PageDown(top, height);
            // Every line before the next page's top is wholly visible; that top is not.
            qreal y = 0;
            for (LinePos p = top; p != next; l.NextLine(p))
                y += l.Advance(p);
            EXPECT_LE(y, height);
            EXPECT_GT(y + l.LineHeight(next), height);
            EXPECT_TRUE(l.IsWhollyVisible(top, l.LineAt(l.LineStart(next) - 1), height));
            EXPECT_FALSE(l.IsWhollyVisible(top, next, height));
            EXPECT_EQ(l.PageUp(next, height), top) << "height " << height << " at " << at;
        }
    }
    // The last page ends with the last line; nothing fits above its top in addition.
    const LinePos last = l.LastPageTop(670);
    EXPECT_TRUE(l.IsWhollyVisible(last, l.LastLine(), 670));
    LinePos above = last;
    ASSERT_TRUE(l.PreviousLine(above));
    EXPECT_FALSE(l.IsWhollyVisible(above, l.LastLine(), 670));
    EXPECT_FALSE(l.FitsIn(670));
}

TEST(ReadingLayout, ShortAndEmptyDocuments) {
    Fixture empty(std::make_shared<const TextDocument>());
    EXPECT_EQ(empty.layout.LineAt(5), LinePos{});
    EXPECT_EQ(empty.layout.LastLine(), LinePos{});
    EXPECT_GT(empty.layout.LineHeight({}), 10);
    EXPECT_TRUE(empty.layout.FitsIn(670));

    Fixture shortDoc(test::PlainDocument(QStringLiteral("第一段\r\n\r\n第三段")));
    ReadingLayout& l = shortDoc.layout;
    EXPECT_TRUE(l.FitsIn(670));
    EXPECT_FALSE(l.FitsIn(2 * l.LineHeight({})));
    EXPECT_EQ(l.LineAt(3), LinePos{}); // the '\r' belongs to the end of its paragraph
    EXPECT_EQ(l.LineAt(4).paragraph, 0u);
    EXPECT_EQ(l.LineAt(5).paragraph, 1u);
    EXPECT_EQ(l.LastPageTop(670), LinePos{});
}

TEST(ReadingLayout, RichParagraphFormats) {
    auto doc = std::make_shared<TextDocument>();
    doc->text = lirabo::TextPieces(test::ChineseLikeText(600, 2).remove(u'\n') +
                                   QStringLiteral("\n\uFFFC\n短"));
    ASSERT_EQ(doc->ParagraphCount(), 3u);
    ParagraphFormatPixels text;
    text.leftIndent = 30;
    text.rightIndent = 40;
    text.firstLineIndent = 48;
    text.spaceBefore = 12;
    text.spaceAfter = 20;
    text.lineSpacing = -50; // exactly 50 px
    ParagraphFormatPixels centred;
    centred.alignment = Qt::AlignHCenter;
    ParagraphFormatPixels tall;
    tall.lineSpacing = 90; // at least 90 px
    doc->styles.Append(text);
    doc->styles.Append(centred, {}, QImage(2000, 100, QImage::Format_RGB32)); // wider than the view
    doc->styles.Append(tall);
    Fixture f(doc, 800);
    ReadingLayout& l = f.layout;

    const auto p0 = l.Piece(0, 0);
    ASSERT_GT(p0->rows.size(), 2u);
    EXPECT_EQ(p0->rows.front().y, 12);
    for (const auto& r : p0->rows)
        EXPECT_EQ(r.height, 50);
    EXPECT_EQ(p0->height, 12 + 50.0 * static_cast<qreal>(p0->rows.size()) + 20);
    EXPECT_NEAR(l.CursorX({0, 0, 0}, 0), 30 + 48, 0.5);
    EXPECT_NEAR(l.CursorX({0, 0, 1}, l.LineStart({0, 0, 1})), 30, 0.5);
    for (int row = 0; row < 2; ++row)
        EXPECT_LE(p0->layout->lineAt(row).naturalTextWidth(), 800 - 30 - 40 - (row ? 0 : 48) + 1);
    // Between the paragraphs: space after, then space before of the next (none).
    EXPECT_EQ(l.Advance({0, 0, static_cast<int>(p0->rows.size()) - 1}), 50 + 20);

    const auto pic = l.Piece(1, 0);
    EXPECT_EQ(pic->pictureRect, QRectF(0, 0, 800, 40)); // scaled down to the width
    EXPECT_EQ(pic->rows.front().height, 40);

    EXPECT_GE(l.LineHeight({2, 0, 0}), 90);
}

// A paragraph laid out in pieces breaks into exactly the lines one layout of each
// stretch between restarts gives, and each line ends at the same x (so justified
// lines stay justified at the pieces' ends).
TEST(ReadingLayout, NoSeamsAtThePieces) {
    const QString para = test::ChineseLikeText(30000, 5).remove(u'\n').left(27000);
    auto plain = test::PlainDocument(para);
    auto justified = std::make_shared<TextDocument>(*plain);
    ParagraphFormatPixels justify;
    justify.alignment = Qt::AlignJustify;
    justified->styles.Append(justify);
    for (const auto& doc : {plain, std::shared_ptr<const TextDocument>(justified)}) {
        SCOPED_TRACE(doc->IsRich() ? "justified" : "plain");
        Fixture f(doc);
        const int pieces = f.layout.PieceCount(0);
        ASSERT_GT(pieces, ReadingLayout::kRestartPieces + 1) << "two stretches at least";

        LinePos p;
        for (int first = 0; first < pieces; first += ReadingLayout::kRestartPieces) {
            const qsizetype from = f.layout.PieceStart(0, first);
            const qsizetype to =
                f.layout.PieceEnd(0, std::min(pieces, first + ReadingLayout::kRestartPieces) - 1);
            QTextLayout whole(para.mid(from, to - from), f.layout.Font());
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            option.setAlignment(doc->IsRich() ? Qt::AlignJustify : Qt::AlignLeft);
            whole.setTextOption(option);
            whole.beginLayout();
            for (QTextLine line = whole.createLine(); line.isValid(); line = whole.createLine())
                line.setLineWidth(f.layout.Width());
            whole.endLayout();

            for (int i = 0; i < whole.lineCount(); ++i) {
                const QTextLine expected = whole.lineAt(i);
                ASSERT_EQ(f.layout.LineStart(p), from + expected.textStart()) << "line " << i;
                EXPECT_EQ(f.layout.LineEnd(p), from + expected.textStart() + expected.textLength())
                    << "line " << i;
                const qsizetype end = f.layout.LineEnd(p) - from;
                EXPECT_NEAR(f.layout.CursorX(p, from + end - 1), expected.cursorToX(ToX(end - 1)),
                            0.5)
                    << "line " << i;
                const bool more = f.layout.NextLine(p);
                EXPECT_EQ(more, i + 1 < whole.lineCount() || to < para.size()) << "line " << i;
            }
        }
    }
}

// A line start kept at a character: its paragraph is laid out in two parts, the
// lines tiling it as before, the lines before the part's last line unchanged and
// the lines from that character on laid out afresh.
TEST(ReadingLayout, AKeptLineStartCutsItsParagraphThere) {
    Fixture f(MixedDocument());
    ReadingLayout& l = f.layout;
    const TextDocument& doc = *f.doc;
    std::size_t longPara = 0;
    while (l.PieceCount(longPara) < 7)
        ++longPara;
    const qsizetype longStart = doc.ParagraphStart(longPara);
    const int longPieces = l.PieceCount(longPara);
    const qsizetype cut = l.PieceEnd(longPara, 2);
    struct Case {
        const char* name;
        qsizetype near; // the kept start goes a little after the line start here
    };
    const Case cases[] = {
        {"a short wrapped paragraph", 3000},
        {"the first piece of a long one", longStart + 100},
        {"the line before a cut", cut - 10},
        {"the last piece", doc.ParagraphEnd(longPara) - 50},
        {"a paragraph after the long one", doc.ParagraphEnd(longPara) + 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        l.StartLineAt(-1);
        LinePos natural = l.LineAt(c.near);
        while (l.LineEnd(natural) - l.LineStart(natural) < 8)
            ASSERT_TRUE(l.NextLine(natural));
        const qsizetype at = l.LineStart(natural) + 5;
        ASSERT_LT(at, l.LineEnd(natural));
        // The line starts of the paragraph up to the line that holds `at`.
        std::vector<qsizetype> before;
        for (LinePos p{natural.paragraph, 0, 0}; p < natural; l.NextLine(p))
            before.push_back(l.LineStart(p));

        l.StartLineAt(at);
        EXPECT_EQ(l.KeptLineStart(), at);
        const LinePos kept = l.LineAt(at);
        EXPECT_EQ(l.LineStart(kept), at);
        EXPECT_EQ(l.LineAt(at - 1), [&] {
            LinePos p = kept;
            l.PreviousLine(p);
            return p;
        }());
        LinePos p{natural.paragraph, 0, 0};
        for (std::size_t i = 0; i < before.size(); ++i, l.NextLine(p))
            EXPECT_EQ(l.LineStart(p), before[i]) << "line " << i;
        // The lines tile the paragraph both ways, every offset finding its line.
        std::vector<LinePos> lines{LinePos{natural.paragraph, 0, 0}};
        for (LinePos q = lines.back(); l.NextLine(q) && q.paragraph == natural.paragraph;) {
            EXPECT_EQ(l.LineStart(q), l.LineEnd(lines.back()));
            EXPECT_EQ(l.LineAt(l.LineStart(q)), q);
            EXPECT_EQ(l.LineAt(l.LineEnd(q) - 1), q);
            lines.push_back(q);
        }
        EXPECT_EQ(l.LineEnd(lines.back()), doc.ParagraphEnd(natural.paragraph));
        for (std::size_t i = lines.size() - 1; i > 0; --i) {
            LinePos q = lines[i];
            ASSERT_TRUE(l.PreviousLine(q));
            EXPECT_EQ(q, lines[i - 1]);
        }
        // Pieces tile it too, none longer than a piece and its break search.
        for (int k = 0; k + 1 < l.PieceCount(natural.paragraph); ++k) {
            EXPECT_EQ(l.PieceEnd(natural.paragraph, k), l.PieceStart(natural.paragraph, k + 1));
            EXPECT_LT(l.PieceStart(natural.paragraph, k), l.PieceEnd(natural.paragraph, k));
        }
        // The other paragraphs are as they were.
        if (natural.paragraph != longPara) {
            EXPECT_EQ(l.PieceCount(longPara), longPieces);
            EXPECT_EQ(l.PieceEnd(longPara, 2), cut);
        }
    }

    // Where a line starts already, or at a paragraph's start, nothing is kept.
    l.StartLineAt(-1);
    for (const qsizetype at : {l.LineStart(l.LineAt(3000)), doc.ParagraphStart(1), qsizetype{0}}) {
        l.StartLineAt(at);
        EXPECT_EQ(l.KeptLineStart(), -1) << at;
    }
    // Another width drops it.
    const qsizetype at = l.LineStart(l.LineAt(3000)) + 5;
    l.StartLineAt(at);
    ASSERT_EQ(l.KeptLineStart(), at);
    l.SetWidth(l.Width() - 30);
    EXPECT_EQ(l.KeptLineStart(), -1);
    EXPECT_NE(l.LineStart(l.LineAt(at)), at);
}

} // namespace
} // namespace lirabo
