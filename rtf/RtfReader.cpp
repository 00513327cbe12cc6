#include "rtf/RtfReader.h"

#include "base/HexDigit.h"
#include "rtf/RtfTokenizer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lirabo::rtf {

namespace {

// The code page the reader uses for fonts of \fcharset2 (symbol fonts): their
// bytes are glyph numbers, of which a few common bullets are mapped here.
constexpr int kSymbolCodePage = 42;

enum class SymbolFont : std::uint8_t { None, Symbol, Wingdings, Other };
constexpr int kDefaultCodePage = 1252;
constexpr std::int32_t kMaxTwips = 100000;    // about 70 inches; keeps layout sane
constexpr std::int32_t kMaxHalfPoints = 3276; // Word's own limit for \fs
constexpr int kMaxUc = 16;
constexpr std::size_t kMaxFontNameBytes = 256;
constexpr char16_t kObjectReplacement = u'\uFFFC';
// Body text bytes that are decoded as soon as this many wait (FlushSome).
constexpr std::size_t kFlushBytes = std::size_t{1} << 20;

// Code pages whose decoders carry a state from byte to byte (escape
// sequences, shifts) or whose characters are not made of whole bytes; their
// text is never cut before it is decoded.
bool IsStatefulCodePage(int cp) {
    switch (cp) {
    case 1200:  // UTF-16LE
    case 1201:  // UTF-16BE
    case 12000: // UTF-32LE
    case 12001: // UTF-32BE
    case 50220: // ISO-2022-JP and its kin
    case 50221:
    case 50222:
    case 50225: // ISO-2022-KR
    case 50227: // ISO-2022-CN
    case 50229:
    case 52936: // HZ-GB-2312
    case 65000: // UTF-7
        return true;
    default:
        return false;
    }
}

enum class Kw : std::uint8_t {
    // document
    Ansi,
    Mac,
    Pc,
    Pca,
    AnsiCpg,
    Deff,
    Uc,
    U,
    // destinations
    FontTable,
    ColorTable,
    SkipDest,
    BodyDest,
    Result,
    Object,
    Pict,
    // shapes: their properties, of which the picture (pib) is shown
    DefChp,
    StyleSheet,
    S,
    ShpInst,
    Sp,
    Sn,
    Sv,
    ShpLeft,
    ShpTop,
    ShpRight,
    ShpBottom,
    // font and colour tables
    F,
    FCharset,
    Cpg,
    Red,
    Green,
    Blue,
    // pictures
    PngBlip,
    JpegBlip,
    OtherBlip,
    PicWGoal,
    PicHGoal,
    PicScaleX,
    PicScaleY,
    // character formats
    Plain,
    Bold,
    Italic,
    Underline,
    UnderlineNone,
    Strike,
    FontSize,
    Foreground,
    Background,
    Highlight,
    Super,
    Sub,
    NoSuperSub,
    AllCaps,
    SmallCaps,
    Hidden,
    // paragraph formats
    Pard,
    Ql,
    Qc,
    Qr,
    Qj,
    Li,
    Ri,
    Fi,
    Sb,
    Sa,
    Sl,
    SlMult,
    // breaks and characters
    Par,
    Line,
    Tab,
    Page,
    Cell,
    Row,
    Char,
    Chftn,
    // lists: the list tables, and a paragraph's list and level
    ListTable,
    List,
    ListOverride,
    ListLevel,
    ListId,
    LevelNfc,
    LevelStartAt,
    LevelText,
    Ls,
    Ilvl,
};

struct KwInfo {
    Kw kw;
    char16_t ch = 0; // for Kw::Char
};

bool IsDestination(Kw kw) {
    switch (kw) {
    case Kw::FontTable:
    case Kw::ColorTable:
    case Kw::SkipDest:
    case Kw::BodyDest:
    case Kw::Result:
    case Kw::Object:
    case Kw::Pict:
    case Kw::DefChp:
    case Kw::StyleSheet:
    case Kw::ShpInst:
    case Kw::Sp:
    case Kw::Sn:
    case Kw::Sv:
    case Kw::ListTable:
    case Kw::LevelText:
        return true;
    default:
        return false;
    }
}

const std::unordered_map<std::string_view, KwInfo>& Keywords() {
    static const std::unordered_map<std::string_view, KwInfo> table = [] {
        std::unordered_map<std::string_view, KwInfo> t{
            {"ansi", {Kw::Ansi}},
            {"mac", {Kw::Mac}},
            {"pc", {Kw::Pc}},
            {"pca", {Kw::Pca}},
            {"ansicpg", {Kw::AnsiCpg}},
            {"deff", {Kw::Deff}},
            {"uc", {Kw::Uc}},
            {"u", {Kw::U}},
            {"fonttbl", {Kw::FontTable}},
            {"colortbl", {Kw::ColorTable}},
            {"result", {Kw::Result}},
            {"object", {Kw::Object}},
            {"pict", {Kw::Pict}},
            {"defchp", {Kw::DefChp}},
            {"stylesheet", {Kw::StyleSheet}},
            {"s", {Kw::S}},
            {"shpinst", {Kw::ShpInst}},
            {"sp", {Kw::Sp}},
            {"sn", {Kw::Sn}},
            {"sv", {Kw::Sv}},
            {"shpleft", {Kw::ShpLeft}},
            {"shptop", {Kw::ShpTop}},
            {"shpright", {Kw::ShpRight}},
            {"shpbottom", {Kw::ShpBottom}},
            {"f", {Kw::F}},
            {"fcharset", {Kw::FCharset}},
            {"cpg", {Kw::Cpg}},
            {"red", {Kw::Red}},
            {"green", {Kw::Green}},
            {"blue", {Kw::Blue}},
            {"pngblip", {Kw::PngBlip}},
            {"jpegblip", {Kw::JpegBlip}},
            {"picwgoal", {Kw::PicWGoal}},
            {"pichgoal", {Kw::PicHGoal}},
            {"picscalex", {Kw::PicScaleX}},
            {"picscaley", {Kw::PicScaleY}},
            {"plain", {Kw::Plain}},
            {"b", {Kw::Bold}},
            {"i", {Kw::Italic}},
            {"ulnone", {Kw::UnderlineNone}},
            {"strike", {Kw::Strike}},
            {"striked", {Kw::Strike}},
            {"fs", {Kw::FontSize}},
            {"cf", {Kw::Foreground}},
            {"cb", {Kw::Background}},
            {"chcbpat", {Kw::Background}},
            {"highlight", {Kw::Highlight}},
            {"super", {Kw::Super}},
            {"sub", {Kw::Sub}},
            {"nosupersub", {Kw::NoSuperSub}},
            {"caps", {Kw::AllCaps}},
            {"scaps", {Kw::SmallCaps}},
            {"v", {Kw::Hidden}},
            {"pard", {Kw::Pard}},
            {"ql", {Kw::Ql}},
            {"qc", {Kw::Qc}},
            {"qr", {Kw::Qr}},
            {"qj", {Kw::Qj}},
            {"qd", {Kw::Qj}},
            {"li", {Kw::Li}},
            {"lin", {Kw::Li}},
            {"ri", {Kw::Ri}},
            {"rin", {Kw::Ri}},
            {"fi", {Kw::Fi}},
            {"sb", {Kw::Sb}},
            {"sa", {Kw::Sa}},
            {"sl", {Kw::Sl}},
            {"slmult", {Kw::SlMult}},
            {"par", {Kw::Par}},
            {"line", {Kw::Line}},
            {"tab", {Kw::Tab}},
            {"page", {Kw::Page}},
            {"sect", {Kw::Page}},
            {"column", {Kw::Page}},
            {"cell", {Kw::Cell}},
            {"nestcell", {Kw::Cell}},
            {"row", {Kw::Row}},
            {"nestrow", {Kw::Row}},
            {"chftn", {Kw::Chftn}},
            {"listtable", {Kw::ListTable}},
            {"listoverridetable", {Kw::ListTable}},
            {"list", {Kw::List}},
            {"listoverride", {Kw::ListOverride}},
            {"listlevel", {Kw::ListLevel}},
            {"listid", {Kw::ListId}},
            {"levelnfc", {Kw::LevelNfc}},
            {"levelnfcn", {Kw::LevelNfc}},
            {"levelstartat", {Kw::LevelStartAt}},
            {"leveltext", {Kw::LevelText}},
            {"ls", {Kw::Ls}},
            {"ilvl", {Kw::Ilvl}},
            {"emdash", {Kw::Char, u'\u2014'}},
            {"endash", {Kw::Char, u'\u2013'}},
            {"emspace", {Kw::Char, u'\u2003'}},
            {"enspace", {Kw::Char, u'\u2002'}},
            {"qmspace", {Kw::Char, u'\u2005'}},
            {"bullet", {Kw::Char, u'\u2022'}},
            {"lquote", {Kw::Char, u'\u2018'}},
            {"rquote", {Kw::Char, u'\u2019'}},
            {"ldblquote", {Kw::Char, u'\u201C'}},
            {"rdblquote", {Kw::Char, u'\u201D'}},
            {"zwj", {Kw::Char, u'\u200D'}},
            {"zwnj", {Kw::Char, u'\u200C'}},
            {"zwbo", {Kw::Char, u'\u200B'}},
            {"ltrmark", {Kw::Char, u'\u200E'}},
            {"rtlmark", {Kw::Char, u'\u200F'}},
        };
        for (std::string_view w : {"ul", "uld", "uldash", "uldashd", "uldashdd", "uldb", "ulhwave",
                                   "ulldash", "ulth", "ulthd", "ulthdash", "ulthdashd",
                                   "ulthdashdd", "ulthldash", "ululdbwave", "ulw", "ulwave"})
            t.emplace(w, KwInfo{Kw::Underline});
        for (std::string_view w :
             {"emfblip", "wmetafile", "macpict", "pmmetafile", "dibitmap", "wbitmap"})
            t.emplace(w, KwInfo{Kw::OtherBlip});
        // Shown where they stand: field results, list and bullet text, shape
        // and object results, and the groups that only wrap them.
        for (std::string_view w :
             {"fldrslt", "field", "shppict", "listtext", "pntext", "shprslt", "shp"})
            t.emplace(w, KwInfo{Kw::BodyDest});
        // Never body text. Footnotes are left out; their marks stay.
        for (std::string_view w :
             {"info",         "header",       "footer",        "headerl",      "headerr",
              "headerf",      "footerl",      "footerr",       "footerf",      "revtbl",
              "rsidtbl",      "generator",    "xmlnstbl",      "themedata",    "colorschememapping",
              "datastore",    "latentstyles", "pgdsctbl",      "fldinst",      "pn",
              "pntxta",       "pntxtb",       "nonshppict",    "nonesttables", "nesttableprops",
              "footnote",     "ftnsep",       "ftnsepc",       "ftncn",        "aftnsep",
              "aftnsepc",     "aftncn",       "annotation",    "atnid",        "atnauthor",
              "atndate",      "atnref",       "atnparent",     "atrfstart",    "atrfend",
              "xe",           "tc",           "tcn",           "txe",          "rxe",
              "bkmkstart",    "bkmkend",      "filetbl",       "objdata",      "objclass",
              "objname",      "picprop",      "blipuid",       "userprops",    "docvar",
              "template",     "private",      "upr",           "comment",      "title",
              "subject",      "author",       "operator",      "keywords",     "doccomm",
              "company",      "manager",      "category",      "hlinkbase",    "password",
              "passwordhash", "mmathPr",      "wgrffmtfilter", "pgptbl",       "protusertbl",
              "listpicture",  "fchars",       "lchars",        "falt",         "panose",
              "fname",        "levelnumbers", "listname",      "lfolevel",     "do",
              "background",   "ftnalt",       "mhtmltag",      "htmltag",      "ud",
              "shpgrp",       "oldcprops",    "oldpprops",     "oldsprops",    "oldtprops",
              "factoidname",  "formfield"})
            t.emplace(w, KwInfo{Kw::SkipDest});
        return t;
    }();
    return table;
}

// The glyph numbers 0x20-0xFF of the symbol fonts Lirabo knows, as Unicode
// (0: no character of its own; such a glyph shows as the byte's Latin-1
// character). Word writes them as bytes in the font, or as U+F020-U+F0FF.
// Symbol: Greek letters, mathematical signs and arrows.
constexpr std::array<char16_t, 224> kSymbolTable = {
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B, // 20
    0x0028, 0x0029, 0x2217, 0x002B, 0x002C, 0x2212, 0x002E, 0x002F, // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, // 38
    0x2245, 0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393, // 40
    0x0397, 0x0399, 0x03D1, 0x039A, 0x039B, 0x039C, 0x039D, 0x039F, // 48
    0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9, // 50
    0x039E, 0x03A8, 0x0396, 0x005B, 0x2234, 0x005D, 0x22A5, 0x005F, // 58
    0x203E, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3, // 60
    0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BF, // 68
    0x03C0, 0x03B8, 0x03C1, 0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9, // 70
    0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C, 0x007D, 0x223C, 0x0000, // 78
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, // 80
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, // 88
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, // 90
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, // 98
    0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663, // A0
    0x2666, 0x2665, 0x2660, 0x2194, 0x2190, 0x2191, 0x2192, 0x2193, // A8
    0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022, // B0
    0x00F7, 0x2260, 0x2261, 0x2248, 0x2026, 0x23D0, 0x23AF, 0x21B5, // B8
    0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229, // C0
    0x222A, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286, 0x2208, 0x2209, // C8
    0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5, // D0
    0x00AC, 0x2227, 0x2228, 0x21D4, 0x21D0, 0x21D1, 0x21D2, 0x21D3, // D8
    0x25CA, 0x2329, 0x00AE, 0x00A9, 0x2122, 0x2211, 0x239B, 0x239C, // E0
    0x239D, 0x23A1, 0x23A2, 0x23A3, 0x23A7, 0x23A8, 0x23A9, 0x23AA, // E8
    0x0000, 0x232A, 0x222B, 0x2320, 0x23AE, 0x2321, 0x239E, 0x239F, // F0
    0x23A0, 0x23A4, 0x23A5, 0x23A6, 0x23AB, 0x23AC, 0x23AD, 0x0000, // F8
};
// Wingdings: the bullets, check marks, hands and signs documents use.
constexpr std::array<char16_t, 224> kWingdingsTable = {
    0x0020, 0x270F, 0x2702, 0x2701, 0x0000, 0x0000, 0x0000, 0x0000, // 20
    0x260E, 0x2706, 0x2709, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, // 28
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x231B, 0x2328, // 30
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x2707, 0x270D, // 38
    0x0000, 0x270C, 0x0000, 0x0000, 0x0000, 0x261C, 0x261E, 0x261D, // 40
    0x261F, 0x0000, 0x263A, 0x0000, 0x2639, 0x0000, 0x2620, 0x0000, // 48
    0x0000, 0x2708, 0x263C, 0x0000, 0x2744, 0x0000, 0x271E, 0x0000, // 50
    0x2720, 0x2721, 0x262A, 0x262F, 0x0950, 0x2638, 0x2648, 0x2649, // 58
    0x264A, 0x264B, 0x264C, 0x264D, 0x264E, 0x264F, 0x2650, 0x2651, // 60
    0x2652, 0x2653, 0x0000, 0x0000, 0x25CF, 0x274D, 0x25A0, 0x25A1, // 68
    0x0000, 0x2751, 0x2752, 0x2B27, 0x29EB, 0x25C6, 0x2756, 0x2B25, // 70
    0x2327, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, // 78
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, // 80
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, // 88
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, // 90
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x00B7, 0x2022, // 98
    0x0000, 0x25CB, 0x0000, 0x0000, 0x25C9, 0x25CE, 0x0000, 0x25AA, // A0
    0x25FB, 0x0000, 0x2726, 0x2605, 0x2736, 0x0000, 0x2739, 0x0000, // A8
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, // B0
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, // B8
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, // C0
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, // C8
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, // D0
    0x27A2, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, // D8
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, // E0
    0x2794, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, // E8
    0x21E8, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, // F0
    0x0000, 0x0000, 0x0000, 0x2717, 0x2713, 0x2612, 0x2611, 0x0000, // F8
};

// Windows-1252's characters for 0x80-0x9F, where Latin-1 has only controls
// (0: none there either).
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// A glyph without a character of its own: the byte's character.
char16_t ByteChar(unsigned char b) {
    if (b >= 0x80 && b < 0xA0)
        return kWindows1252High[b - 0x80u] ? kWindows1252High[b - 0x80u] : u'\uFFFD';
    return b;
}

// The glyph `b` of a symbol font as Unicode; 0 when the table has none.
char16_t SymbolFontChar(SymbolFont kind, unsigned char b) {
    if (b < 0x20)
        return 0;
    switch (kind) {
    case SymbolFont::Symbol:
        return kSymbolTable[b - 0x20u];
    case SymbolFont::Wingdings:
        return kWingdingsTable[b - 0x20u];
    case SymbolFont::None:
    case SymbolFont::Other:
        break;
    }
    return 0;
}

// A character of the symbol fonts' private-use area, U+F020-U+F0FF, as
// Unicode, for the font `kind` it is written in; one that is not written in
// a known symbol font is read as Symbol's bullet or else as Wingdings, the
// fonts lists take their bullets from. 0 outside the area.
char16_t PrivateUseSymbol(SymbolFont kind, char16_t ch) {
    if (ch < 0xF020 || ch > 0xF0FF)
        return 0;
    const auto b = static_cast<unsigned char>(ch & 0xFF);
    if (kind == SymbolFont::Symbol || kind == SymbolFont::Wingdings) {
        const char16_t mapped = SymbolFontChar(kind, b);
        return mapped ? mapped : ByteChar(b);
    }
    if (kind == SymbolFont::None && b == 0xB7)
        return u'\u2022';
    if (kind == SymbolFont::None) {
        if (const char16_t mapped = SymbolFontChar(SymbolFont::Wingdings, b))
            return mapped;
        if (const char16_t mapped = SymbolFontChar(SymbolFont::Symbol, b))
            return mapped;
    }
    return ByteChar(b);
}

// Which symbol font a font table entry is: by its name, else by \fcharset2.
SymbolFont SymbolFontOf(std::u16string_view name, bool symbolCharset) {
    if (name == u"Symbol" || name.starts_with(u"Symbol "))
        return SymbolFont::Symbol;
    if (name == u"Wingdings")
        return SymbolFont::Wingdings;
    for (std::u16string_view other :
         {u"Wingdings", u"Webdings", u"Marlett", u"ZapfDingbats", u"Zapf Dingbats", u"MT Extra"}) {
        if (name.starts_with(other))
            return SymbolFont::Other;
    }
    return symbolCharset ? SymbolFont::Other : SymbolFont::None;
}

std::int32_t ClampTo(std::int32_t v, std::int32_t lo, std::int32_t hi) {
    return std::clamp(v, lo, hi);
}

enum class Dest : std::uint8_t {
    Body,
    Skip,
    FontTable,
    ColorTable,
    Pict,
    Object,
    ListTable,
    LevelText,
    Shape,        // a shape's \shpinst and its \sp groups: nothing shown
    ShapeName,    // a property's \sn
    ShapePicture, // the \sv of the pib property: its \pict is shown
    DefChp,       // the document's default character format
    StyleSheet,   // the style sheet: the size and font of each paragraph style
};

// The group of a list table that a list (\list) or an override (\listoverride) is read in.
enum class ListGroup : std::uint8_t { None, List, Override };

constexpr int kListLevels = 9;
constexpr std::size_t kMaxShapeName = 32;
constexpr std::size_t kMaxLevelText = 64;

// A level of a list in the list table: how its number is written, where it
// starts, and its text, in which characters 0..8 stand for level numbers.
struct ListLevelDef {
    int nfc = 0;
    int startAt = 1;
    std::u16string text;
    bool textGiven = false;
};

// Character state as written; colours are colour-table indices (0: automatic).
struct CharState {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool hidden = false;
    VerticalAlign verticalAlign = VerticalAlign::Normal;
    Caps caps = Caps::None;
    std::int32_t fontSizeHalfPoints = 0;
    std::int32_t font = -1;
    std::int32_t foreground = 0;
    std::int32_t background = 0;
    std::int32_t highlight = 0;
};

struct GroupState {
    Dest dest = Dest::Body;
    ListGroup listGroup = ListGroup::None;
    bool listText = false; // in a \listtext or \pntext group
    CharState chr;
    ParagraphFormatTwips para;
    std::int32_t style = 0; // \s: the paragraph's style
    std::int32_t ls = 0;    // \ls: the paragraph's list override; 0 none
    std::int32_t ilvl = 0;  // \ilvl: its level in that list
    int uc = 1;
};

struct FontInfo {
    int windowsCodePage = 0; // 0: the document's code page
    SymbolFont symbol = SymbolFont::None;
};

class Reader {
public:
    Reader(std::string_view in, CodePageDecoder& decoder, ParagraphSink& sink, const Limits& limits)
        : tok_(in), decoder_(decoder), sink_(sink), limits_(limits) {}

