#pragma once
// The control words the reader knows, each with what it is to the reader: a
// destination, a format, a character ...

#include "rtf/CharAttributes.h"

#include <cstdint>
#include <string_view>

namespace lirabo::rtf {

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
    SBasedOn,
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
    // character formats: the attributes of CharAttributes.h, and those with
    // rules of their own
    CharAttribute,
    Plain,
    Foreground,
    Background,
    Highlight,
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
    OutlineLevel,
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

// A known control word.
struct KwInfo {
    constexpr KwInfo(Kw k, char16_t c = 0) : kw(k), ch(c) {}
    constexpr KwInfo(Kw k, CharAttributeWord w) : kw(k), word(w) {}

    Kw kw;
    char16_t ch = 0;        // for Kw::Char
    CharAttributeWord word; // for Kw::CharAttribute
};

// Whether the word starts a destination (a group read by a handler of its
// own, or skipped), which may follow \*.
[[nodiscard]] bool IsDestination(Kw kw);

// The control word `name`; nullptr for one the reader does not know.
[[nodiscard]] const KwInfo* FindKeyword(std::string_view name);

} // namespace lirabo::rtf
