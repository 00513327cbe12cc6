/*
 * Maps control-word names to what the reader does with them, through one table built on first use.
 * The table holds the fixed words, then adds the character-attribute words, the picture formats
 * that are not shown, the groups read as body text, and those that are skipped. Several spellings
 * share one Kw, so the reader treats them alike. IsDestination says which kinds of word may follow
 * \*, and FindKeyword is the only lookup.
 */
#include "rtf/RtfKeywords.h"

#include <unordered_map>

namespace lirabo::rtf {

namespace {

// A function-local static is built once, on the first call, and its initialization is thread-safe
// by the language. The keys are views of string literals, which last for the whole program, so no
// name is copied.
const std::unordered_map<std::string_view, KwInfo>& Keywords() {
    static const std::unordered_map<std::string_view, KwInfo> table = [] {
        // Kw::Char entries carry the UTF-16 character the word stands for; for example, \emdash
        // gives U+2014. Several entries are aliases: \qd reads as Qj, \lin and \rin as Li and Ri,
        // \sect and \column as Page, \nestcell and \nestrow as Cell and Row, \levelnfcn as
        // LevelNfc, and \cb and \chcbpat as Background. \listoverridetable shares Kw::ListTable
        // with \listtable, so both enter the same destination.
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
            {"sbasedon", {Kw::SBasedOn}},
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
            {"cf", {Kw::Foreground}},
            {"cb", {Kw::Background}},
            {"chcbpat", {Kw::Background}},
            {"highlight", {Kw::Highlight}},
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
            {"outlinelevel", {Kw::OutlineLevel}},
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
        // emplace leaves an existing entry in place. So a name from CharAttributeWords that also
        // appears above keeps its entry from above, and the same holds for the loops that follow.
        for (const auto& [w, word] : CharAttributeWords())
            t.emplace(w, KwInfo{Kw::CharAttribute, word});
        // Picture formats other than PNG and JPEG become OtherBlip, which resets the picture's
        // kind so that Finish drops the picture.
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
    // FindKeyword hands out pointers into this table. They stay valid because the table is never
    // changed after it is built.
    return table;
}

} // namespace

// A \* group whose known word is not listed here is skipped whole by the reader. Kw::List,
// ListOverride and ListLevel are not listed, so those words are read only when no \* comes before
// them.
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

const KwInfo* FindKeyword(std::string_view name) {
    // An empty name finds nothing.
    if (name.empty())
        return nullptr;
    const auto& table = Keywords();
    const auto it = table.find(name);
    // The pointer is into the static table and lasts for the program.
    return it == table.end() ? nullptr : &it->second;
}

} // namespace lirabo::rtf