    DocumentInfo ReadAll();

private:
    GroupState& Top() { return stack_.back(); }
    [[nodiscard]] ParagraphFormatTwips ParaFormat() const {
        return stack_.empty() ? ParagraphFormatTwips{} : stack_.back().para;
    }

    void PushGroup();
    void PopGroup();
    void OnText(std::string_view bytes);
    void OnBytes(std::string_view bytes);
    void OnSymbol(char c);
    void OnBinary(std::string_view data);
    void OnWord(const Token& t, bool star);
    void OnBodyWord(const KwInfo& info, const Token& t);

    void Flush();
    void FlushSome();
    void AppendPending(std::string_view bytes);
    void AppendText(std::u16string_view s);
    void AppendChar(char16_t c) { AppendText(std::u16string_view(&c, 1)); }
    void EndParagraph();
    void ParagraphBreak();
    void CountParagraph();
    [[nodiscard]] std::uint32_t FormatId(const CharFormat& f);

    [[nodiscard]] CharFormat Resolve(const CharState& c) const;
    [[nodiscard]] std::int32_t Colour(std::int32_t index) const;
    [[nodiscard]] const FontInfo* FontInUse() const;
    [[nodiscard]] int DocumentCodePage() const {
        return ansiCodePage_ > 0 ? ansiCodePage_ : kDefaultCodePage;
    }

