/*
 * Exercises LooksLikeRtf and Read end to end. Each test builds RTF text or loads a fixture, reads
 * it through ReadOk with an IconvDecoder, and then compares the paragraphs as UTF-8 lines, their
 * runs or the document's fields. Most tests are tables of named cases run under SCOPED_TRACE, so a
 * failure names its case. Some tests lower Limits to reach the reader's bounds with small inputs,
 * and others build inputs from the bounds published by ColorTableReader, FontTableReader and
 * ListTableReader.
 */
#include "rtf/RtfReader.h"

#include "rtf/ColorTableReader.h"
#include "rtf/FontTableReader.h"
#include "rtf/ListTableReader.h"
#include "tests/rtf/RtfTestSupport.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace lirabo::rtf {
namespace {

using namespace lirabo::rtf::test;

TEST(RtfReader, OnlyInputBeginningAsRtfIsRead) {
    struct Case {
        std::string input;
        bool rtf;
    };
    const Case cases[] = {
        {"{\\rtf1 a}", true},
        {" \r\n\t{\\rtf1 a}", true},
        {"{\\urtf1 a}", true},
        {"{\\rtf", true},
        {"", false},
        {"plain text", false},
        {"{rtf1 a}", false},
        {"{\\rtx1}", false},
        {"\xEF\xBB\xBF{\\rtf1 a}", false},
        {"x{\\rtf1 a}", false},
    };
    // Read needs a decoder even when no case has bytes to decode.
    test::IconvDecoder decoder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(LooksLikeRtf(c.input), c.rtf);
        EXPECT_EQ(Read(c.input, decoder).has_value(), c.rtf);
    }
}

// One named case: the RTF input and its expected paragraphs as UTF-8 lines.
struct TextCase {
    const char* name;
    std::string rtf;
    Lines paragraphs;
};

