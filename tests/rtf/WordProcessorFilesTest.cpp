// Files written by real word processors (AbiWord, LibreOffice Writer), read
// as those programs show them.

#include "tests/rtf/RtfTestSupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace lirabo::rtf {
namespace {

using namespace lirabo::rtf::test;

// Runs must cover the text, one after the other, also where a list marker was put in.
void ExpectRunsCoverText(const Document& doc) {
    for (const Paragraph& p : doc.paragraphs) {
        std::size_t at = 0;
        for (const Run& r : p.runs) {
            EXPECT_EQ(r.start, at) << Utf8(p.text);
            at = r.start + r.length;
        }
        if (!p.runs.empty()) {
            EXPECT_EQ(at, p.text.size()) << Utf8(p.text);
        }
    }
}

// AbiWord leaves a numbered list's \listtext blank and gives the numbers
// only in its list table, as the levels' \leveltext.
TEST(WordProcessorFiles, AbiwordNumberedListsTakeTheirNumbersFromTheListTable) {
    const Document doc = ReadOk(Fixture("abiword_lists.rtf"));
    EXPECT_EQ(Texts(doc), (Lines{"Before list", "•\tApple", "•\tBanana", "1.\tOne", "1.1.\tOne-a",
                                 "1.2.\tOne-b", "2.\tTwo", "Middle", "1.\tAgain one",
                                 "2.\tAgain two", "", ""}));
    ExpectRunsCoverText(doc);
    EXPECT_EQ(doc.paragraphs[4].format.leftIndent, 1440);
    EXPECT_EQ(doc.paragraphs[4].format.firstLineIndent, -431);
}

TEST(WordProcessorFiles, WriterDocumentReadsAsWriterShowsIt) {
    const Document doc = ReadOk(Fixture("writer_mixed_features.rtf"));
    EXPECT_EQ(Texts(doc),
              (Lines{"简体中文：我们在这里阅读文档。", "繁體中文：我們在這裡閱讀文件。",
                     "Mixed 中英 text, “quotes” — dash.", "Plain bold italic underline end.",
                     "Big twenty red yellow bg", "Centred paragraph", "Right paragraph",
                     "Indented one inch", "First line indent half inch",
                     // Writer puts a blank before each marker in \listtext
                     "•\tApple", "•\tBanana", "•\tCherry", "1.\tFirst", "2.\tSecond", "3.\tThird",
                     "Before table", "A1\tB1\tC1", "A2\tB2\t单元", "See the example site now.",
                     "Text with a note1 and more text.", "Before image", "\uFFFC", "After image"}));
    ExpectRunsCoverText(doc);

    const auto runAt = [&doc](std::size_t para, std::size_t offset) {
        for (const rtf::Run& r : doc.paragraphs[para].runs) {
            if (r.start <= offset && offset < r.start + r.length)
                return r;
        }
        ADD_FAILURE() << "no run at " << para << ":" << offset;
        return rtf::Run{};
    };
    EXPECT_TRUE(runAt(3, 6).format.bold);       // bold
    EXPECT_TRUE(runAt(3, 11).format.italic);    // italic
    EXPECT_TRUE(runAt(3, 18).format.underline); // underline
    EXPECT_FALSE(runAt(3, 0).format.bold);
    EXPECT_EQ(runAt(4, 0).format.fontSizeHalfPoints, 40);
    EXPECT_EQ(runAt(4, 11).format.foreground, 0xFF0000);
    EXPECT_EQ(runAt(4, 15).format.background, 0xFFFF00);
    EXPECT_EQ(runAt(18, 4).format.foreground, 0x000080); // the link's result
    EXPECT_TRUE(runAt(18, 4).format.underline);
    EXPECT_EQ(runAt(19, 16).format.verticalAlign, VerticalAlign::Super); // the footnote's mark

    EXPECT_EQ(doc.paragraphs[5].format.alignment, Alignment::Center);
    EXPECT_EQ(doc.paragraphs[6].format.alignment, Alignment::Right);
    EXPECT_EQ(doc.paragraphs[7].format.leftIndent, 1440);
    EXPECT_EQ(doc.paragraphs[8].format.firstLineIndent, 720);
    EXPECT_EQ(doc.paragraphs[9].format.leftIndent, 720);
    EXPECT_EQ(doc.paragraphs[9].format.firstLineIndent, -360);

    const Picture* pict = doc.paragraphs[21].picture.get();
    ASSERT_NE(pict, nullptr);
    EXPECT_EQ(pict->kind, PictureKind::Png);
    EXPECT_TRUE(pict->data.starts_with("\x89PNG\r\n\x1a\n"));
    EXPECT_EQ(pict->goalWidth * pict->scaleX / 100, 576); // 0.4 inch
    EXPECT_EQ(pict->goalHeight * pict->scaleY / 100, 288);
}

// How a paragraph of a list is marked, from its \listtext and the list table.
TEST(WordProcessorFiles, DocxBornListsKeepTheDefaultCharacterFormat) {
    // Word writes \plain, then only what differs from its \defchp (here 11 pt
    // Calibri), in list texts and paragraphs alike.
    const Document doc = ReadOk(Fixture("docx_list_sizes.rtf"));
    EXPECT_EQ(Texts(doc), (Lines{"Body text", "\u2022\tBullet item", "1.\tNumbered item"}));
    for (const Paragraph& p : doc.paragraphs) {
        SCOPED_TRACE(Utf8(p.text));
        ASSERT_FALSE(p.runs.empty());
        for (const rtf::Run& r : p.runs)
            EXPECT_EQ(r.format.fontSizeHalfPoints, 22);
        EXPECT_EQ(p.runs.back().format.font, 37);
    }
    EXPECT_EQ(doc.paragraphs[1].runs.front().format.font, 3); // the marker's Symbol

    // A group's \plain also gives the default; without \defchp, nothing is given.
    const Document plain = ReadOk("{\\rtf1{\\*\\defchp\\fs22\\b}\\fs40 a{\\plain b}}");
    ASSERT_EQ(plain.paragraphs.size(), 1u);
    ASSERT_EQ(plain.paragraphs[0].runs.size(), 2u);
    EXPECT_EQ(plain.paragraphs[0].runs[1].format.fontSizeHalfPoints, 22);
    EXPECT_TRUE(plain.paragraphs[0].runs[1].format.bold);
    EXPECT_TRUE(ReadOk("{\\rtf1\\fs40 a\\plain b}").paragraphs[0].runs.back().format.IsDefault());

    // A paragraph style gives the size and font its text leaves out.
    const Document styled =
        ReadOk("{\\rtf1{\\fonttbl{\\f1 Arial;}}{\\stylesheet{\\fs20 Normal;}"
               "{\\*\\cs5\\fs60 Strong;}{\\s2\\f1\\fs28 Heading;}}"
               "\\pard\\s2 a\\par\\pard b\\par\\pard\\s2\\fs40 c\\par\\pard\\plain\\s5 d\\par}");
    struct Case {
        std::int32_t halfPoints, font;
    };
    const Case expected[] = {{28, 1}, {20, -1}, {40, 1}, {0, -1}};
    ASSERT_EQ(styled.paragraphs.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const CharFormat f =
            styled.paragraphs[i].runs.empty() ? CharFormat{} : styled.paragraphs[i].runs[0].format;
        EXPECT_EQ(f.fontSizeHalfPoints, expected[i].halfPoints);
        EXPECT_EQ(f.font, expected[i].font);
    }
}

// LibreOffice writes a style's own formats only: its List Paragraph takes the
// size and font from Normal through \sbasedon, so list items were shown at the
// view's size while the body around them was 11 points.
TEST(WordProcessorFiles, WriterListItemsTakeTheSizeOfTheStyleTheirsIsBasedOn) {
    const Document doc = ReadOk(Fixture("writer_list_items_lose_their_size.rtf"));
    EXPECT_EQ(Texts(doc), (Lines{"Body text", "\u2022\tBullet item", "1.\tNumbered item"}));
    for (const Paragraph& p : doc.paragraphs) {
        SCOPED_TRACE(Utf8(p.text));
        ASSERT_FALSE(p.runs.empty());
        for (const rtf::Run& r : p.runs)
            EXPECT_EQ(r.format.fontSizeHalfPoints, 22);
        EXPECT_EQ(p.runs.back().format.font, 2);
    }

    // A style's own formats win over its base's; a loop of \sbasedon ends.
    const Document chain = ReadOk(
        "{\\rtf1{\\stylesheet{\\fs20 Normal;}{\\s1\\sbasedon0\\f3 A;}{\\s2\\sbasedon1\\fs30 B;}"
        "{\\s3\\sbasedon4 C;}{\\s4\\sbasedon3 D;}}"
        "\\pard\\s2 b\\par\\pard\\s3 c\\par}");
    ASSERT_EQ(chain.paragraphs.size(), 2u);
    EXPECT_EQ(chain.paragraphs[0].runs[0].format.fontSizeHalfPoints, 30);
    EXPECT_EQ(chain.paragraphs[0].runs[0].format.font, 3);
    EXPECT_TRUE(chain.paragraphs[1].runs[0].format.IsDefault());
}

TEST(WordProcessorFiles, ListMarkers) {
    const std::string tables =
        "{\\*\\listtable"
        "{\\list{\\listlevel\\levelnfc1\\levelstartat3{\\leveltext\\'02\\'00);}}"
        "{\\listlevel\\levelnfc4{\\leveltext\\'03\\'00.\\'01;}}\\listid7}"
        "{\\list{\\listlevel\\levelnfc23{\\leveltext\\'01\\u-3913 ?;}}\\listid8}"
        "{\\list{\\listlevel\\levelnfc255{\\leveltext\\'00;}}\\listid9}}"
        "{\\*\\listoverridetable{\\listoverride\\listid7\\ls1}{\\listoverride\\listid7\\ls2}"
        "{\\listoverride\\listid8\\ls3}{\\listoverride\\listid9\\ls4}}";
    struct Case {
        const char* name;
        std::string body;
        Lines texts;
    };
    const Case cases[] = {
        {"roman numbers from levelstartat, without any list text",
         "\\pard\\ls1 a\\par\\pard\\ls1 b\\par",
         {"III)\ta", "IV)\tb"}},
        {"a lower level counts under the higher one, and starts again",
         "\\pard\\ls1 a\\par\\pard\\ls1\\ilvl1 b\\par\\pard\\ls1\\ilvl1 c\\par"
         "\\pard\\ls1 d\\par\\pard\\ls1\\ilvl1 e\\par",
         {"III)\ta", "III.a\tb", "III.b\tc", "IV)\td", "IV.a\te"}},
        {"overrides of one list go on with its numbers",
         "\\pard\\ls1 a\\par\\pard\\ls2 b\\par",
         {"III)\ta", "IV)\tb"}},
        {"a marker in the list text stays as written",
         "{\\listtext 9.\\tab}\\pard\\ls1 a\\par",
         {"9.\ta"}},
        {"blanks before a written marker are dropped",
         "{\\listtext\\pard  \\'95\\tab}\\pard a\\par",
         {"\xE2\x80\xA2\ta"}},
        {"a blank list text gets the table's marker",
         "{\\listtext  \\tab}\\pard\\ls1 a\\par",
         {"III)\ta"}},
        {"a list text that takes its paragraph in (AbiWord) keeps the paragraph's text",
         "{\\listtext\\pard\\ls1{ \\tab}{Apple}\\par}{\\listtext\\pard\\ls1{ \\tab}{Pear}\\par}",
         {"\tApple", "\tPear"}},
        {"a symbol font bullet", "\\pard\\ls3 a\\par", {"\xE2\x80\xA2\ta"}},
        {"a level without a number adds nothing", "\\pard\\ls4 a\\par", {"a"}},
        {"an override the table lacks adds nothing", "\\pard\\ls5 a\\par", {"a"}},
        {"\\pard ends the list", "\\pard\\ls1 a\\par\\pard b\\par", {"III)\ta", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Document doc = ReadOk("{\\rtf1\\ansi" + tables + c.body + "}");
        EXPECT_EQ(Texts(doc), c.texts);
        ExpectRunsCoverText(doc);
    }
}

} // namespace
} // namespace lirabo::rtf