    void StartFontEntry(std::int32_t index);
    void FinishFontEntry();
    void DecodeFontNameBytes();
    void AppendPictureHex(std::string_view text);
    void AppendPictureBytes(std::string_view data);
    void StartPicture();
    void FinishPicture();
    void OnShapeWord(const KwInfo& info, const Token& t);

    void OnListTableWord(const KwInfo& info, const Token& t);
    void FinishListGroup(ListGroup g);
    [[nodiscard]] std::u16string NextListMarker(std::int32_t ls, std::int32_t ilvl);
    void PlaceListMarker();
    void ReplaceText(std::size_t from, std::size_t to, std::u16string_view s);

    Tokenizer tok_;
    CodePageDecoder& decoder_;
    ParagraphSink& sink_;
    Limits limits_;
    DocumentInfo doc_;
    std::size_t paragraphs_ = 0;

    std::vector<GroupState> stack_;
    std::size_t overflowDepth_ = 0; // groups past limits_.maxGroupDepth
    bool stop_ = false;
    int skip_ = 0;             // \uc fallback characters still to skip
    bool starPending_ = false; // the last token was \*

    int ansiCodePage_ = 0;
    std::int32_t defaultFont_ = 0;
    CharState defaultChar_; // what \plain gives: \defchp's format
    // paragraph styles: the size and font each gives text that sets neither
    struct StyleChar {
        std::int32_t fontSizeHalfPoints = 0;
        std::int32_t font = -1;
    };
    std::unordered_map<std::int32_t, StyleChar> styles_;
    std::size_t styleSheetDepth_ = 0; // the style sheet group's depth
    std::int32_t styleIndex_ = 0;     // the entry being read
    std::unordered_map<std::int32_t, FontInfo> fonts_;
    std::vector<std::int32_t> colours_; // 0xRRGGBB or -1 (automatic)
    std::vector<std::pair<int, std::size_t>> bytesPerCodePage_;

    // body text
    std::string pending_;               // code-page bytes not yet decoded, all in the current state
    std::size_t flushAt_ = kFlushBytes; // pending_'s size at which a part of it is decoded
    std::u16string scratch_;
    std::u16string clean_;
    // the paragraph being read: its runs (its text is in sink_), and every
    // format met so far, each once
    std::vector<RunSpan> runs_;
    std::vector<CharFormat> formats_;
    std::unordered_map<CharFormat, std::uint32_t, CharFormatHash> formatIds_;
    int pendingTabs_ = 0;       // cell separators owed before the next text of a row
    bool afterPicture_ = false; // a picture just ended the paragraph
    int footnotes_ = 0;

    // font table entry being read
    bool fontOpen_ = false;
    std::int32_t fontIndex_ = 0;
    int fontCharset_ = -1;
    int fontCpg_ = 0;
    std::string fontNameBytes_;
    std::u16string fontName_;

    // colour table entry being read
    std::int32_t red_ = 0, green_ = 0, blue_ = 0;
    bool colourGiven_ = false;