TEST(RtfReader, ReadsBodyText) {
    // The NUL case passes its length, 16, because a std::string built from a literal stops at the
    // first NUL. With both NULs dropped, \p NUL ar still reads as \par, and as the last \par it
    // adds no empty paragraph.
    const TextCase cases[] = {
        {"a final \\par adds no empty paragraph", "{\\rtf1 one\\par two\\par}", {"one", "two"}},
        {"empty paragraphs inside are kept", "{\\rtf1 one\\par\\par two}", {"one", "", "two"}},
        {"line breaks are U+2028, tabs stay", "{\\rtf1 a\\line b\\tab c}", {"a\u2028b\tc"}},
        {"backslash-newline ends a paragraph", "{\\rtf1 a\\\nb}", {"a", "b"}},
        {"CR and LF in the source are not text", "{\\rtf1 a\r\nb\nc}", {"abc"}},
        {"NUL bytes are dropped", std::string("{\\rtf1 a\0b\\p\0ar}", 16), {"ab"}},
        {"control symbols", "{\\rtf1 a\\~b\\-c\\_d\\{\\}\\\\}", {"a\u00A0b\u00ADc\u2011d{}\\"}},
        {"special characters",
         "{\\rtf1 \\lquote x\\rquote \\ldblquote y\\rdblquote \\emdash\\endash\\bullet}",
         {"\u2018x\u2019\u201Cy\u201D\u2014\u2013\u2022"}},
        {"unknown words are skipped, their text kept", "{\\rtf1 a\\foo12 b{\\bar c}}", {"abc"}},
        {"an unknown \\* destination is skipped whole", "{\\rtf1 a{\\*\\foo b{c}\\par}d}", {"ad"}},
        {"a known word after \\* is skipped whole", "{\\rtf1 a{\\*\\b b}c}", {"ac"}},
        {"hidden text is not shown", "{\\rtf1 a{\\v hidden}b\\v c\\v0 d}", {"abd"}},
        {"\\page and \\sect end a non-empty paragraph",
         "{\\rtf1 a\\page b\\par\\sect c}",
         {"a", "b", "c"}},
        {"text after the document's group is ignored", "{\\rtf1 a} b", {"a"}},
        {"an extra closing brace ends the document", "{\\rtf1 a}}{b}", {"a"}},
        {"control characters from \\u are dropped",
         "{\\rtf1\\uc0 a\\u10 b\\u13 c\\u0 d}",
         {"abcd"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Texts(ReadOk(c.rtf)), c.paragraphs);
    }
}

TEST(RtfReader, DecodesCodePagesAndUnicode) {
    const TextCase cases[] = {
        {"\\fcharset134 is GBK",
         "{\\rtf1{\\fonttbl{\\f0\\fcharset134 S;}}\\f0 \\'d6\\'d0\\'ce\\'c4}",
         {"中文"}},
        {"\\fcharset136 is Big5",
         "{\\rtf1{\\fonttbl{\\f0\\fcharset136 S;}}\\f0 \\'a4\\'a4\\'a4\\'e5}",
         {"中文"}},
        {"\\fcharset128 is Shift_JIS",
         "{\\rtf1{\\fonttbl{\\f0\\fcharset128 S;}}\\f0 \\'93\\'fa\\'96\\'7b}",
         {"日本"}},
        {"\\fcharset204 is 1251",
         "{\\rtf1{\\fonttbl{\\f0\\fcharset204 S;}}\\f0 \\'cf\\'f0}",
         {"Пр"}},
        {"\\deff picks the font without \\f",
         "{\\rtf1\\deff1{\\fonttbl{\\f0\\fcharset0 A;}{\\f1\\fcharset134 B;}}\\'d6\\'d0}",
         {"中"}},
        {"\\cpg in the font table wins",
         "{\\rtf1{\\fonttbl{\\f0\\fcharset0\\cpg936 S;}}\\f0 \\'d6\\'d0}",
         {"中"}},
        {"\\ansicpg for a font without charset",
         "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 S;}}\\f0 \\'cf}",
         {"П"}},
        {"\\ansicpg without a font table", "{\\rtf1\\ansi\\ansicpg936 \\'d6\\'d0}", {"中"}},
        {"raw high bytes decode like \\'hh", "{\\rtf1\\ansi\\ansicpg936 \xd6\xd0}", {"中"}},
        {"a trail byte written as \\\\ joins its lead byte",
         "{\\rtf1{\\fonttbl{\\f0\\fcharset128 S;}}\\f0 \\'95\\\\}",
         {"表"}},
        {"\\u with one fallback character", "{\\rtf1 \\u20013?\\u25991?}", {"中文"}},
        {"\\uc2 skips two \\'hh", "{\\rtf1\\uc2 \\u20013\\'d6\\'d0 x}", {"中 x"}},
        {"\\uc0 skips nothing", "{\\rtf1\\uc0 \\u20013 x}", {"中x"}},
        {"negative \\u is N+65536", "{\\rtf1 \\u-200?}", {"\uFF38"}},
        {"surrogate pairs", "{\\rtf1\\uc0 \\u-10179\\u-8704}", {"😀"}},
        {"\\uc is scoped to its group", "{\\rtf1{\\uc2 \\u20013??}\\u20013??}", {"中中?"}},
        {"a group end stops the skip", "{\\rtf1\\uc3{\\u20013?}x}", {"中x"}},
        {"a fallback \\par is not skipped", "{\\rtf1 \\u20013\\par b}", {"中", "b"}},
        {"symbol font bullets",
         "{\\rtf1{\\fonttbl{\\f1\\fcharset2 Symbol;}{\\f2\\fcharset2 "
         "Wingdings;}}{\\f1\\'b7}{\\f2\\'a7}}",
         {"\u2022\u25AA"}},
        {"a GBK font name", "{\\rtf1{\\fonttbl{\\f0\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}x}", {"x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Texts(ReadOk(c.rtf)), c.paragraphs);
    }
}

// Half a pair in a \u, with anything but its other half next, shows as
// U+FFFD: kept as it is, copying it would give text no UTF-8 holds.
TEST(RtfReader, LoneSurrogatesShowAsReplacement) {
    // Adding 65536 turns -10179 into 0xD83D and -8704 into 0xDE00, the two halves of U+1F600. The
    // halves still join when each has its own ? fallback or when a group with \b sits between
    // them.
    const TextCase cases[] = {
        {"a high half before text", "{\\rtf1\\uc0 a\\u-10179 b}", {"a\uFFFDb"}},
        {"a low half alone", "{\\rtf1\\uc0 \\u-8704 x}", {"\uFFFDx"}},
        {"a high half before a pair", "{\\rtf1\\uc0 \\u-10179\\u-10179\\u-8704}", {"\uFFFD😀"}},
        {"a pair with fallbacks", "{\\rtf1 \\u-10179?\\u-8704?}", {"😀"}},
        {"a pair across a format change", "{\\rtf1\\uc0 \\u-10179{\\b\\u-8704}}", {"😀"}},
        {"a high half ending a paragraph", "{\\rtf1\\uc0 x\\u-10179\\par y}", {"x\uFFFD", "y"}},
        {"a high half ending the document", "{\\rtf1\\uc0 x\\u-10179}", {"x\uFFFD"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Texts(ReadOk(c.rtf)), c.paragraphs);
    }
}

TEST(RtfReader, SymbolFontGlyphsBecomeTheirCharacters) {
    // Each glyph as a byte in the font and as U+F0xx in the font.
    struct Case {
        const char* font; // its font table entry
        unsigned char glyph;
        const char* shown;
    };
    // Symbol and Wingdings glyphs map to characters, and a \fcharset0 Symbol is still found by its
    // name. Unmapped glyphs keep the character of their byte. For 0x84, where Latin-1 holds only a
    // control, the expected result is U+201E.
    const Case cases[] = {
        {"\\fcharset2 Symbol", 0xB7, "\u2022"},    {"\\fcharset2 Symbol", 0xA8, "\u2666"},
        {"\\fcharset2 Symbol", 0x61, "\u03B1"},    {"\\fcharset2 Symbol", 0x44, "\u0394"},
        {"\\fcharset2 Symbol", 0xAE, "\u2192"},    {"\\fcharset2 Symbol", 0xE5, "\u2211"},
        {"\\fcharset2 Symbol", 0xF0, "\u00F0"}, // no character: the Latin-1 one
        {"\\fcharset0 Symbol", 0xB3, "\u2265"}, // known by its name
        {"\\fcharset2 Wingdings", 0xA7, "\u25AA"}, {"\\fcharset2 Wingdings", 0xD8, "\u27A2"},
        {"\\fcharset2 Wingdings", 0xFC, "\u2713"}, {"\\fcharset2 Wingdings", 0x6C, "\u25CF"},
        {"\\fcharset2 Wingdings", 0x6E, "\u25A0"}, {"\\fcharset2 Wingdings", 0x71, "\u2751"},
        {"\\fcharset2 Wingdings", 0x76, "\u2756"}, {"\\fcharset2 Wingdings", 0xA8, "\u25FB"},
        {"\\fcharset2 Wingdings", 0x4A, "\u263A"}, {"\\fcharset2 Wingdings", 0x50, "P"}, // unmapped
        {"\\fcharset2 Wingdings", 0x84, "\u201E"}, // unmapped, no Latin-1 character
        {"\\fcharset2 Wingdings 2", 0x50, "P"},    // a font without a table
        {"\\fcharset0 Webdings", 0xE9, "\u00E9"},
    };
    for (const Case& c : cases) {
        char hex[8];
        // \' takes two hex digits, and %02x always gives two.
        std::snprintf(hex, sizeof hex, "%02x", c.glyph);
        const std::string table =
            std::string("{\\rtf1{\\fonttbl{\\f0\\fcharset0 Arial;}{\\f1") + c.font + ";}}";
        const int pua = 0xF000 + c.glyph - 65536;
        for (const std::string& body :
             {"{\\f1\\'" + std::string(hex) + "}", "{\\f1\\u" + std::to_string(pua) + "?}"}) {
            SCOPED_TRACE(std::string(c.font) + " " + body);
            EXPECT_EQ(Texts(ReadOk(table + body + "}")), (Lines{c.shown}));
        }
    }

    // U+F020-U+F0FF in a text font: the bullets lists use, else the byte.
    EXPECT_EQ(Texts(ReadOk("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 \\u-3913?\\u-3929?\\u-3844?"
                           "\\u-4064?\\u-3841?}")),
              (Lines{"\u2022\u25AA\u2713 \u00FF"}));

    // As Word writes them, in text and in list markers.
    EXPECT_EQ(Texts(ReadOk(Fixture("symbol_bullets.rtf"))),
              (Lines{"Symbols: \u2022 \u2666 \u03B1\u03B2 \u2265, \u27A2 \u2713 \u2751",
                     "\u2022\tFirst", "\u25AA\tSecond", "Written as Unicode: \u2713 \u2022"}));
}

TEST(RtfReader, GbkFixtureReportsItsCodePageAndFonts) {
    // The first run is the GBK font 0; the Arial run starts at 4 because the four characters
    // before it are four UTF-16 units. Run starts and lengths count UTF-16 units, not bytes.
    const Document doc = ReadOk(Fixture("gbk_hex_escapes.rtf"));
    EXPECT_EQ(Texts(doc), (Lines{"中文测试ABC", "第二段"}));
    EXPECT_EQ(doc.windowsCodePage, 936);
    EXPECT_EQ(Utf8(doc.fontNames.at(0)), "宋体");
    EXPECT_EQ(Utf8(doc.fontNames.at(1)), "Arial");
    ASSERT_EQ(doc.paragraphs[0].runs.size(), 2u);
    EXPECT_EQ(doc.paragraphs[0].runs[0].format.font, 0);
    EXPECT_EQ(doc.paragraphs[0].runs[1].start, 4u);
    EXPECT_EQ(doc.paragraphs[0].runs[1].format.font, 1);
    EXPECT_EQ(doc.paragraphs[0].runs[1].format.fontSizeHalfPoints, 24);
    EXPECT_FALSE(doc.truncated);
}

TEST(RtfReader, CodePageIsTheDocumentsWhenNoBytesAreDecoded) {
    // With no \' or raw high bytes to decode, the reported code page is the \ansicpg value, or
    // 1252 when none is given.
    EXPECT_EQ(ReadOk("{\\rtf1\\ansi\\ansicpg1251 \\u1055?}").windowsCodePage, 1251);
    EXPECT_EQ(ReadOk("{\\rtf1 x}").windowsCodePage, 1252);
}

TEST(RtfReader, CharacterFormats) {
    struct Case {
        const char* name;
        std::string body; // after a colour table of 1 red, 2 empty, 3 blue
        CharFormat format;
    };
    // Applies one setter to a default CharFormat, so each case names only the fields it changes.
    const auto with = [](auto set) {
        CharFormat f;
        set(f);
        return f;
    };
    // The colour table's entry 0 and entry 2 are empty, 1 is red and 3 is blue, packed as
    // 0xRRGGBB; empty, zero or out-of-range indices all compare equal to a default format. A bare
    // \fs means 24 half-points, and sizes above 3276 are clamped to that value.
    const Case cases[] = {
        {"nothing given", "x", {}},
        {"bold, italic, underline, strike", "\\b\\i\\ul\\strike x",
         with([](CharFormat& f) { f.bold = f.italic = f.underline = f.strike = true; })},
        {"each has its 0 form",
         "\\b\\i\\ul\\strike\\caps\\super\\b0\\i0\\ul0\\strike0\\caps0\\super0 x",
         {}},
        {"\\ulnone and other underlines", "\\uldb\\ulnone x", {}},
        {"a wave underline", "\\ulwave x", with([](CharFormat& f) { f.underline = true; })},
        {"font size in half-points", "\\fs21 x",
         with([](CharFormat& f) { f.fontSizeHalfPoints = 21; })},
        {"\\fs without a number is 12 points", "\\fs x",
         with([](CharFormat& f) { f.fontSizeHalfPoints = 24; })},
        {"a huge font size is clamped", "\\fs99999999 x",
         with([](CharFormat& f) { f.fontSizeHalfPoints = 3276; })},
        {"explicit colour", "\\cf1 x", with([](CharFormat& f) { f.foreground = 0xFF0000; })},
        {"\\cf0 is automatic", "\\cf1\\cf0 x", {}},
        {"an empty table entry is automatic", "\\cf2 x", {}},
        {"an index past the table is automatic", "\\cf99 x", {}},
        {"background from \\cb", "\\cb3 x", with([](CharFormat& f) { f.background = 0x0000FF; })},
        {"\\highlight wins over \\cb", "\\cb3\\highlight1 x",
         with([](CharFormat& f) { f.background = 0xFF0000; })},
        {"superscript", "\\super x",
         with([](CharFormat& f) { f.verticalAlign = VerticalAlign::Super; })},
        {"\\nosupersub", "\\sub\\nosupersub x", {}},
        {"subscript", "\\sub x", with([](CharFormat& f) { f.verticalAlign = VerticalAlign::Sub; })},
        {"caps", "\\caps x", with([](CharFormat& f) { f.caps = Caps::All; })},
        {"font index", "\\f1 x", with([](CharFormat& f) { f.font = 1; })},
        {"\\plain resets everything", "\\b\\i\\fs30\\cf1\\f1\\plain x", {}},
        {"group formats end with the group", "{\\b\\cf1 }x", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every body sits at top level after the table, so each case must yield exactly one
        // paragraph whose single run spans all of its text.
        const Document doc = ReadOk(
            "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;;\\red0\\green0\\blue255;}" + c.body + "}");
        ASSERT_EQ(doc.paragraphs.size(), 1u);
        ASSERT_EQ(doc.paragraphs[0].runs.size(), 1u);
        EXPECT_EQ(doc.paragraphs[0].runs[0].format, c.format);
        EXPECT_EQ(doc.paragraphs[0].runs[0].length, doc.paragraphs[0].text.size());
    }
}

TEST(RtfReader, RunsCoverTheTextAndMergeWhenEqual) {
    // Expected runs: a at 0; b and c from two separate bold groups merged at 1 with length 2; 中 at
    // 3, with its ? fallback skipped; italic d at 4; e at 5.
    const Document doc = ReadOk("{\\rtf1 a{\\b b}{\\b c}\\u20013?{\\i d}e}");
    ASSERT_EQ(doc.paragraphs.size(), 1u);
    const auto& runs = doc.paragraphs[0].runs;
    ASSERT_EQ(runs.size(), 5u);
    const std::size_t starts[] = {0, 1, 3, 4, 5};
    const std::size_t lengths[] = {1, 2, 1, 1, 1};
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(runs[i].start, starts[i]);
        EXPECT_EQ(runs[i].length, lengths[i]);
    }
    EXPECT_TRUE(runs[1].format.bold);
    EXPECT_TRUE(runs[2].format.IsDefault());
    EXPECT_TRUE(runs[3].format.italic);
}

TEST(RtfReader, ParagraphFormats) {
    // \sl-300 is kept as -300, and \slmult1 sets lineSpacingMultiple. Paragraph e takes the \qc in
    // effect at its \par, even though \qc comes after e's text inside a group; f, after that group
    // closes, is left-aligned again.
    const Document doc =
        ReadOk("{\\rtf1\\pard\\qc\\li720\\ri360\\fi-360\\sb120\\sa240\\sl-300 a\\par "
               "b\\par\\pard\\qr c\\par\\pard\\qj\\sl360\\slmult1 d\\par\\pard e{\\qc\\par}f}");
    ASSERT_EQ(doc.paragraphs.size(), 6u);
    ParagraphFormatTwips first;
    first.alignment = Alignment::Center;
    first.leftIndent = 720;
    first.rightIndent = 360;
    first.firstLineIndent = -360;
    first.spaceBefore = 120;
    first.spaceAfter = 240;
    first.lineSpacing = -300;
    EXPECT_EQ(doc.paragraphs[0].format, first);
    EXPECT_EQ(doc.paragraphs[1].format, first); // formats carry on until \pard
    EXPECT_EQ(doc.paragraphs[2].format.alignment, Alignment::Right);
    EXPECT_EQ(doc.paragraphs[2].format.leftIndent, 0);
    EXPECT_EQ(doc.paragraphs[3].format.alignment, Alignment::Justify);
    EXPECT_EQ(doc.paragraphs[3].format.lineSpacing, 360);
    EXPECT_TRUE(doc.paragraphs[3].format.lineSpacingMultiple);
    EXPECT_EQ(doc.paragraphs[4].format.alignment, Alignment::Center); // format at its \par
    EXPECT_EQ(doc.paragraphs[5].format.alignment, Alignment::Left);
}

TEST(RtfReader, LeavesOutWhatIsNotBodyText) {
    // The fixture's footnote text, object data and list numbering destinations must leave only the
    // lines listed, and the font table must still be read.
    const Document doc = ReadOk(Fixture("destinations_left_out.rtf"));
    EXPECT_EQ(Texts(doc),
              (Lines{"Object result", "\u2022\tItem one", "2.\tItem two", "Body1 end"}));
    EXPECT_EQ(Utf8(doc.fontNames.at(0)), "Times New Roman");
    // The footnote mark is superscript.
    const auto& runs = doc.paragraphs[3].runs;
    // The footnote mark is the 1 in Body1, at UTF-16 offset 4.
    ASSERT_GE(runs.size(), 2u);
    EXPECT_EQ(runs[1].start, 4u);
    EXPECT_EQ(runs[1].format.verticalAlign, VerticalAlign::Super);
}

TEST(RtfReader, ShowsFieldResultsOnly) {
    const Document doc = ReadOk(Fixture("field_result_only.rtf"));
    // Only the field's result shows. Its 8 units at offset 4, the text "the site", keep the
    // result's underline and blue 0x0000FF as their own run.
    EXPECT_EQ(Texts(doc), (Lines{"See the site and page 7."}));
    const auto& runs = doc.paragraphs[0].runs;
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].start, 4u);
    EXPECT_EQ(runs[1].length, 8u);
    EXPECT_TRUE(runs[1].format.underline);
    EXPECT_EQ(runs[1].format.foreground, 0x0000FF);
}

TEST(RtfReader, TableRowsAreParagraphsWithTabsBetweenCells) {
    // \cell becomes a tab and \row ends the paragraph, so an empty first cell gives a leading tab.
    // A \par inside a row also ends a paragraph, as the second check shows.
    EXPECT_EQ(Texts(ReadOk(Fixture("table_cells.rtf"))),
              (Lines{"A1\tB1\tC1", "\tB2", "After table"}));
    EXPECT_EQ(Texts(ReadOk("{\\rtf1 a\\cell b\\par c\\cell\\row}")), (Lines{"a\tb", "c"}));
}

TEST(RtfReader, PngPictureBecomesItsOwnParagraph) {
    // The picture splits the text into three paragraphs. The middle one holds only U+FFFC with no
    // runs, plus 73 bytes of PNG data, its goal size and the paragraph's centring.
    const Document doc = ReadOk(Fixture("png_picture.rtf"));
    EXPECT_EQ(Texts(doc), (Lines{"Before ", "\uFFFC", "After"})); // the WMF and EMF are skipped
    const Paragraph& pict = doc.paragraphs[1];
    ASSERT_TRUE(pict.picture);
    EXPECT_EQ(pict.picture->kind, PictureKind::Png);
    EXPECT_EQ(pict.picture->data.size(), 73u);
    EXPECT_EQ(pict.picture->data.substr(0, 4), "\x89PNG");
    EXPECT_EQ(pict.picture->goalWidth, 1500);
    EXPECT_EQ(pict.picture->goalHeight, 750);
    EXPECT_EQ(pict.format.alignment, Alignment::Center);
    EXPECT_TRUE(pict.runs.empty());
    EXPECT_FALSE(doc.paragraphs[0].picture);
}

TEST(RtfReader, FloatingPicturesShowInlineAtTheirAnchor) {
    // Shapes as LibreOffice writes images: the picture is the pib property.
    const Document doc = ReadOk(Fixture("floating_picture.rtf"));
    // Each picture gets a paragraph of its own, which splits the anchoring paragraph's text around
    // it.
    EXPECT_EQ(Texts(doc), (Lines{"Text before ", "\uFFFC", "the anchor.", "\uFFFC", "After."}));
    ASSERT_EQ(doc.paragraphs.size(), 5u);
    struct Case {
        std::size_t paragraph;
        std::int32_t goalWidth, goalHeight;
    };
    for (const Case& c : {Case{1, 3000, 1500},   // the shape's extent: no size of its own
                          Case{3, 1500, 750}}) { // its own goal; its \shprslt is not shown again
        SCOPED_TRACE(c.paragraph);
        const Picture* pict = doc.paragraphs[c.paragraph].picture.get();
        ASSERT_TRUE(pict);
        EXPECT_EQ(pict->kind, PictureKind::Png);
        EXPECT_EQ(pict->data.substr(0, 4), "\x89PNG");
        EXPECT_EQ(pict->goalWidth, c.goalWidth);
        EXPECT_EQ(pict->goalHeight, c.goalHeight);
    }

    // Other properties never show, in a shape or out of one.
    EXPECT_EQ(Texts(ReadOk("{\\rtf1 a{\\shp{\\*\\shpinst{\\sp{\\sn wzName}{\\sv Name}}}}"
                           "{\\sp{\\sn x}{\\sv y}}b}")),
              (Lines{"ab"}));
}

TEST(RtfReader, PictureDataFromBinAndItsLimits) {
    // The s suffix keeps the final NUL. The bytes include {, } and a backslash, which \bin must
    // pass through unparsed.
    const std::string jpeg = "\xFF\xD8\xFF\xE0{}\\\x00"s;
    // \bin is given jpeg.size(), 8, so exactly those bytes are taken as data.
    const std::string rtf = "{\\rtf1{\\pict\\jpegblip\\picscalex50\\bin" +
                            std::to_string(jpeg.size()) + " " + jpeg + "}\\par x}";
    Document doc = ReadOk(rtf);
    EXPECT_EQ(Texts(doc), (Lines{"\uFFFC", "x"}));
    ASSERT_TRUE(doc.paragraphs[0].picture);
    EXPECT_EQ(doc.paragraphs[0].picture->kind, PictureKind::Jpeg);
    EXPECT_EQ(doc.paragraphs[0].picture->data, jpeg);
    EXPECT_EQ(doc.paragraphs[0].picture->scaleX, 50);

    // With maxPictureBytes 3, the 4-byte hex picture and the 8-byte \bin picture are both dropped.
    // A dropped picture adds no paragraph, but the \par after it still ends an empty one.
    Limits small;
    small.maxPictureBytes = 3;
    EXPECT_EQ(Texts(ReadOk("{\\rtf1{\\pict\\pngblip 01020304}x}", small)), (Lines{"x"}));
    EXPECT_EQ(Texts(ReadOk(rtf, small)), (Lines{"", "x"}));               // its \par stays
    EXPECT_EQ(Texts(ReadOk("{\\rtf1{\\pict\\pngblip}x}")), (Lines{"x"})); // no data
}

TEST(RtfReader, TruncatedFileShowsWhatItHas) {
    // The fixture's braces never balance. Reading keeps both paragraphs and the italic in effect
    // at the end, and sets truncated.
    const Document doc = ReadOk(Fixture("unbalanced_braces.rtf"));
    EXPECT_EQ(Texts(doc), (Lines{"First paragraph", "bold nestedTail without end"}));
    EXPECT_TRUE(doc.truncated);
    EXPECT_TRUE(doc.paragraphs[1].runs.back().format.italic);
}

TEST(RtfReader, SurvivesHostileInput) {
    // Each input is cut off or malformed. Read must still succeed and return the text reached: a
    // \bin claiming 99999 bytes with two left still yields a picture paragraph, and out-of-range
    // numbers are accepted without effect on b.
    const TextCase cases[] = {
        {"\\bin past the end", "{\\rtf1 a{\\pict\\pngblip\\bin99999 xy", {"a", "\uFFFC"}},
        {"huge and negative parameters",
         "{\\rtf1\\ansicpg-5\\deff-7{\\colortbl\\red999;}{\\uc99999999999\\u-99999999999 abc}"
         "\\li-99999999999\\fs-5\\f-3\\cf-1\\cf99999999999 b}",
         {"b"}},
        {"stray \\' and a trailing backslash", "{\\rtf1 a\\'\\'g\\'4", {"ag4"}},
        {"only opening braces", "{\\rtf1 {{{{{{x", {"x"}},
        {"\\pict at the document level", "{\\rtf1 a\\pict\\pngblip 0102", {"a", "\uFFFC"}},
        {"an empty document", "{\\rtf1}", {}},
        {"nothing after the header", "{\\rtf", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Texts(ReadOk(c.rtf)), c.paragraphs);
    }
}

TEST(RtfReader, DeepNestingNeedsNoRecursion) {
    // 100000 nested groups each save a state. After they all close, b must have the outer,
    // non-bold format again, and the document must not count as truncated.
    const std::size_t depth = 100000;
    const std::string rtf =
        "{\\rtf1 a" + std::string(depth, '{') + "\\b deep" + std::string(depth, '}') + "b\\par}";
    Document doc = ReadOk(rtf);
    EXPECT_EQ(Texts(doc), (Lines{"adeepb"}));
    ASSERT_EQ(doc.paragraphs[0].runs.size(), 3u);
    EXPECT_TRUE(doc.paragraphs[0].runs[1].format.bold);
    EXPECT_FALSE(doc.paragraphs[0].runs[2].format.bold); // the state came back
    EXPECT_FALSE(doc.truncated);

    // Past the depth limit the groups share one state; closing them all still works.
    Limits shallow;
    // With maxGroupDepth 4, the groups past the limit share one state. Their closing braces must
    // still balance, so \b ends with x and y follows in the same paragraph.
    shallow.maxGroupDepth = 4;
    doc = ReadOk("{\\rtf1{{{{{{\\b x}}}}}}y}", shallow);
    EXPECT_EQ(Texts(doc), (Lines{"xy"}));
}

// The tables a document declares are kept up to a bound each, so that a file
// of nothing but entries costs no more than that; the entries within the bound
// still work, those past it give what an unknown index gives, and the text
// after the tables reads.
TEST(RtfReader, DeclaredTablesStopGrowingAtTheirBound) {
    // Concatenates entry(0) through entry(n-1).
    const auto repeat = [](std::size_t n, const auto& entry) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i)
            out += entry(i);
        return out;
    };
    // With kMaxColours-1 semicolons, entries 0 to kMaxColours-2 are empty, so the two reds land at
    // index last, the last kept entry, and index n, the first one past the bound; 100000 empty
    // entries follow.
    const std::string n = std::to_string(ColorTableReader::kMaxColours);
    const std::string last = std::to_string(ColorTableReader::kMaxColours - 1);
    // the last colour kept and the first one past the bound are both red
    const Document colours = ReadOk(
        "{\\rtf1{\\colortbl" + std::string(ColorTableReader::kMaxColours - 1, ';') +
        "\\red255;\\red255;" + std::string(100000, ';') + "}\\cf" + last + " a\\cf" + n + " b}");
    EXPECT_EQ(Texts(colours), (Lines{"ab"}));
    ASSERT_EQ(colours.paragraphs[0].runs.size(), 2u);
    EXPECT_EQ(colours.paragraphs[0].runs[0].format.foreground, 0xFF0000);
    // The red past the bound gives -1, the same as any index outside the table.
    EXPECT_EQ(colours.paragraphs[0].runs[1].format.foreground, -1);

    // Fonts: past the bound, a font's code page is not known (here GBK's).
    const std::size_t fonts = FontTableReader::kMaxFonts;
    // Every font has charset 134. Font kMaxFonts-1 is kept and decodes its two bytes as one
    // character. Font kMaxFonts lies past the bound, so the same two bytes stay single-byte and
    // give two Latin-1 characters.
    const auto font = [](std::size_t i) {
        return "{\\f" + std::to_string(i) + "\\fcharset134 F;}";
    };
    const Document fontDoc = ReadOk("{\\rtf1\\ansi{\\fonttbl" + repeat(fonts + 1000, font) +
                                    "}\\f" + std::to_string(fonts - 1) + " \\'c4\\'e3\\f" +
                                    std::to_string(fonts) + " \\'c4\\'e3}");
    // fontNames stops at kMaxFonts, although 1000 more fonts were declared.
    EXPECT_EQ(fontDoc.fontNames.size(), fonts);
    EXPECT_EQ(Texts(fontDoc), (Lines{"\u4F60\u00C4\u00E3"}));
    // A font kept is still declared again in place.
    EXPECT_EQ(ReadOk("{\\rtf1{\\fonttbl{\\f1 A;}{\\f1 B;}}x}").fontNames.at(1), u"B");

    // Lists and overrides.
    const std::size_t lists = ListTableReader::kMaxLists;
    // List i gets \listid i+1 and override \ls i+1. So \ls kMaxLists names the last kept override
    // and gets its number, while \ls kMaxLists+1 is past the bound and its paragraph gets no
    // marker.
    const auto list = [](std::size_t i) {
        return "{\\list{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}}\\listid" +
               std::to_string(i + 1) + "}";
    };
    const auto override = [](std::size_t i) {
        const std::string id = std::to_string(i + 1);
        return "{\\listoverride\\listid" + id + "\\ls" + id + "}";
    };
    const Document listDoc =
        ReadOk("{\\rtf1{\\*\\listtable" + repeat(lists + 1000, list) + "}{\\*\\listoverridetable" +
               repeat(lists + 1000, override) + "}\\pard\\ls" + std::to_string(lists) +
               " kept\\par\\pard\\ls" + std::to_string(lists + 1) + " dropped\\par}");
    EXPECT_EQ(Texts(listDoc), (Lines{"1.\tkept", "dropped"}));

    // Styles: past the bound a paragraph's style gives its text nothing.
    const auto style = [](std::size_t i) { return "{\\s" + std::to_string(i + 1) + "\\fs30 S;}"; };
    const Document styleDoc = ReadOk("{\\rtf1{\\stylesheet" + repeat(8192, style) +
                                     "}\\pard\\s1 a\\par\\pard\\s8192 b\\par}");
    ASSERT_EQ(styleDoc.paragraphs.size(), 2u);
    EXPECT_EQ(styleDoc.paragraphs[0].runs[0].format.fontSizeHalfPoints, 30);
    EXPECT_TRUE(styleDoc.paragraphs[1].runs[0].format.IsDefault());
}

