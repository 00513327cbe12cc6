/*
 * Tests IniFile's parsing, lookup and in-place editing. Parse builds an IniFile from raw bytes,
 * and Read finds a section and key whatever their case or padding. Write and WriteView change or
 * add one line. Serialize and SerializeTo give back every other byte as it was read. Several tests
 * parse again what was serialized, to check that a written value reads back the same.
 */
#include "history/IniFile.h"

#include <gtest/gtest.h>

using lirabo::IniFile;

namespace {

// Each spelling differs only in line ends, case, padding, comments or repeats, and all must read
// the same value: a later repeat of the key or of the section never overrides the first.
TEST(IniFile, ReadsAnySpellingOfTheSameKey) {
    const std::vector<std::string> files = {
        "[group0]\nrecentfiles=/a.txt;\n",
        "[group0]\r\nrecentfiles=/a.txt;\r\n",
        "[GROUP0]\nRecentFiles=/a.txt;\n",
        "  [ group0 ]  \n  recentfiles  =  /a.txt;  \n",
        "; comment\n[other]\nrecentfiles=wrong\n[group0]\n# note\nrecentfiles=/a.txt;",
        "[group0]\nrecentfiles=/a.txt;\nrecentfiles=second\n",      // the first key counts
        "[group0]\nrecentfiles=/a.txt;\n[group0]\nrecentfiles=x\n", // so does the first section
        "[group0]\nrecentfiles\t=\t/a.txt;\t\n",
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f);
        EXPECT_EQ(IniFile::Parse(f).Read("group0", "recentfiles"), "/a.txt;");
    }
}

TEST(IniFile, ValuesAreTakenLiterally) {
    // Quotes, backslashes and any '=' after the first stay in the value as written. An empty value
    // reads as "", while a missing key or section reads as nullopt.
    const IniFile ini = IniFile::Parse("[s]\nq=\"quoted\"\ne=a\\tb\neq=a=b\nempty=\n");
    EXPECT_EQ(ini.Read("s", "q"), "\"quoted\"");
    EXPECT_EQ(ini.Read("s", "e"), "a\\tb");
    EXPECT_EQ(ini.Read("s", "eq"), "a=b");
    EXPECT_EQ(ini.Read("s", "empty"), "");
    EXPECT_EQ(ini.Read("s", "missing"), std::nullopt);
    EXPECT_EQ(ini.Read("none", "q"), std::nullopt);
}

TEST(IniFile, WritingKeepsTheRestOfTheFile) {
    const std::string original = "; my notes\r\n[other]\r\nkeep = me\r\n\r\n[Group0]\r\n"
                                 "RecentFiles = old\r\nextra=1\r\n\r\n; tail\r\n";
    IniFile ini = IniFile::Parse(original);
    // The existing line is replaced with the key as asked and no spaces around '=', inside the
    // section spelled "Group0". The new key goes after the section's last key line and before its
    // blank line, with the file's CRLF ends.
    ASSERT_TRUE(ini.Write("group0", "recentfiles", "new;"));
    ASSERT_TRUE(ini.Write("group0", "lastindex", "3"));
    EXPECT_EQ(ini.Serialize(), "; my notes\r\n[other]\r\nkeep = me\r\n\r\n[Group0]\r\n"
                               "recentfiles=new;\r\nextra=1\r\nlastindex=3\r\n\r\n; tail\r\n");
}

TEST(IniFile, WritingCreatesTheSectionAndRefusesLineBreaks) {
    IniFile ini = IniFile::Parse("[a]\nx=1");
    ASSERT_TRUE(ini.Write("group0", "lastindex", "-1"));
    // A missing section is appended after a blank line, and a '\n' ends the file's unterminated
    // last line first.
    EXPECT_EQ(ini.Serialize(), "[a]\nx=1\n\n[group0]\nlastindex=-1\n");
    // A value holding '\n' is refused and nothing is stored, so the key still reads as missing.
    EXPECT_FALSE(ini.Write("group0", "recentfiles", "a\nb"));
    EXPECT_EQ(ini.Read("group0", "recentfiles"), std::nullopt);
    // A carriage return inside a value (a hand-edited file) is written back as it was read.
    ASSERT_TRUE(ini.Write("group0", "recentfiles", "a\rb;"));
    EXPECT_EQ(IniFile::Parse(ini.Serialize()).Read("group0", "recentfiles"), "a\rb;");

    // With no prior content, the new section starts without a leading blank line.
    IniFile empty;
    ASSERT_TRUE(empty.Write("group0", "recentfiles", ""));
    EXPECT_EQ(empty.Serialize(), "[group0]\nrecentfiles=\n");
}