    // list tables: lists by \listid, overrides (\ls) to their \listid, and
    // the numbers given so far in each list's levels (-1: not started)
    std::unordered_map<std::int32_t, std::vector<ListLevelDef>> lists_;
    std::unordered_map<std::int32_t, std::int32_t> overrides_;
    std::unordered_map<std::int32_t, std::array<int, kListLevels>> listCounters_;
    std::vector<ListLevelDef> listLevels_; // the list being read
    std::size_t listLevelCount_ = 0;       // its \listlevel groups
    std::u16string levelText_;             // the \leveltext being read
    std::int32_t listId_ = 0;
    std::int32_t overrideLs_ = 0;
    // the list text of the paragraph being read: where it is in its text
    bool listTextSeen_ = false;
    std::size_t listTextStart_ = 0;
    std::size_t listTextEnd_ = 0;
    bool paraHasCell_ = false;

    // shape being read: its extent in twips, its property's name, and
    // whether its picture was shown (its \shprslt then is not)
    std::int32_t shapeLeft_ = 0, shapeTop_ = 0, shapeRight_ = 0, shapeBottom_ = 0;
    std::string shapeName_;
    bool shapePictureShown_ = false;
    bool pictInShape_ = false;

    // picture being read
    bool pictOpen_ = false;
    int pictKind_ = -1; // PictureKind, or -1 for a kind that is not shown
    bool pictTooBig_ = false;
    int nibble_ = -1;
    std::unique_ptr<Picture> pict_;
};

DocumentInfo Reader::ReadAll() {
    for (;;) {
        if (stop_)
            break;
        const Token t = tok_.Next();
        if (t.type == TokenType::End)
            break;
        if (stack_.empty()) {
            if (t.type != TokenType::GroupStart)
                continue; // blanks before the document
            PushGroup();
            continue;
        }
        const bool star = std::exchange(starPending_, false);
        switch (t.type) {
        case TokenType::Text:
            OnText(t.text);
            continue;
        case TokenType::Hex:
            OnBytes(t.text);
            continue;
        case TokenType::Symbol:
            if (t.symbol == '\\' || t.symbol == '{' || t.symbol == '}') {
                OnBytes(std::string_view(&t.symbol, 1)); // may be the trail byte of a DBCS pair
                continue;
            }
            break;
        default:
            break;
        }
        Flush();
        switch (t.type) {
        case TokenType::GroupStart:
            skip_ = 0;
            PushGroup();
            break;
        case TokenType::GroupEnd:
            skip_ = 0;
            PopGroup();
            break;
        case TokenType::Symbol:
            OnSymbol(t.symbol);
            break;
        case TokenType::Word:
            OnWord(t, star);
            break;
        case TokenType::Binary:
            OnBinary(t.text);
            break;
        default:
            break;
        }
        if (stack_.empty())
            break; // the document's group closed; what follows is not part of it
    }
    if (!stack_.empty()) {
        if (!stop_)
            doc_.truncated = true;
        Flush();
        overflowDepth_ = 0;
        while (!stack_.empty() && !stop_)
            PopGroup();
    }
    if (!stop_) {
        Flush();
        if (sink_.Size() != 0)
            EndParagraph();
    }
    if (!bytesPerCodePage_.empty()) {
        auto most =
            std::max_element(bytesPerCodePage_.begin(), bytesPerCodePage_.end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; });
        doc_.windowsCodePage = most->first == kSymbolCodePage ? DocumentCodePage() : most->first;
    } else {
        doc_.windowsCodePage = DocumentCodePage();
    }
    return std::move(doc_);
}

void Reader::PushGroup() {
    if (stack_.size() >= limits_.maxGroupDepth) {
        ++overflowDepth_;
        return;
    }
    if (stack_.empty()) {
        stack_.emplace_back();
        return;
    }
    GroupState s = stack_.back();
    if (s.dest == Dest::Pict)
        s.dest = Dest::Skip; // \*\blipuid, \*\picprop and the like
    if (s.dest == Dest::StyleSheet && stack_.size() == styleSheetDepth_)
        styleIndex_ = 0; // an entry without \s is the Normal style, 0
    stack_.push_back(s);
}

void Reader::PopGroup() {
    if (overflowDepth_ > 0) {
        --overflowDepth_;
        return;
    }
    const GroupState popped = stack_.back();
    stack_.pop_back();
    if (popped.dest == Dest::Pict)
        FinishPicture();
    else if (popped.dest == Dest::FontTable)
        FinishFontEntry();
    if (stack_.empty())
        return;
    if (popped.dest == Dest::StyleSheet && stack_.size() == styleSheetDepth_)
        styles_[styleIndex_] = StyleChar{popped.chr.fontSizeHalfPoints, popped.chr.font};
    if (popped.dest == Dest::DefChp && stack_.back().dest != Dest::DefChp) {
        // Text that follows, and every \plain, starts from the default format.
        defaultChar_ = popped.chr;
        stack_.back().chr = defaultChar_;
    }
    const GroupState& outer = stack_.back();
    if (popped.dest == Dest::LevelText && outer.dest != Dest::LevelText &&
        outer.listGroup == ListGroup::List && !listLevels_.empty() &&
        listLevelCount_ <= kListLevels) {
        listLevels_.back().text = std::move(levelText_);
        listLevels_.back().textGiven = true;
    }
    if (popped.listGroup != ListGroup::None && outer.listGroup != popped.listGroup)
        FinishListGroup(popped.listGroup);
    if (popped.listText && !outer.listText)
        listTextEnd_ = sink_.Size();
}

void Reader::OnText(std::string_view bytes) {
    if (skip_ > 0) {
        const std::size_t k = std::min(static_cast<std::size_t>(skip_), bytes.size());
        bytes.remove_prefix(k);
        skip_ -= static_cast<int>(k);
    }
    switch (Top().dest) {
    case Dest::Body:
        AppendPending(bytes);
        break;
    case Dest::FontTable:
        while (!bytes.empty()) {
            const std::size_t semi = bytes.find(';');
            if (fontOpen_) {
                const std::string_view part = bytes.substr(0, semi);
                const std::size_t room =
                    kMaxFontNameBytes - std::min(kMaxFontNameBytes, fontNameBytes_.size());
                fontNameBytes_.append(part.substr(0, room));
            }
            if (semi == std::string_view::npos)
                break;
            FinishFontEntry();
            bytes.remove_prefix(semi + 1);
        }
        break;
    case Dest::ColorTable:
        for (char c : bytes) {
            if (c != ';')
                continue;
            colours_.push_back(colourGiven_ ? (red_ << 16 | green_ << 8 | blue_) : -1);
            red_ = green_ = blue_ = 0;
            colourGiven_ = false;
        }
        break;
    case Dest::Pict:
        AppendPictureHex(bytes);
        break;
    case Dest::LevelText:
        if (levelText_.size() < kMaxLevelText)
            decoder_.Decode(DocumentCodePage(), bytes, levelText_);
        break;
    case Dest::ShapeName:
        shapeName_.append(
            bytes.substr(0, kMaxShapeName - std::min(kMaxShapeName, shapeName_.size())));
        break;
    default:
        break;
    }
}

// Bytes of \'hh (each one \uc fallback character) or an escaped \ { }.
void Reader::OnBytes(std::string_view bytes) {
    if (skip_ > 0) {
        const std::size_t k = std::min(static_cast<std::size_t>(skip_), bytes.size());
        bytes.remove_prefix(k);
        skip_ -= static_cast<int>(k);
    }
    const Dest dest = Top().dest;
    if (dest == Dest::Body) {
        AppendPending(bytes);
    } else if (dest == Dest::LevelText) {
        if (levelText_.size() < kMaxLevelText)
            decoder_.Decode(DocumentCodePage(), bytes, levelText_);
    } else if (dest == Dest::FontTable && fontOpen_) {
        const std::size_t room =
            kMaxFontNameBytes - std::min(kMaxFontNameBytes, fontNameBytes_.size());
        fontNameBytes_.append(bytes.substr(0, room));
    }
}

void Reader::OnSymbol(char c) {
    if (c == '*') {
        starPending_ = true;
        return;
    }
    if (skip_ > 0) {
        --skip_;
        return;
    }
    if (Top().dest != Dest::Body)
        return;
    switch (c) {
    case '~':
        AppendChar(u'\u00A0');
        break;
    case '-':
        AppendChar(u'\u00AD');
        break;
    case '_':
        AppendChar(u'\u2011');
        break;
    default:
        break; // \: \| and unknown symbols have no text
    }
}

void Reader::OnBinary(std::string_view data) {
    if (skip_ > 0) {
        --skip_;
        return;
    }
    if (Top().dest == Dest::Pict)
        AppendPictureBytes(data);
}