// Formats are not declared but met: past the limit of different ones, text in
// a new format is shown unformatted, and the formats met before stay.
TEST(RtfReader, TextInFormatsPastTheLimitIsUnformatted) {
    Limits limits;
    // With maxCharFormats 3, bold a, italic b and \fs30 c take the three slots. The new formats of
    // d and e fall back to default and merge into one run of length 2. f's bold was met before, so
    // it keeps that format.
    limits.maxCharFormats = 3;
    const Document doc =
        ReadOk("{\\rtf1 \\b a\\b0\\i b\\i0\\fs30 c\\fs40 d\\fs50 e\\plain\\b f}", limits);
    EXPECT_EQ(Texts(doc), (Lines{"abcdef"}));
    ASSERT_EQ(doc.paragraphs[0].runs.size(), 5u);
    const std::vector<rtf::Run>& runs = doc.paragraphs[0].runs;
    EXPECT_TRUE(runs[0].format.bold);
    EXPECT_TRUE(runs[1].format.italic);
    EXPECT_EQ(runs[2].format.fontSizeHalfPoints, 30);
    EXPECT_TRUE(runs[3].format.IsDefault()) << "d and e, new past the limit";
    EXPECT_EQ(runs[3].length, 2u);
    EXPECT_TRUE(runs[4].format.bold) << "f: a format met before";
}