TEST(IniFile, AByteOrderMarkDoesNotHideTheFirstSection) {
    // The byte order mark is skipped when headers are matched and kept in place when serializing.
    IniFile ini = IniFile::Parse("\xEF\xBB\xBF[group0]\r\nlastindex=2\r\n");
    EXPECT_EQ(ini.Read("group0", "lastindex"), "2");
    ASSERT_TRUE(ini.Write("group0", "lastindex", "3"));
    EXPECT_EQ(ini.Serialize(), "\xEF\xBB\xBF[group0]\r\nlastindex=3\r\n");
}

TEST(IniFile, OddBytesNeverBreakParsing) {
    // The explicit length keeps the embedded NUL bytes in the string.
    const std::string junk("\0\xff[\n=\n[]\n]]\n[group0\nlastindex=5\n\0=\0\n", 35);
    const IniFile ini = IniFile::Parse(junk);
    EXPECT_EQ(ini.Read("group0", "lastindex"), std::nullopt); // "[group0" is no header
    EXPECT_EQ(IniFile::Parse(junk).Serialize(), junk);        // kept byte for byte
}

// A value written as a view lands exactly as a copy would, in every place a
// line can go, and reads back the same; written again either way, it takes
// the new value. Serializing in pieces stops where the writer refuses one.
TEST(IniFile, AValueWrittenAsAViewLandsAsACopyWould) {
    const std::vector<std::string> files = {
        "", "[a]\nx=1", "\xEF\xBB\xBF[group0]\r\nlastindex=2\r\n",
        "; notes\n[Group0]\nRecentFiles = old\nextra=1\n\n; tail\n[b]\ny=2\n"};
    const std::string value = " /a.txt;\"/my book.txt\"; ";
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        IniFile copied = IniFile::Parse(file);
        IniFile viewed = IniFile::Parse(file);
        // Depending on the file, "recentfiles" and "lastindex" may replace existing lines, while
        // "new" is always added.
        for (const char* key : {"recentfiles", "lastindex", "new"}) {
            ASSERT_TRUE(copied.Write("group0", key, value));
            ASSERT_TRUE(viewed.WriteView("group0", key, value));
        }
        EXPECT_EQ(viewed.Serialize(), copied.Serialize());
        EXPECT_EQ(viewed.Read("group0", "new"),
                  IniFile::Parse(copied.Serialize()).Read("group0", "new"));

        // Keys already written as views are written again, one by copy and one by view, and the
        // later write wins either way.
        ASSERT_TRUE(viewed.Write("group0", "new", "copy"));
        ASSERT_TRUE(viewed.WriteView("group0", "lastindex", "view"));
        ASSERT_TRUE(copied.Write("group0", "new", "copy"));
        ASSERT_TRUE(copied.Write("group0", "lastindex", "view"));
        EXPECT_EQ(viewed.Serialize(), copied.Serialize());
        EXPECT_FALSE(viewed.WriteView("group0", "new", "a\nb"));

        // The pieces handed to the callback, joined in order, must equal Serialize's output.
        std::string pieces;
        EXPECT_TRUE(viewed.SerializeTo([&](std::string_view piece) {
            pieces += piece;
            return true;
        }));
        EXPECT_EQ(pieces, copied.Serialize());
        // The callback refuses the second piece, so SerializeTo returns false and asks for no
        // third.
        int asked = 0;
        EXPECT_FALSE(viewed.SerializeTo([&](std::string_view) { return ++asked < 2; }));
        EXPECT_EQ(asked, 2);
    }
}

} // namespace