void Reader::OnWord(const Token& t, bool star) {
    GroupState& s = Top();
    if (s.dest == Dest::Skip)
        return;
    const auto& table = Keywords();
    const auto it = t.text.empty() ? table.end() : table.find(t.text);
    if (it == table.end()) {
        if (star)
            s.dest = Dest::Skip; // an ignorable destination we do not know
        return;
    }
    const KwInfo& info = it->second;
    if (star && !IsDestination(info.kw)) {
        s.dest = Dest::Skip;
        return;
    }
    if (info.kw == Kw::SkipDest) {
        s.dest = Dest::Skip;
        return;
    }
    if (skip_ > 0) {
        switch (info.kw) {
        case Kw::Char:
        case Kw::Chftn:
            --skip_; // a fallback character written as a word
            return;
        case Kw::U:
        case Kw::Par:
        case Kw::Line:
        case Kw::Tab:
        case Kw::Page:
        case Kw::Cell:
        case Kw::Row:
            skip_ = 0; // the fallback was shorter than \uc said
            break;
        default:
            break;
        }
    }

    const std::int32_t p = t.param;
    switch (s.dest) {
    case Dest::Object:
        if (info.kw == Kw::Result)
            s.dest = Dest::Body;
        return;
    case Dest::FontTable:
        switch (info.kw) {
        case Kw::F:
            StartFontEntry(t.hasParam ? p : 0);
            break;
        case Kw::FCharset:
            fontCharset_ = p;
            break;
        case Kw::Cpg:
            fontCpg_ = p > 0 ? p : 0;
            break;
        case Kw::U:
            if (fontOpen_) {
                DecodeFontNameBytes();
                const std::int32_t v = p < 0 ? p + 65536 : p;
                if (v >= 0x20 && v <= 0xFFFF && fontName_.size() < kMaxFontNameBytes)
                    fontName_.push_back(static_cast<char16_t>(v));
            }
            skip_ = s.uc;
            break;
        case Kw::Uc:
            s.uc = t.hasParam ? ClampTo(p, 0, kMaxUc) : 1;
            break;
        default:
            break;
        }
        return;
    case Dest::ColorTable:
        switch (info.kw) {
        case Kw::Red:
            red_ = ClampTo(p, 0, 255);
            colourGiven_ = true;
            break;
        case Kw::Green:
            green_ = ClampTo(p, 0, 255);
            colourGiven_ = true;
            break;
        case Kw::Blue:
            blue_ = ClampTo(p, 0, 255);
            colourGiven_ = true;
            break;
        default:
            break;
        }
        return;
    case Dest::Pict:
        if (!pict_)
            return;
        switch (info.kw) {
        case Kw::PngBlip:
            pictKind_ = static_cast<int>(PictureKind::Png);
            break;
        case Kw::JpegBlip:
            pictKind_ = static_cast<int>(PictureKind::Jpeg);
            break;
        case Kw::OtherBlip:
            pictKind_ = -1;
            break;
        case Kw::PicWGoal:
            pict_->goalWidth = ClampTo(p, 0, kMaxTwips);
            break;
        case Kw::PicHGoal:
            pict_->goalHeight = ClampTo(p, 0, kMaxTwips);
            break;
        case Kw::PicScaleX:
            pict_->scaleX = ClampTo(p, 1, 1000);
            break;
        case Kw::PicScaleY:
            pict_->scaleY = ClampTo(p, 1, 1000);
            break;
        default:
            break;
        }
        return;
    case Dest::ListTable:
        OnListTableWord(info, t);
        return;
    case Dest::LevelText:
        if (info.kw == Kw::U) {
            const std::int32_t v = p < 0 ? p + 65536 : p;
            if (v >= 0 && v <= 0xFFFF && levelText_.size() < kMaxLevelText)
                levelText_.push_back(static_cast<char16_t>(v));
            skip_ = s.uc;
        } else if (info.kw == Kw::Uc) {
            s.uc = t.hasParam ? ClampTo(p, 0, kMaxUc) : 1;
        }
        return;
    case Dest::Body:
        OnBodyWord(info, t);
        return;
    case Dest::Shape:
        OnShapeWord(info, t);
        return;
    case Dest::ShapePicture:
        if (info.kw == Kw::Pict) {
            StartPicture();
            pictInShape_ = true;
        }
        return;
    case Dest::StyleSheet:
        if (info.kw == Kw::S)
            styleIndex_ = std::max(p, 0);
        [[fallthrough]];
    case Dest::DefChp:
        switch (info.kw) {
        case Kw::F:
        case Kw::Plain:
        case Kw::Bold:
        case Kw::Italic:
        case Kw::Underline:
        case Kw::UnderlineNone:
        case Kw::Strike:
        case Kw::FontSize:
        case Kw::Foreground:
        case Kw::Background:
        case Kw::Highlight:
        case Kw::Super:
        case Kw::Sub:
        case Kw::NoSuperSub:
        case Kw::AllCaps:
        case Kw::SmallCaps:
            OnBodyWord(info, t);
            break;
        default:
            break;
        }
        return;
    case Dest::ShapeName:
    case Dest::Skip:
        return;
    }
}

void Reader::OnShapeWord(const KwInfo& info, const Token& t) {
    GroupState& s = Top();
    const std::int32_t p = ClampTo(t.param, -kMaxTwips, kMaxTwips);
    switch (info.kw) {
    case Kw::Sp:
        shapeName_.clear();
        break;
    case Kw::Sn:
        shapeName_.clear();
        s.dest = Dest::ShapeName;
        break;
    case Kw::Sv:
        s.dest = shapeName_ == "pib" ? Dest::ShapePicture : Dest::Skip;
        break;
    case Kw::ShpLeft:
        shapeLeft_ = p;
        break;
    case Kw::ShpTop:
        shapeTop_ = p;
        break;
    case Kw::ShpRight:
        shapeRight_ = p;
        break;
    case Kw::ShpBottom:
        shapeBottom_ = p;
        break;
    default:
        break;
    }
}

void Reader::OnListTableWord(const KwInfo& info, const Token& t) {
    GroupState& s = Top();
    const std::int32_t p = t.param;
    const bool inList = s.listGroup == ListGroup::List;
    ListLevelDef* level = inList && !listLevels_.empty() && listLevelCount_ <= kListLevels
                              ? &listLevels_.back()
                              : nullptr;
    switch (info.kw) {
    case Kw::List:
        s.listGroup = ListGroup::List;
        listLevels_.clear();
        listLevelCount_ = 0;
        listId_ = 0;
        break;
    case Kw::ListOverride:
        s.listGroup = ListGroup::Override;
        listId_ = 0;
        overrideLs_ = 0;
        break;
    case Kw::ListLevel:
        if (inList && ++listLevelCount_ <= kListLevels)
            listLevels_.emplace_back();
        break;
    case Kw::ListId:
        if (s.listGroup != ListGroup::None)
            listId_ = p;
        break;
    case Kw::Ls:
        if (s.listGroup == ListGroup::Override)
            overrideLs_ = p;
        break;
    case Kw::LevelNfc:
        if (level)
            level->nfc = p;
        break;
    case Kw::LevelStartAt:
        if (level)
            level->startAt = ClampTo(p, 0, 1 << 20);
        break;
    case Kw::LevelText:
        s.dest = Dest::LevelText;
        levelText_.clear();
        break;
    case Kw::Uc:
        s.uc = t.hasParam ? ClampTo(p, 0, kMaxUc) : 1;
        break;
    case Kw::U:
        skip_ = s.uc;
        break;
    default:
        break;
    }
}

void Reader::FinishListGroup(ListGroup g) {
    if (g == ListGroup::List)
        lists_[listId_] = std::move(listLevels_);
    else if (g == ListGroup::Override)
        overrides_[overrideLs_] = listId_;
    listLevels_.clear();
}