TEST(RtfReader, StopsAtTheParagraphLimit) {
    Limits limits;
    // With maxParagraphs 3, reading stops after c and sets truncated, even though the input itself
    // is complete.
    limits.maxParagraphs = 3;
    const Document doc = ReadOk("{\\rtf1 a\\par b\\par c\\par d\\par e}", limits);
    EXPECT_EQ(Texts(doc), (Lines{"a", "b", "c"}));
    EXPECT_TRUE(doc.truncated);
}

// Megabytes of text are decoded a piece at a time; no piece ends inside a
// character, whether of two bytes or of GB18030's four (whose second and
// fourth bytes are digits), even where a line break splits one.
TEST(RtfReader, LongTextDecodesAsAWhole) {
    std::string body, expected;
    for (int i = 0; i < 20000; ++i) { // 2.6 MB of text; every line ends inside a character
        for (int k = 0; k < 10; ++k) {
            // Each repeat holds a two-byte character and a four-byte one with CR LF between its
            // halves. The reader drops CR LF as source line breaks, so together they give the two
            // units added to expected.
            body += "\xb0\xa1\x81\x30\r\n\x81\x30";
            expected += "\u554a\u0080";
        }
        // A one-byte ! on every other pass shifts the later characters by one byte, so the
        // characters do not always align the same way with the text around them.
        if (i % 2 == 0) {
            body += "!";
            expected += "!";
        }
    }
    const Document doc = ReadOk("{\\rtf1\\ansi\\ansicpg936 " + body + "}");
    ASSERT_EQ(doc.paragraphs.size(), 1u);
    // EXPECT_TRUE on == keeps a failure from printing megabytes of text.
    EXPECT_TRUE(Utf8(doc.paragraphs[0].text) == expected);
    EXPECT_EQ(doc.windowsCodePage, 936);
}

} // namespace
} // namespace lirabo::rtf
