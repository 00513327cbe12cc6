#include "document/TextPieces.h"

#include "document/ByteSource.h"
#include "document/EncodedText.h"
#include "document/TextBlockIndex.h"
#include "tests/support/TestDocuments.h"

#include <QStringEncoder>
#include <gtest/gtest.h>
#include <random>

namespace lirabo {
namespace {

// The text in GB18030 as a file would hold it, cut into blocks of `blockBytes`.
TextPieces FromFile(const QString& text, qint64 blockBytes) {
    QStringEncoder encoder("GB18030");
    auto source = ByteSource::FromBytes(encoder.encode(text));
    std::vector<TextBlock> blocks;
    EXPECT_TRUE(IndexTextBlocks(*source, 0, QStringLiteral("GB18030"), blocks, lirabo::kNoUnitLimit,
                                blockBytes));
    return TextPieces(std::make_shared<EncodedText>(source, QStringLiteral("GB18030"), blocks));
}

// Everything the pieces answer agrees with the same text held as one string.
void ExpectSame(const TextPieces& pieces, const QString& model, const std::string& what) {
    ASSERT_EQ(pieces.Size(), model.size()) << what;
    ASSERT_EQ(pieces.ToString(), model) << what;
    std::vector<qsizetype> newlines;
    for (qsizetype i = 0; i < model.size(); ++i)
        if (model[i] == u'\n')
            newlines.push_back(i);
    ASSERT_EQ(pieces.Newlines(), static_cast<qsizetype>(newlines.size())) << what;
    for (std::size_t j = 0; j < newlines.size(); ++j)
        ASSERT_EQ(pieces.NewlineOffset(static_cast<qsizetype>(j)), newlines[j]) << what;
    for (qsizetype pos = -1; pos <= model.size() + 1; pos += 7) {
        const auto before = std::lower_bound(newlines.begin(), newlines.end(), pos);
        ASSERT_EQ(pieces.NewlinesBefore(pos), before - newlines.begin()) << what << " at " << pos;
        if (pos >= 0 && pos < model.size()) {
            ASSERT_EQ(pieces.At(pos), model[pos]) << what << " at " << pos;
        }
        ASSERT_EQ(pieces.Mid(pos, 13), model.mid(pos, 13)) << what << " at " << pos;
    }
}

// Where each unit of an edited text was in the text as built: the document's
// own units keep their offset, inserted ones the offset where they went in.
struct Image {
    qsizetype at = 0;
    bool inserted = false;
};
using Images = std::vector<Image>;

Images OriginalImages(qsizetype size) {
    Images images(static_cast<std::size_t>(size));
    for (qsizetype i = 0; i < size; ++i)
        images[static_cast<std::size_t>(i)].at = i;
    return images;
}

// The original offset of `pos` by the model: the unit's, or the end of the last one.
qsizetype ImageAt(const Images& images, qsizetype pos) {
    if (images.empty())
        return 0;
    if (pos >= static_cast<qsizetype>(images.size()))
        return images.back().inserted ? images.back().at : images.back().at + 1;
    return images[static_cast<std::size_t>(std::max<qsizetype>(pos, 0))].at;
}

void Inserted(Images& images, qsizetype from, qsizetype to, qsizetype n) {
    const Image image{ImageAt(images, from), true};
    const auto at = images.erase(images.begin() + from, images.begin() + to);
    images.insert(at, static_cast<std::size_t>(n), image);
}

// Where the model holds each of the document's own units [0, builtSize]: its
// first unit of that image, else the first of its own units past it, else the end.
std::vector<qsizetype> ModelOffsets(const Images& images, qsizetype builtSize) {
    const auto end = static_cast<qsizetype>(images.size());
    std::vector<qsizetype> first(static_cast<std::size_t>(builtSize) + 2, end);
    for (std::size_t i = images.size(); i-- > 0;)
        if (!images[i].inserted)
            first[static_cast<std::size_t>(images[i].at)] = static_cast<qsizetype>(i);
    std::vector<qsizetype> out(first.size() - 1);
    qsizetype after = end; // the first own unit past the one asked for
    for (std::size_t at = out.size(); at-- > 0;) {
        out[at] = first[at] < end ? first[at] : after;
        after = std::min(after, first[at]);
    }
    return out;
}

void ExpectImages(const TextPieces& pieces, const Images& images, const std::string& what,
                  qsizetype builtSize) {
    const auto size = static_cast<qsizetype>(images.size());
    for (qsizetype pos = 0; pos <= size; pos += pos + 7 < size ? 7 : 1)
        ASSERT_EQ(pieces.OriginalOffset(pos), ImageAt(images, pos)) << what << " at " << pos;
    const std::vector<qsizetype> offsets = ModelOffsets(images, builtSize);
    for (qsizetype original = 0; original <= builtSize;
         original += original + 7 < builtSize ? 7 : 1)
        ASSERT_EQ(pieces.OffsetOfOriginal(original), offsets[static_cast<std::size_t>(original)])
            << what << " from " << original;
}

// Random edits of a document read from a file, of one held in memory and of their
// slices, in tiny blocks and pieces so that every edge is met: after each, the
// pieces give exactly what the same edits of a string give, and map every
// offset back to the same place of the document as read.
TEST(TextPieces, EditsAndSlicesAgreeWithAString) {
    const QString original =
        test::ChineseLikeText(3000, 5) + QStringLiteral("\U00020BB7 end\r\nlast line");
    for (const qint64 blockBytes : {qint64{7}, qint64{500}, kTextBlockBytes}) {
        std::mt19937 rng(static_cast<unsigned>(blockBytes));
        TextPieces pieces = FromFile(original, blockBytes);
        QString model = original;
        Images images = OriginalImages(original.size());
        ExpectSame(pieces, model, "as read");
        ExpectImages(pieces, images, "as read", original.size());
        const QString inserts[] = {QStringLiteral("字"), QStringLiteral("\n"),
                                   QStringLiteral("ab\ncd\n"), QString(70000, u'长'),
                                   QStringLiteral("\U0001F600")};
        for (int step = 0; step < 300; ++step) {
            const auto pick = [&](qsizetype n) {
                return static_cast<qsizetype>(rng() % static_cast<unsigned>(n + 1));
            };
            qsizetype from = pick(model.size());
            qsizetype to = std::min(model.size(), from + pick(step % 10 == 0 ? 20000 : 30));
            const std::string what = "block " + std::to_string(blockBytes) + " step " +
                                     std::to_string(step) + " [" + std::to_string(from) + ", " +
                                     std::to_string(to) + ")";
            switch (rng() % 4) {
            case 0: // typing or pasting
            {
                const QString& text = inserts[rng() % std::size(inserts)];
                pieces.Replace(from, to, text);
                model.replace(from, to - from, text);
                Inserted(images, from, to, text.size());
                break;
            }
            case 1: // deleting
                pieces.Replace(from, to, QStringView());
                model.remove(from, to - from);
                images.erase(images.begin() + from, images.begin() + to);
                break;
            case 2: { // what undo does: a slice put back somewhere
                const TextPieces slice = pieces.Slice(from, to);
                const QString text = model.mid(from, to - from);
                ExpectSame(slice, text, what + " slice");
                const qsizetype at = pick(model.size());
                pieces.Replace(at, at, slice);
                model.insert(at, text);
                const Images kept(images.begin() + from, images.begin() + to);
                images.insert(images.begin() + at, kept.begin(), kept.end());
                break;
            }
            default: { // a slice of another document (text of its own, or its own blocks)
                const TextPieces other = FromFile(QStringLiteral("别的\n文件"), 4);
                pieces.Replace(from, to, other);
                model.replace(from, to - from, QStringLiteral("别的\n文件"));
                Inserted(images, from, to, other.Size());
                break;
            }
            }
            if (step % 25 == 0 || step == 299) {
                ExpectSame(pieces, model, what);
                ExpectImages(pieces, images, what, original.size());
            }
        }
    }
}

// A document built as RTF is (stretches, and a long paragraph whole), then
// edited as a reader would: typing above and below a place, deleting above it,
// Return at the start. The place maps back to where it was in the document.
TEST(TextPieces, AnEditedOffsetMapsToTheDocumentsOwn) {
    const QString stretch = test::ChineseLikeText(3 * TextPieces::kPieceUnits, 3);
    const QString paragraph(5 * TextPieces::kPieceUnits, u'长');
    TextPieces pieces;
    pieces.Append(stretch);
    pieces.AppendWhole(paragraph);
    pieces.Append(QStringLiteral("\n尾"));
    const qsizetype size = pieces.Size();
    const qsizetype place = stretch.size() + 70000; // inside the long paragraph
    ASSERT_EQ(pieces.OriginalOffset(place), place);
    ASSERT_EQ(pieces.OriginalOffset(size), size);

    pieces.Replace(place + 10, place + 10, QStringLiteral("下面")); // below: nothing moves
    pieces.Replace(0, 0, QString(46, u'\n'));                       // Return 46 times at the start
    pieces.Replace(100, 100, QStringLiteral("上面"));
    pieces.Replace(5000, 5600, QStringView()); // deleting above
    const qsizetype moved = place + 46 + 2 - 600;
    ASSERT_EQ(pieces.Mid(moved, 3), paragraph.left(3));
    EXPECT_EQ(pieces.OriginalOffset(moved), place);
    EXPECT_EQ(pieces.OriginalOffset(0), 0) << "typed at the start";
    EXPECT_EQ(pieces.OriginalOffset(100), 100 - 46) << "typed text maps to where it went";
    EXPECT_EQ(pieces.OriginalOffset(5000), 5000 - 46 - 2 + 600) << "after the deleted stretch";
    EXPECT_EQ(pieces.OriginalOffset(pieces.Size()), size);
    // And back: past what was typed just before, from the deleted stretch to
    // what follows it.
    EXPECT_EQ(pieces.OffsetOfOriginal(place), moved);
    EXPECT_EQ(pieces.OffsetOfOriginal(100 - 46), 100 + 2);
    EXPECT_EQ(pieces.OffsetOfOriginal(5000 - 46 - 2 + 300), 5000);
    EXPECT_EQ(pieces.OffsetOfOriginal(size), pieces.Size());

    // Text of another document put in is inserted text; a slice of this one keeps its offsets.
    const TextPieces other(QStringLiteral("别的"));
    pieces.Replace(moved, moved, other);
    EXPECT_EQ(pieces.OriginalOffset(moved + 1), place);
    EXPECT_EQ(pieces.OriginalOffset(moved + 2), place);
    const TextPieces slice = pieces.Slice(moved + 2, moved + 12);
    pieces.Replace(moved + 2, moved + 12, QStringView());
    EXPECT_EQ(pieces.OriginalOffset(moved + 2), place + 10);
    pieces.Replace(moved + 2, moved + 2, slice);
    EXPECT_EQ(pieces.OriginalOffset(moved + 2), place);
    EXPECT_EQ(pieces.OriginalOffset(moved + 11), place + 9);
}

// Typing into a block makes it text of its own, once: the pieces stay as many.
TEST(TextPieces, TypingKeepsThePiecesFew) {
    TextPieces pieces = FromFile(test::ChineseLikeText(20000, 9), 4096);
    const std::size_t before = pieces.PieceCount();
    for (qsizetype at = 5000; at < 6000; ++at)
        pieces.Replace(at, at, QStringLiteral("字"));
    EXPECT_LE(pieces.PieceCount(), before + 2);
}

// A copy shares its pieces: editing one leaves the other as it was.
TEST(TextPieces, CopiesAreIndependent) {
    TextPieces a = FromFile(QStringLiteral("第一段\n第二段\n第三段"), 5);
    const TextPieces b = a;
    a.Replace(0, 3, QStringLiteral("序"));
    EXPECT_EQ(a.ToString(), QStringLiteral("序\n第二段\n第三段"));
    EXPECT_EQ(b.ToString(), QStringLiteral("第一段\n第二段\n第三段"));
}

// A file that changes under the reader: what was read stays, what was not comes as
// replacement characters in the block's shape, and the pieces say so.
TEST(TextPieces, AChangedFileShowsAsMissingTextNeverAsAMix) {
    // A source whose bytes stop being readable, as a file does when it is rewritten.
    class Vanishing final : public ByteSource {
    public:
        explicit Vanishing(QByteArray b) : ByteSource({b.size(), 0, 0, 0}), bytes_(std::move(b)) {}
        bool Read(qint64 offset, qint64 length, char* out) const override {
            if (gone || offset + length > bytes_.size())
                return false;
            std::copy_n(bytes_.constData() + offset, length, out);
            return true;
        }
        [[nodiscard]] bool Changed() const override { return gone; }
        mutable bool gone = false;

    private:
        QByteArray bytes_;
    };
    const QString text = QStringLiteral("甲乙\n丙丁\n戊己\n庚辛\n");
    QStringEncoder encoder("GB18030");
    auto source = std::make_shared<Vanishing>(encoder.encode(text));
    std::vector<TextBlock> blocks;
    ASSERT_TRUE(IndexTextBlocks(*source, 0, QStringLiteral("GB18030"), blocks, kNoUnitLimit, 4));
    ASSERT_GT(blocks.size(), 2U);
    const TextPieces pieces(
        std::make_shared<EncodedText>(source, QStringLiteral("GB18030"), blocks));
    EXPECT_EQ(pieces.Mid(0, 2), QStringLiteral("甲乙"));
    source->gone = true;
    EXPECT_EQ(pieces.Mid(0, 2), QStringLiteral("甲乙")) << "what was read is kept";
    const QString shown = pieces.ToString();
    EXPECT_TRUE(pieces.SourceFailed());
    EXPECT_EQ(shown.size(), text.size());
    EXPECT_EQ(shown.count(u'\n'), text.count(u'\n')) << "every offset keeps its paragraph";
    EXPECT_FALSE(shown.contains(QStringLiteral("庚"))) << "nothing read after the change";
    EXPECT_TRUE(shown.contains(QChar::ReplacementCharacter));
}

} // namespace
} // namespace lirabo