// The number `value` written as a list level's \levelnfc asks.
std::u16string ListNumber(int value, int nfc) {
    const auto ascii = [](const std::string& a) { return std::u16string(a.begin(), a.end()); };
    switch (nfc) {
    case 1:
    case 2:
        if (value > 0 && value < 4000) {
            static const std::pair<int, const char*> kRoman[] = {
                {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"},
                {90, "XC"},  {50, "L"},   {40, "XL"}, {10, "X"},   {9, "IX"},
                {5, "V"},    {4, "IV"},   {1, "I"}};
            std::string r;
            for (const auto& [v, letters] : kRoman) {
                for (; value >= v; value -= v)
                    r += letters;
            }
            if (nfc == 2)
                std::transform(r.begin(), r.end(), r.begin(),
                               [](char c) { return static_cast<char>(c - 'A' + 'a'); });
            return ascii(r);
        }
        break;
    case 3:
    case 4:
        if (value > 0) {
            const char letter = static_cast<char>((nfc == 3 ? 'A' : 'a') + (value - 1) % 26);
            return ascii(
                std::string(static_cast<std::size_t>(std::min((value - 1) / 26 + 1, 8)), letter));
        }
        break;
    case 22:
        return ascii((value >= 0 && value < 10 ? "0" : "") + std::to_string(value));
    case 23:
    case 255:
        return {};
    default:
        break;
    }
    return ascii(std::to_string(value));
}

// The marker that a paragraph of list override `ls` at level `ilvl` gets from
// the list table, counting it; empty when the tables do not give one.
std::u16string Reader::NextListMarker(std::int32_t ls, std::int32_t ilvl) {
    const auto o = overrides_.find(ls);
    if (o == overrides_.end())
        return {};
    const auto l = lists_.find(o->second);
    if (l == lists_.end() || ilvl < 0 || static_cast<std::size_t>(ilvl) >= l->second.size())
        return {};
    const std::vector<ListLevelDef>& levels = l->second;
    const auto lvl = static_cast<std::size_t>(ilvl);
    auto [it, fresh] = listCounters_.try_emplace(o->second);
    std::array<int, kListLevels>& counts = it->second;
    if (fresh)
        counts.fill(-1);
    counts[lvl] = counts[lvl] < 0 ? levels[lvl].startAt : counts[lvl] + 1;
    std::fill(counts.begin() + static_cast<std::ptrdiff_t>(lvl) + 1, counts.end(), -1);

    const std::u16string& text = levels[lvl].text;
    if (!levels[lvl].textGiven || text.empty())
        return {};
    const std::size_t n = std::min<std::size_t>(text[0], text.size() - 1);
    std::u16string out;
    for (std::size_t i = 1; i <= n; ++i) {
        const char16_t ch = text[i];
        if (ch < kListLevels) {
            const std::size_t k = ch;
            if (k >= levels.size())
                continue;
            out += ListNumber(counts[k] < 0 ? levels[k].startAt : counts[k], levels[k].nfc);
        } else if (ch >= 0xF000 && ch <= 0xF0FF) {
            // a symbol font's glyph, as Word writes bullets
            out += PrivateUseSymbol(SymbolFont::None, ch);
        } else if (ch >= 0x20) {
            out += ch;
        }
    }
    return out;
}

// Lists as word processors show them: the paragraph's \listtext stays when it
// has a marker (less the blanks some writers put before it); a blank or
// missing one gets the marker of the list table.
void Reader::PlaceListMarker() {
    const bool seen = std::exchange(listTextSeen_, false);
    const bool inCell = std::exchange(paraHasCell_, false);
    if (stack_.empty() || inCell)
        return;
    const GroupState& s = stack_.back();
    const std::u16string marker = s.ls != 0 ? NextListMarker(s.ls, s.ilvl) : std::u16string{};
    const std::size_t size = sink_.Size();
    if (s.listText)
        listTextEnd_ = size; // a list text that takes the paragraph in with it
    if (seen && listTextStart_ <= listTextEnd_ && listTextEnd_ <= size) {
        const auto isBlank = [](char16_t ch) {
            return ch == u' ' || ch == u'\u00A0' || ch == u'\u3000';
        };
        std::size_t i = listTextStart_;
        while (i < listTextEnd_ && isBlank(sink_.At(i)))
            ++i;
        std::size_t j = i;
        while (j < listTextEnd_ && (isBlank(sink_.At(j)) || sink_.At(j) == u'\t'))
            ++j;
        if (j < listTextEnd_)
            ReplaceText(listTextStart_, i, {});
        else if (!marker.empty())
            ReplaceText(listTextStart_, listTextEnd_, marker + u'\t');
    } else if (!seen && !marker.empty()) {
        ReplaceText(0, 0, marker + u'\t');
    }
}

// Replaces the paragraph's text [from, to) with `s`, which takes the format
// of the text at `from`.
void Reader::ReplaceText(std::size_t from, std::size_t to, std::u16string_view s) {
    std::vector<RunSpan> runs;
    const auto add = [&runs](std::size_t length, std::uint32_t format) {
        if (length == 0)
            return;
        if (!runs.empty() && runs.back().format == format)
            runs.back().length += static_cast<std::uint32_t>(length);
        else
            runs.push_back(RunSpan{static_cast<std::uint32_t>(length), format});
    };
    std::uint32_t f = FormatId(Resolve(stack_.back().chr));
    std::size_t start = 0;
    for (const RunSpan& r : runs_) {
        if (start <= from && from < start + r.length) {
            f = r.format;
            break;
        }
        start += r.length;
    }
    start = 0;
    for (const RunSpan& r : runs_) {
        add(std::min(start + r.length, from) - std::min(start, from), r.format);
        start += r.length;
    }
    add(s.size(), f);
    start = 0;
    for (const RunSpan& r : runs_) {
        const std::size_t end = start + r.length;
        if (end > to)
            add(end - std::max(start, to), r.format);
        start = end;
    }
    sink_.Replace(from, to, s);
    runs_ = std::move(runs);
}

void Reader::OnBodyWord(const KwInfo& info, const Token& t) {
    GroupState& s = Top();
    CharState& c = s.chr;
    ParagraphFormatTwips& pf = s.para;
    const std::int32_t p = t.param;
    const bool on = !t.hasParam || p != 0;
    const std::int32_t twips = ClampTo(p, -kMaxTwips, kMaxTwips);
    switch (info.kw) {
    case Kw::Ansi:
        ansiCodePage_ = 1252;
        break;
    case Kw::Mac:
        ansiCodePage_ = 10000;
        break;
    case Kw::Pc:
        ansiCodePage_ = 437;
        break;
    case Kw::Pca:
        ansiCodePage_ = 850;
        break;
    case Kw::AnsiCpg:
        if (p > 0 && p <= 65535)
            ansiCodePage_ = p;
        break;
    case Kw::Deff:
        defaultFont_ = std::max(p, 0);
        break;
    case Kw::Uc:
        s.uc = t.hasParam ? ClampTo(p, 0, kMaxUc) : 1;
        break;
    case Kw::U: {
        const std::int32_t v = p < 0 ? p + 65536 : p;
        if (v >= 0 && v <= 0xFFFF) {
            const auto ch = static_cast<char16_t>(v);
            const FontInfo* font = FontInUse();
            const char16_t symbol = PrivateUseSymbol(font ? font->symbol : SymbolFont::None, ch);
            AppendChar(symbol ? symbol : ch);
        }
        skip_ = s.uc;
        break;
    }
    case Kw::FontTable:
        s.dest = Dest::FontTable;
        fontOpen_ = false;
        break;
    case Kw::ColorTable:
        s.dest = Dest::ColorTable;
        colours_.clear();
        red_ = green_ = blue_ = 0;
        colourGiven_ = false;
        break;
    case Kw::Object:
        s.dest = Dest::Object;
        break;
    case Kw::Pict:
        StartPicture();
        break;
    case Kw::ShpInst:
        s.dest = Dest::Shape;
        break;
    case Kw::DefChp:
        s.dest = Dest::DefChp;
        s.chr = CharState{};
        break;
    case Kw::StyleSheet:
        s.dest = Dest::StyleSheet;
        s.chr = CharState{};
        styleSheetDepth_ = stack_.size();
        break;
    case Kw::S:
        s.style = std::max(p, 0);
        break;
    case Kw::Sp:
    case Kw::Sn:
    case Kw::Sv:
        s.dest = Dest::Skip; // a shape property outside a shape
        break;
    case Kw::F:
        c.font = t.hasParam ? std::max(p, 0) : 0;
        break;
    case Kw::Plain:
        c = defaultChar_;
        break;
    case Kw::Bold:
        c.bold = on;
        break;
    case Kw::Italic:
        c.italic = on;
        break;
    case Kw::Underline:
        c.underline = on;
        break;
    case Kw::UnderlineNone:
        c.underline = false;
        break;
    case Kw::Strike:
        c.strike = on;
        break;
    case Kw::FontSize:
        c.fontSizeHalfPoints = t.hasParam ? ClampTo(p, 0, kMaxHalfPoints) : 24;
        break;
    case Kw::Foreground:
        c.foreground = std::max(p, 0);
        break;
    case Kw::Background:
        c.background = std::max(p, 0);
        break;
    case Kw::Highlight:
        c.highlight = std::max(p, 0);
        break;
    case Kw::Super:
        c.verticalAlign = on ? VerticalAlign::Super : VerticalAlign::Normal;
        break;
    case Kw::Sub:
        c.verticalAlign = on ? VerticalAlign::Sub : VerticalAlign::Normal;
        break;
    case Kw::NoSuperSub:
        c.verticalAlign = VerticalAlign::Normal;
        break;
    case Kw::AllCaps:
        c.caps = on ? Caps::All : Caps::None;
        break;
    case Kw::SmallCaps:
        c.caps = on ? Caps::Small : Caps::None;
        break;
    case Kw::Hidden:
        c.hidden = on;
        break;
    case Kw::Pard:
        pf = ParagraphFormatTwips{};
        s.style = 0;
        s.ls = 0;
        s.ilvl = 0;
        break;
    case Kw::Ls:
        s.ls = p;
        break;
    case Kw::Ilvl:
        s.ilvl = ClampTo(p, 0, kListLevels - 1);
        break;
    case Kw::ListTable:
        s.dest = Dest::ListTable;
        break;
    case Kw::LevelText:
        s.dest = Dest::Skip;
        break; // only read in the list table
    case Kw::Ql:
        pf.alignment = Alignment::Left;
        break;
    case Kw::Qc:
        pf.alignment = Alignment::Center;
        break;
    case Kw::Qr:
        pf.alignment = Alignment::Right;
        break;
    case Kw::Qj:
        pf.alignment = Alignment::Justify;
        break;
    case Kw::Li:
        pf.leftIndent = twips;
        break;
    case Kw::Ri:
        pf.rightIndent = twips;
        break;
    case Kw::Fi:
        pf.firstLineIndent = twips;
        break;
    case Kw::Sb:
        pf.spaceBefore = std::max(twips, 0);
        break;
    case Kw::Sa:
        pf.spaceAfter = std::max(twips, 0);
        break;
    case Kw::Sl:
        pf.lineSpacing = twips;
        break;
    case Kw::SlMult:
        pf.lineSpacingMultiple = on;
        break;
    case Kw::Par:
        ParagraphBreak();
        break;
    case Kw::Line:
        AppendChar(u'\u2028');
        break;
    case Kw::Tab:
        AppendChar(u'\t');
        break;
    case Kw::Page:
        if (sink_.Size() != 0)
            EndParagraph();
        break;
    case Kw::Cell:
        paraHasCell_ = true;
        if (pendingTabs_ < 1 << 20)
            ++pendingTabs_;
        break;
    case Kw::Row:
        EndParagraph();
        break;
    case Kw::Char:
        AppendChar(info.ch);
        break;
    case Kw::Chftn: {
        if (c.hidden)
            break;
        const std::string n = std::to_string(++footnotes_);
        AppendText(std::u16string(n.begin(), n.end()));
        break;
    }
    case Kw::BodyDest:
        if (t.text == "shp") {
            shapeLeft_ = shapeTop_ = shapeRight_ = shapeBottom_ = 0;
            shapePictureShown_ = false;
        } else if (t.text == "shprslt" && shapePictureShown_) {
            s.dest = Dest::Skip; // the shape's picture is already shown
        }
        if ((t.text == "listtext" || t.text == "pntext") && !s.listText) {
            s.listText = true;
            listTextSeen_ = true;
            listTextStart_ = listTextEnd_ = sink_.Size();
        }
        break;
    default: // Kw::Result among them: its text is already in the body
        break;
    }
}

std::int32_t Reader::Colour(std::int32_t index) const {
    if (index <= 0 || static_cast<std::size_t>(index) >= colours_.size())
        return -1;
    return colours_[static_cast<std::size_t>(index)];
}

CharFormat Reader::Resolve(const CharState& c) const {
    CharFormat f;
    f.bold = c.bold;
    f.italic = c.italic;
    f.underline = c.underline;
    f.strike = c.strike;
    f.verticalAlign = c.verticalAlign;
    f.caps = c.caps;
    f.fontSizeHalfPoints = c.fontSizeHalfPoints;
    f.font = c.font;
    if (!stack_.empty() && (f.fontSizeHalfPoints == 0 || f.font < 0)) {
        // what the text leaves out, its paragraph's style gives
        const auto it = styles_.find(stack_.back().style);
        if (it != styles_.end()) {
            if (f.fontSizeHalfPoints == 0)
                f.fontSizeHalfPoints = it->second.fontSizeHalfPoints;
            if (f.font < 0)
                f.font = it->second.font;
        }
    }
    f.foreground = Colour(c.foreground);
    f.background = c.highlight > 0 ? Colour(c.highlight) : Colour(c.background);
    return f;
}

const FontInfo* Reader::FontInUse() const {
    const std::int32_t index = stack_.back().chr.font >= 0 ? stack_.back().chr.font : defaultFont_;
    const auto it = fonts_.find(index);
    return it == fonts_.end() ? nullptr : &it->second;
}

void Reader::Flush() {
    if (pending_.empty() || stack_.empty()) {
        pending_.clear();
        return;
    }
    const FontInfo* font = FontInUse();
    const int cp = font && font->windowsCodePage > 0 ? font->windowsCodePage : DocumentCodePage();
    scratch_.clear();
    if (cp == kSymbolCodePage) {
        // Glyph numbers: the font's table, else the byte's own character (1252
        // gives one character per byte, Latin-1's but for 0x80-0x9F).
        decoder_.Decode(kDefaultCodePage, pending_, scratch_);
        if (scratch_.size() == pending_.size()) {
            const SymbolFont kind = font ? font->symbol : SymbolFont::Other;
            for (std::size_t i = 0; i < pending_.size(); ++i) {
                if (char16_t s = SymbolFontChar(kind, static_cast<unsigned char>(pending_[i])))
                    scratch_[i] = s;
            }
        }
    } else {
        decoder_.Decode(cp, pending_, scratch_);
    }
    auto counted = std::find_if(bytesPerCodePage_.begin(), bytesPerCodePage_.end(),
                                [cp](const auto& e) { return e.first == cp; });
    if (counted == bytesPerCodePage_.end())
        bytesPerCodePage_.emplace_back(cp, pending_.size());
    else
        counted->second += pending_.size();
    pending_.clear();
    AppendText(scratch_);
}

// Decodes what pending_ holds up to its last byte below '0', so that a long run
// of text is not held as bytes, as decoded text and as the paragraph's text at
// once. No such byte is part of a character of more bytes in the code pages
// that are decoded without a state (the stateful ones are never cut), so the
// text is the same as when all of it is decoded at once.
void Reader::FlushSome() {
    if (pending_.size() < flushAt_)
        return;
    const FontInfo* font = FontInUse();
    const int cp = font && font->windowsCodePage > 0 ? font->windowsCodePage : DocumentCodePage();
    std::size_t cut = pending_.size();
    if (!IsStatefulCodePage(cp)) {
        while (cut > 0 && static_cast<unsigned char>(pending_[cut - 1]) >= '0')
            --cut;
    } else {
        cut = 0;
    }
    if (cut == 0) {
        flushAt_ = pending_.size() * 2; // looked at again only when it has doubled
        return;
    }
    std::string rest = pending_.substr(cut);
    pending_.resize(cut);
    Flush();
    pending_ = std::move(rest);
    flushAt_ = pending_.size() + kFlushBytes;
}

// Body text bytes, taken a piece at a time so that a long run of them is
// decoded as it comes.
void Reader::AppendPending(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t k = std::min(bytes.size(), kFlushBytes);
        pending_.append(bytes.substr(0, k));
        bytes.remove_prefix(k);
        FlushSome();
    }
}

