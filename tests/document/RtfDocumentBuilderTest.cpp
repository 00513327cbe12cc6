/*
 * Checks what BuildRtfDocument makes of RTF bytes: text whose paragraphs are split by "\n", one
 * style entry per paragraph with its format and character runs, an encoding name from the code
 * page, pictures and headings. Picture paragraphs hold U+FFFC and are sized in pixels from twips;
 * they are decoded on first draw, and past a pixel budget they become empty frames. Inputs come
 * from fixture files or inline RTF, and Build expects every one of them to be accepted.
 */
#include "document/RtfDocumentBuilder.h"

#include "tests/support/TestDocuments.h"

#include <QFile>
#include <QImage>
#include <QTextCharFormat>
#include <gtest/gtest.h>
#include <tuple>

namespace lirabo {
namespace {

// The directory comes from the LIRABO_RTF_FIXTURES macro; a file that fails to open fails the test
// and yields an empty array.
QByteArray Fixture(const char* name) {
    QFile f(QStringLiteral(LIRABO_RTF_FIXTURES "/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

TextDocument Build(const QByteArray& rtf) {
    TextDocument doc;
    EXPECT_TRUE(BuildRtfDocument(rtf, doc));
    return doc;
}

// Paragraph p's picture as it is drawn; null when it is not a picture.
QImage Shown(const TextDocument& doc, std::size_t p) {
    // Picture returns null for a text paragraph; Image decodes on first call, as
    // PicturesAreDecodedWhenFirstDrawn shows.
    const DocumentPicture* picture = doc.styles.Picture(p);
    return picture ? picture->Image() : QImage();
}

TEST(RtfDocumentBuilder, NotRtfLeavesTheDocumentUntouched) {
    TextDocument doc;
    doc.text = TextPieces(QStringLiteral("before"));
    doc.format = QStringLiteral("plain");
    // Input without an RTF header, empty input included, is refused and leaves the text, format
    // and styles exactly as they were.
    EXPECT_FALSE(BuildRtfDocument(QByteArrayView("just text"), doc));
    EXPECT_FALSE(BuildRtfDocument(QByteArrayView(""), doc));
    EXPECT_EQ(doc.Text(), QStringLiteral("before"));
    EXPECT_EQ(doc.format, QStringLiteral("plain"));
    EXPECT_TRUE(doc.styles.IsEmpty());
}

TEST(RtfDocumentBuilder, TextParagraphIndexAndEncoding) {
    const TextDocument doc = Build(Fixture("gbk_hex_escapes.rtf"));
    EXPECT_EQ(doc.Text(), QStringLiteral("中文测试ABC\n第二段"));
    // Four Chinese characters and "ABC" take units 0 to 6 and the newline takes 7, so the second
    // paragraph starts at 8.
    EXPECT_EQ(lirabo::test::ParagraphStarts(doc), (std::vector<qsizetype>{0, 8}));
    EXPECT_EQ(doc.styles.Count(), 2u);
    EXPECT_EQ(doc.format, QStringLiteral("rtf"));
    EXPECT_EQ(doc.encoding, QStringLiteral("GB18030"));
    EXPECT_EQ(doc.ParagraphText(1), QStringLiteral("第二段"));
}

TEST(RtfDocumentBuilder, EncodingNamesForCodePages) {
    struct Case {
        const char* rtf;
        const char* text;
        const char* encoding;
    };
    const Case cases[] = {
        {"{\\rtf1{\\fonttbl{\\f0\\fcharset136 S;}}\\f0 \\'a4\\'a4}", "中", "Big5"},
        {"{\\rtf1{\\fonttbl{\\f0\\fcharset128 S;}}\\f0 \\'93\\'fa}", "日", "Shift_JIS"},
        {"{\\rtf1{\\fonttbl{\\f0\\fcharset129 S;}}\\f0 \\'c7\\'d1}", "한", "windows-949"},
        {"{\\rtf1\\ansi\\ansicpg1251 \\'cf}", "П", "windows-1251"},
        {"{\\rtf1\\ansi \\'e9}", "é", "windows-1252"},
        {"{\\rtf1\\ansi\\ansicpg4242 \\'e9}", "é", "windows-1252"}, // unknown: read as 1252
        // UTF-16 bytes: a lone surrogate among them shows as U+FFFD.
        {"{\\rtf1\\ansi\\ansicpg1200 \\'00\\'d8\\'41\\'00}", "\uFFFDA", "UTF-16LE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rtf);
        const TextDocument doc = Build(QByteArray(c.rtf));
        EXPECT_EQ(doc.Text(), QString::fromUtf8(c.text));
        EXPECT_EQ(doc.encoding, QLatin1String(c.encoding));
    }
    EXPECT_EQ(RtfCodePageEncoding(936), QStringLiteral("GB18030"));
}

TEST(RtfDocumentBuilder, EmptyDocumentHasOneEmptyParagraph) {
    // Even with no body text there is one paragraph at 0 with its own style entry, and the
    // document still counts as rich.
    const TextDocument doc = Build("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}}");
    EXPECT_TRUE(doc.text.IsEmpty());
    EXPECT_EQ(lirabo::test::ParagraphStarts(doc), (std::vector<qsizetype>{0}));
    EXPECT_EQ(doc.styles.Count(), 1u);
    EXPECT_TRUE(doc.IsRich());
}

TEST(RtfDocumentBuilder, RunsCarryOnlyWhatTheDocumentGives) {
    const TextDocument doc =
        Build("{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}"
              "{\\colortbl;\\red255\\green0\\blue0;;}"
              "plain {\\b\\f1\\fs21 big}{\\cf1 red}{\\cf0 auto}{\\cf2 empty}{\\cb1\\super "
              "hi}{\\i\\f7 x}}");
    ASSERT_EQ(doc.styles.Count(), 1u);
    const auto& runs = doc.styles.FormatRanges(0);
    // "plain " and the automatic-colour "autoempty" have no format range at all.
    ASSERT_EQ(runs.size(), 4);
    EXPECT_EQ(runs[0].start, 6);
    EXPECT_EQ(runs[0].length, 3);
    const QTextCharFormat& big = runs[0].format;
    EXPECT_EQ(big.fontWeight(), QFont::Bold);
    EXPECT_EQ(big.fontFamilies().toStringList(), QStringList{QStringLiteral("宋体")});
    // \fs counts half points, so \fs21 is 10.5 pt.
    EXPECT_DOUBLE_EQ(big.fontPointSize(), 10.5);
    EXPECT_FALSE(big.hasProperty(QTextFormat::ForegroundBrush));

    const QTextCharFormat& red = runs[1].format;
    EXPECT_EQ(runs[1].start, 9);
    EXPECT_EQ(red.foreground().color(), QColor(255, 0, 0));
    EXPECT_FALSE(red.hasProperty(QTextFormat::FontPointSize));
    EXPECT_FALSE(red.hasProperty(QTextFormat::FontFamilies));

    const QTextCharFormat& hi = runs[2].format;
    EXPECT_EQ(runs[2].start, 21);
    EXPECT_EQ(hi.background().color(), QColor(255, 0, 0));
    EXPECT_EQ(hi.verticalAlignment(), QTextCharFormat::AlignSuperScript);
    EXPECT_FALSE(hi.hasProperty(QTextFormat::ForegroundBrush));

    // \f7 is not in the font table, so only the italic is set and no family is given.
    const QTextCharFormat& unknownFont = runs[3].format;
    EXPECT_TRUE(unknownFont.fontItalic());
    EXPECT_FALSE(unknownFont.hasProperty(QTextFormat::FontFamilies));
}

TEST(RtfDocumentBuilder, ParagraphFormatsInPixels) {
    const TextDocument doc = Build(
        "{\\rtf1\\pard\\qc\\li1500\\ri300\\fi-150\\sb150\\sa300\\sl-360 a\\par"
        "\\pard\\qj\\sl360 b\\par\\pard\\qr\\sl480\\slmult1\\fs24 c\\par\\pard\\sl240\\slmult1 d}");
    ASSERT_EQ(doc.styles.Count(), 4u);
    const ParagraphFormatPixels& a = doc.styles.Format(0);
    EXPECT_EQ(a.alignment, Qt::AlignHCenter);
    // Twips become pixels at 15 to one (1440 per inch, 96 pixels per inch): \li1500 gives 100,
    // \ri300 gives 20, \fi-150 gives -10.
    EXPECT_DOUBLE_EQ(a.leftIndent, 100);
    EXPECT_DOUBLE_EQ(a.rightIndent, 20);
    EXPECT_DOUBLE_EQ(a.firstLineIndent, -10);
    EXPECT_DOUBLE_EQ(a.spaceBefore, 10);
    EXPECT_DOUBLE_EQ(a.spaceAfter, 20);
    // A negative \sl means exactly that height and a positive one means at least, so -360 and 360
    // twips keep their sign as -24 and 24 pixels.
    EXPECT_DOUBLE_EQ(a.lineSpacing, -24); // exactly
    EXPECT_EQ(doc.styles.Format(1).alignment, Qt::AlignJustify);
    EXPECT_DOUBLE_EQ(doc.styles.Format(1).lineSpacing, 24); // at least
    EXPECT_EQ(doc.styles.Format(2).alignment, Qt::AlignRight);
    // \sl480\slmult1 is 480/240, twice the 12 pt line: 2 * 12 * 1.2 * 96 / 72 = 38.4 pixels;
    // single spacing (240) is stored as 0.
    EXPECT_DOUBLE_EQ(doc.styles.Format(2).lineSpacing, 2 * 12 * 1.2 * 96 / 72); // double, 12 pt
    EXPECT_DOUBLE_EQ(doc.styles.Format(3).lineSpacing, 0);                      // single
}

QByteArray PngHex(int w, int h) {
    // \pict data is written as hex, so the encoded picture is hex-encoded too.
    return test::EncodedImage(w, h, Qt::red, "PNG").toHex();
}

TEST(RtfDocumentBuilder, PicturesAreParagraphsAtTheirDisplaySize) {
    const TextDocument doc = Build(Fixture("png_picture.rtf"));
    // A picture gets a paragraph of its own holding U+FFFC, so the text around it is split by a
    // newline on each side.
    EXPECT_EQ(doc.Text(), QStringLiteral("Before \n\uFFFC\nAfter"));
    ASSERT_EQ(doc.styles.Count(), 3u);
    EXPECT_TRUE(Shown(doc, 0).isNull());
    EXPECT_EQ(Shown(doc, 1).size(), QSize(100, 50)); // \picwgoal1500 \pichgoal750
    EXPECT_EQ(Shown(doc, 1).pixelColor(50, 25), QColor(255, 0, 0));
    EXPECT_EQ(doc.styles.Format(1).alignment, Qt::AlignHCenter);

    struct Case {
        const char* name;
        QByteArray controls;
        QSize png;
        QSize shown;
    };
    // \picscalex50 halves the width 40 to 20 and \picscaley200 doubles 20 to 40; \picwgoal300 is
    // 20 px and the height keeps the aspect at 10; goals of 2000 x 1000 px are capped at 970 wide,
    // giving 970 x 485; 2000 x 100 becomes 970 x 48.5, rounded to 49.
    const Case cases[] = {
        {"own size without a goal", "", {40, 20}, {40, 20}},
        {"scaled by \\picscalex/y", "\\picscalex50\\picscaley200", {40, 20}, {20, 40}},
        {"one goal side keeps the aspect", "\\picwgoal300", {40, 20}, {20, 10}},
        {"wider than the view", "\\picwgoal30000\\pichgoal15000", {40, 20}, {970, 485}},
        {"a wide image of its own", "", {2000, 100}, {970, 49}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TextDocument d = Build("{\\rtf1{\\pict\\pngblip" + c.controls + " " +
                                     PngHex(c.png.width(), c.png.height()) + "}}");
        ASSERT_EQ(d.styles.Count(), 1u);
        EXPECT_EQ(Shown(d, 0).size(), c.shown);
        EXPECT_EQ(d.Text(), QStringLiteral("\uFFFC"));
    }
}

// A PNG signature and IHDR declaring w x h, and nothing after them.
QByteArray PngHeaderHex(quint32 w, quint32 h) {
    // Only the header is written, with no image data after it, so the size can be read from it but
    // the pixels never decode.
    QByteArray ihdr("IHDR");
    for (quint32 v : {w, h})
        for (int shift = 24; shift >= 0; shift -= 8)
            ihdr.append(static_cast<char>(v >> shift & 0xFF));
    ihdr.append("\x08\x02\x00\x00\x00", 5);
    return (QByteArray("\x89PNG\r\n\x1a\n\x00\x00\x00\x0d", 12) + ihdr + QByteArray(4, '\0'))
        .toHex();
}

bool IsEmptyFrame(const QImage& image) {
    // A decoded picture here is an opaque fill, so a fully transparent centre pixel marks a frame
    // drawn in its place.
    return !image.isNull() && image.pixelColor(image.width() / 2, image.height() / 2).alpha() == 0;
}

TEST(RtfDocumentBuilder, PicturesOverThePixelBudgetAreEmptyFrames) {
    // 20000 x 20000 declared, no image data: refused from the header, so it is
    // not left out as undecodable but shown as a frame of its display size.
    const TextDocument doc = Build(Fixture("huge_png_header.rtf"));
    EXPECT_EQ(doc.Text(), QStringLiteral("Before\n\uFFFC\nAfter"));
    ASSERT_EQ(doc.styles.Count(), 3u);
    EXPECT_FALSE(doc.styles.Picture(1)->IsDecoded()) << "a frame is drawn when shown, too";
    EXPECT_EQ(Shown(doc, 1).size(), QSize(200, 100)); // \picwgoal3000 \pichgoal1500
    EXPECT_TRUE(IsEmptyFrame(Shown(doc, 1)));

    // Without a goal the frame takes the picture's own size, within the view.
    const TextDocument own = Build("{\\rtf1{\\pict\\pngblip " + PngHeaderHex(40000, 2000) + "}}");
    ASSERT_EQ(own.styles.Count(), 1u);
    // 40000 x 2000 capped at 970 wide keeps the aspect: 2000 * 970 / 40000 = 48.5, rounded to 49.
    EXPECT_EQ(Shown(own, 0).size(), QSize(970, 49));
    EXPECT_TRUE(IsEmptyFrame(Shown(own, 0)));

    // JPEG: the size comes from the SOFn frame header, past the other segments.
    const QByteArray jpeg = test::EncodedImage(30, 20, Qt::blue, "JPEG");
    const QByteArray hugeJpeg = QByteArray("\xFF\xD8\xFF\xE0\x00\x04\x00\x00"
                                           "\xFF\xC2\x00\x0B\x08\x4E\x20\x4E\x20\x01\x01\x11\x00",
                                           21);
    const TextDocument jpegs = Build("{\\rtf1{\\pict\\jpegblip " + jpeg.toHex() +
                                     "}{\\pict\\jpegblip " + hugeJpeg.toHex() + "}}");
    ASSERT_EQ(jpegs.styles.Count(), 2u);
    EXPECT_EQ(Shown(jpegs, 0).size(), QSize(30, 20));
    EXPECT_FALSE(IsEmptyFrame(Shown(jpegs, 0)));
    // The declared size is square, so both sides are capped at 970.
    EXPECT_EQ(Shown(jpegs, 1).size(), QSize(970, 970)); // 20000 x 20000 declared
    EXPECT_TRUE(IsEmptyFrame(Shown(jpegs, 1)));

    // Five pictures of 40 megapixels (each within its own limit, and frames
    // when drawn, as their data does not decode) use up the document's 200; a
    // small picture after them, decoded in a document of its own, is a frame.
    QByteArray rtf = "{\\rtf1";
    // Five headers of 8000 x 5000 are 40 megapixels each, 200 in all, before the small picture
    // comes.
    for (int i = 0; i < 5; ++i)
        rtf += "{\\pict\\pngblip " + PngHeaderHex(8000, 5000) + "}";
    rtf += "{\\pict\\pngblip " + PngHex(40, 20) + "}}";
    const TextDocument many = Build(rtf);
    ASSERT_EQ(many.styles.Count(), 6u);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_TRUE(IsEmptyFrame(Shown(many, i))) << i;
    // The small picture keeps its own size in the layout, but with the budget spent it is drawn as
    // a frame.
    EXPECT_EQ(Shown(many, 5).size(), QSize(40, 20));
    EXPECT_TRUE(IsEmptyFrame(Shown(many, 5)));
}

TEST(RtfDocumentBuilder, FloatingPicturesAreShownAtTheirSize) {
    const TextDocument doc = Build(Fixture("floating_picture.rtf"));
    EXPECT_EQ(doc.Text(), QStringLiteral("Text before \n\uFFFC\nthe anchor.\n\uFFFC\nAfter."));
    ASSERT_EQ(doc.styles.Count(), 5u);
    // A shape's size comes from its bounds: 3000 by 1500 twips is 200 by 100 pixels.
    EXPECT_EQ(Shown(doc, 1).size(), QSize(200, 100)); // \shpright3000 \shpbottom1500
    EXPECT_EQ(Shown(doc, 1).pixelColor(100, 50), QColor(255, 0, 0));
    EXPECT_EQ(Shown(doc, 3).size(), QSize(100, 50)); // \picwgoal1500 \pichgoal750
}

// Pictures are decoded when they are first drawn, not when the document is read.
TEST(RtfDocumentBuilder, PicturesAreDecodedWhenFirstDrawn) {
    const TextDocument doc = Build("{\\rtf1 a\\par{\\pict\\pngblip " + PngHex(40, 20) + "}b}");
    const DocumentPicture* picture = doc.styles.Picture(1);
    ASSERT_NE(picture, nullptr);
    // The size is known from the document before any decoding.
    EXPECT_EQ(picture->Size(), QSizeF(40, 20));
    EXPECT_FALSE(picture->IsDecoded());
    // Calling Image is what decodes the picture, so IsDecoded turns true only after it.
    EXPECT_FALSE(IsEmptyFrame(picture->Image()));
    EXPECT_TRUE(picture->IsDecoded());

    // A copy of the document shares the picture and its pixels.
    const TextDocument copy = doc;
    // The copy holds the same DocumentPicture object, not a new one, so the pixels are decoded
    // only once.
    EXPECT_EQ(copy.styles.Picture(1), picture);
}

TEST(RtfDocumentBuilder, UndecodablePictureIsLeftOut) {
    const TextDocument doc = Build("{\\rtf1 a\\par{\\pict\\pngblip 0102030405}\\par b}");
    // Data that is no picture gets no U+FFFC paragraph at all, leaving just the two text
    // paragraphs.
    EXPECT_EQ(doc.Text(), QStringLiteral("a\nb"));
    EXPECT_EQ(doc.styles.Count(), 2u);
}

TEST(RtfDocumentBuilder, LineBreaksAreNotParagraphSeparators) {
    const TextDocument doc = Build("{\\rtf1 a\\line b\\par c}");
    // \line becomes U+2028 inside its paragraph; only \par starts a new one.
    EXPECT_EQ(doc.Text(), QStringLiteral("a\u2028b\nc"));
    EXPECT_EQ(doc.ParagraphCount(), 2u);
}

} // namespace
} // namespace lirabo

namespace lirabo {
namespace {

// (offset, level, text) of each heading.
std::vector<std::tuple<qint64, int, QString>> HeadingsOf(const TextDocument& doc) {
    std::vector<std::tuple<qint64, int, QString>> out;
    // headings may be absent, and then the list is empty.
    if (doc.headings)
        for (const Heading& h : *doc.headings)
            out.emplace_back(h.offset, h.level, h.text);
    return out;
}

// In the first case each offset adds the previous paragraphs plus their newlines: "Part One\n" is
// 9 long, so "Arrival" starts at 9, and "Leaving" at 9 + 8 + 6 + 6 = 29. In the second, "heading
// N" gives level N - 1 and a style's \outlinelevel0 gives 0; "heading 12" and unstyled F are not
// headings, and each one-letter paragraph is 2 units long.
TEST(RtfDocumentBuilder, HeadingsFromTheOutlineTheStylesOrThePlainRules) {
    using H = std::vector<std::tuple<qint64, int, QString>>;
    // Outline levels on the paragraphs; body text (level 9) and level 3 are not headings.
    EXPECT_EQ(HeadingsOf(Build("{\\rtf1 \\pard\\outlinelevel0 Part One\\par"
                               "\\pard\\outlinelevel1 Arrival\\par"
                               "\\pard\\outlinelevel9 Text.\\par"
                               "\\pard\\outlinelevel3 Minor\\par"
                               "\\pard\\outlinelevel1 Leaving\\par}")),
              (H{{0, 0, "Part One"}, {9, 1, "Arrival"}, {29, 1, "Leaving"}}));
    // Heading styles by name (ASCII, \u and GBK bytes) and by the style's outline level.
    EXPECT_EQ(HeadingsOf(Build("{\\rtf1\\ansicpg936{\\stylesheet{\\s0 Normal;}{\\s1 heading 1;}"
                               "{\\s2 \\u26631?\\u39064? 2;}{\\s3 \\'b1\\'ea\\'cc\\'e2 3;}"
                               "{\\s4\\outlinelevel0 Title;}{\\s5 heading 12;}}"
                               "\\pard\\s1 A\\par\\pard\\s2 B\\par\\pard\\s3 C\\par"
                               "\\pard\\s4 D\\par\\pard\\s5 E\\par\\pard F\\par}")),
              (H{{0, 0, "A"}, {2, 1, "B"}, {4, 1, "C"}, {6, 0, "D"}}));
    // Neither: the plain-text rules over the paragraphs.
    QByteArray plain = "{\\rtf1\\ansicpg936 ";
    for (int i = 1; i <= 3; ++i)
        plain += "\\'b5\\'da" + QByteArray::number(i) +
                 "\\'d5\\'c2\\par Some text of the chapter, long enough to read as one.\\par ";
    plain += "}";
    const auto found = HeadingsOf(Build(plain));
    ASSERT_EQ(found.size(), 3U);
    // Each round adds a three-character heading plus newline (4 units) and a text paragraph of 53
    // characters plus newline (54 units), so the second heading starts at 58.
    EXPECT_EQ(found[1], (std::tuple<qint64, int, QString>{58, 1, QStringLiteral("第2章")}));
    // With no outline levels, no heading styles and no line the plain-text rules take as a
    // heading, nothing is found.
    EXPECT_TRUE(HeadingsOf(Build("{\\rtf1 Just text.\\par More.}")).empty());
}

} // namespace
} // namespace lirabo