void Reader::AppendText(std::u16string_view s) {
    const CharState& c = Top().chr;
    if (s.empty() || c.hidden)
        return;
    const std::size_t start = sink_.Size();
    if (pendingTabs_ > 0) {
        static constexpr std::u16string_view kTabs = u"\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
        for (auto n = static_cast<std::size_t>(pendingTabs_); n > 0;) {
            const std::size_t k = std::min(n, kTabs.size());
            sink_.Append(kTabs.substr(0, k));
            n -= k;
        }
        pendingTabs_ = 0;
    }
    // Control characters would break the paragraph structure ('\n', '\r') or
    // show as boxes; a tab is kept.
    const auto isControl = [](char16_t ch) { return ch < 0x20 && ch != u'\t'; };
    if (std::none_of(s.begin(), s.end(), isControl)) {
        sink_.Append(s);
    } else {
        clean_.clear();
        std::copy_if(s.begin(), s.end(), std::back_inserter(clean_),
                     [&isControl](char16_t ch) { return !isControl(ch); });
        sink_.Append(clean_);
    }
    std::size_t added = sink_.Size() - start;
    if (added == 0)
        return;
    afterPicture_ = false;
    const std::uint32_t f = FormatId(Resolve(c));
    constexpr std::size_t kMaxRun = UINT32_MAX;
    if (!runs_.empty() && runs_.back().format == f && runs_.back().length < kMaxRun) {
        const std::size_t more = std::min<std::size_t>(added, kMaxRun - runs_.back().length);
        runs_.back().length += static_cast<std::uint32_t>(more);
        added -= more;
    }
    for (; added > 0; added -= std::min(added, kMaxRun))
        runs_.push_back(RunSpan{static_cast<std::uint32_t>(std::min(added, kMaxRun)), f});
}

std::uint32_t Reader::FormatId(const CharFormat& f) {
    if (!runs_.empty() && formats_[runs_.back().format] == f)
        return runs_.back().format;
    const auto [it, fresh] = formatIds_.try_emplace(f, static_cast<std::uint32_t>(formats_.size()));
    if (fresh)
        formats_.push_back(f);
    return it->second;
}

void Reader::CountParagraph() {
    if (++paragraphs_ >= limits_.maxParagraphs) {
        stop_ = true;
        doc_.truncated = true;
    }
}

void Reader::EndParagraph() {
    PlaceListMarker();
    pendingTabs_ = 0;
    sink_.EndParagraph(ParaFormat(), runs_, formats_);
    if (runs_.capacity() > 4096)
        std::vector<RunSpan>().swap(runs_); // a long paragraph's runs are not kept for the next
    else
        runs_.clear();
    CountParagraph();
}

void Reader::ParagraphBreak() {
    if (afterPicture_ && sink_.Size() == 0) {
        afterPicture_ = false; // the picture already made its own paragraph
        return;
    }
    EndParagraph();
}

void Reader::StartFontEntry(std::int32_t index) {
    FinishFontEntry();
    fontOpen_ = true;
    fontIndex_ = index;
    fontCharset_ = -1;
    fontCpg_ = 0;
    fontNameBytes_.clear();
    fontName_.clear();
}

void Reader::DecodeFontNameBytes() {
    if (fontNameBytes_.empty())
        return;
    int cp = fontCpg_ > 0 ? fontCpg_ : CodePageOfCharset(fontCharset_);
    if (cp == 0)
        cp = DocumentCodePage();
    if (cp == kSymbolCodePage)
        cp = kDefaultCodePage;
    decoder_.Decode(cp, fontNameBytes_, fontName_);
    fontNameBytes_.clear();
}

void Reader::FinishFontEntry() {
    if (!fontOpen_)
        return;
    fontOpen_ = false;
    DecodeFontNameBytes();
    const auto isBlank = [](char16_t ch) { return ch == u' ' || ch == u'\t'; };
    std::u16string_view name = fontName_;
    while (!name.empty() && isBlank(name.front()))
        name.remove_prefix(1);
    while (!name.empty() && isBlank(name.back()))
        name.remove_suffix(1);
    FontInfo info;
    info.windowsCodePage = fontCpg_ > 0 ? fontCpg_ : CodePageOfCharset(fontCharset_);
    info.symbol = SymbolFontOf(name, info.windowsCodePage == kSymbolCodePage);
    if (info.symbol != SymbolFont::None)
        info.windowsCodePage = kSymbolCodePage;
    fonts_[fontIndex_] = info;
    doc_.fontNames[fontIndex_] = std::u16string(name);
}

void Reader::AppendPictureHex(std::string_view text) {
    if (!pictOpen_ || pictTooBig_)
        return;
    std::string& data = pict_->data;
    for (char ch : text) {
        const int v = HexDigitValue(ch);
        if (v < 0)
            continue;
        if (nibble_ < 0) {
            nibble_ = v;
            continue;
        }
        if (data.size() >= limits_.maxPictureBytes) {
            pictTooBig_ = true;
            data.clear();
            return;
        }
        data.push_back(static_cast<char>(nibble_ << 4 | v));
        nibble_ = -1;
    }
}

void Reader::AppendPictureBytes(std::string_view bytes) {
    if (!pictOpen_ || pictTooBig_)
        return;
    if (bytes.size() >
        limits_.maxPictureBytes - std::min(limits_.maxPictureBytes, pict_->data.size())) {
        pictTooBig_ = true;
        pict_->data.clear();
        return;
    }
    pict_->data.append(bytes);
}

void Reader::StartPicture() {
    Top().dest = Dest::Pict;
    pictOpen_ = true;
    pictInShape_ = false;
    pictKind_ = -1;
    pictTooBig_ = false;
    nibble_ = -1;
    pict_ = std::make_unique<Picture>();
}

void Reader::FinishPicture() {
    if (!pictOpen_)
        return;
    pictOpen_ = false;
    std::unique_ptr<Picture> pict = std::move(pict_);
    if (pictKind_ < 0 || pictTooBig_ || pict->data.empty())
        return; // a kind we do not show (metafiles, DIBs ...) or no data
    pict->kind = static_cast<PictureKind>(pictKind_);
    if (pictInShape_) {
        // A floating picture is shown inline where its anchor stands, at the
        // shape's size when the picture gives none of its own.
        shapePictureShown_ = true;
        if (pict->goalWidth == 0 && pict->goalHeight == 0 && shapeRight_ > shapeLeft_ &&
            shapeBottom_ > shapeTop_) {
            pict->goalWidth = std::min(shapeRight_ - shapeLeft_, kMaxTwips);
            pict->goalHeight = std::min(shapeBottom_ - shapeTop_, kMaxTwips);
            pict->scaleX = pict->scaleY = 100;
        }
    }
    if (sink_.Size() != 0)
        EndParagraph();
    if (stop_)
        return;
    pendingTabs_ = 0;
    sink_.PictureParagraph(ParaFormat(), std::move(pict));
    CountParagraph();
    afterPicture_ = true;
}

// Fills the model's paragraphs.
class ModelSink final : public ParagraphSink {
public:
    explicit ModelSink(std::vector<Paragraph>& out) : out_(out) {}

    [[nodiscard]] std::size_t Size() const override { return cur_.text.size(); }
    [[nodiscard]] char16_t At(std::size_t i) const override { return cur_.text[i]; }
    void Append(std::u16string_view s) override { cur_.text.append(s); }
    void Replace(std::size_t from, std::size_t to, std::u16string_view s) override {
        cur_.text.replace(from, to - from, s);
    }
    void EndParagraph(const ParagraphFormatTwips& format, std::span<const RunSpan> runs,
                      std::span<const CharFormat> formats) override {
        cur_.format = format;
        cur_.runs.reserve(runs.size());
        std::size_t start = 0;
        for (const RunSpan& r : runs) {
            const CharFormat& f = formats[r.format];
            if (!cur_.runs.empty() && cur_.runs.back().format == f)
                cur_.runs.back().length += r.length;
            else
                cur_.runs.push_back(Run{start, r.length, f});
            start += r.length;
        }
        out_.push_back(std::move(cur_));
        cur_ = Paragraph{};
    }
    void PictureParagraph(const ParagraphFormatTwips& format,
                          std::unique_ptr<Picture> picture) override {
        Paragraph p;
        p.text.assign(1, kObjectReplacement);
        p.format = format;
        p.picture = std::move(picture);
        out_.push_back(std::move(p));
    }

private:
    std::vector<Paragraph>& out_;
    Paragraph cur_;
};

} // namespace

bool LooksLikeRtf(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size() &&
           (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    const std::string_view rest = bytes.substr(i);
    return rest.starts_with("{\\rtf") || rest.starts_with("{\\urtf");
}

std::optional<DocumentInfo> ReadInto(std::string_view bytes, CodePageDecoder& decoder,
                                     ParagraphSink& sink, const Limits& limits) {
    if (!LooksLikeRtf(bytes))
        return std::nullopt;
    Limits l = limits;
    l.maxGroupDepth = std::max<std::size_t>(l.maxGroupDepth, 1);
    l.maxParagraphs = std::max<std::size_t>(l.maxParagraphs, 1);
    return Reader(bytes, decoder, sink, l).ReadAll();
}

std::optional<Document> Read(std::string_view bytes, CodePageDecoder& decoder,
                             const Limits& limits) {
    Document doc;
    ModelSink sink(doc.paragraphs);
    std::optional<DocumentInfo> info = ReadInto(bytes, decoder, sink, limits);
    if (!info)
        return std::nullopt;
    static_cast<DocumentInfo&>(doc) = std::move(*info);
    return doc;
}

int CodePageOfCharset(int charset) {
    switch (charset) {
    case 0:
        return 1252;
    case 2:
        return kSymbolCodePage;
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 130:
        return 1361;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 255:
        return 437;
    default:
        return 0;
    }
}

} // namespace lirabo::rtf
