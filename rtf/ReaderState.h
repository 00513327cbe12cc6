#pragma once
// What the handlers of an RTF document's destinations share while it is
// read: the stack of groups, each with its destination and its formats as
// written, the document's code page and the \uc fallback still to skip.

#include "rtf/RtfDocument.h"
#include "rtf/RtfReader.h"
#include "rtf/UnicodeFallback.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace lirabo::rtf {

inline constexpr int kDefaultCodePage = 1252;
inline constexpr std::int32_t kMaxTwips = 100000; // about 70 inches; keeps layout sane
inline constexpr int kListLevels = 9;

inline std::int32_t ClampTo(std::int32_t v, std::int32_t lo, std::int32_t hi) {
    return std::clamp(v, lo, hi);
}

// What the text of a group is, and so which handler reads it.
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

// A group's character format as the document writes it. The reader hands
// over CharFormat, which is this resolved: here colours are colour-table
// indices (0: automatic), hidden text and the highlight are kept apart, and
// a size or font the text leaves out is not yet taken from its style.
struct WrittenCharFormat : CharAttributes {
    bool hidden = false;
    std::int32_t font = -1;
    std::int32_t foreground = 0;
    std::int32_t background = 0;
    std::int32_t highlight = 0;
};

struct GroupState {
    Dest dest = Dest::Body;
    ListGroup listGroup = ListGroup::None;
    bool listText = false; // in a \listtext or \pntext group
    WrittenCharFormat chr;
    ParagraphFormatTwips para;
    std::int32_t style = 0; // \s: the paragraph's style
    std::int32_t ls = 0;    // \ls: the paragraph's list override; 0 none
    std::int32_t ilvl = 0;  // \ilvl: its level in that list
    int uc = 1;             // \uc: the fallback characters after each \u
};

struct ReaderState {
    ReaderState(CodePageDecoder& d, const Limits& l) : decoder(d), limits(l) {}

    GroupState& Top() { return stack.back(); }
    [[nodiscard]] int DocumentCodePage() const {
        return ansiCodePage > 0 ? ansiCodePage : kDefaultCodePage;
    }

    CodePageDecoder& decoder;
    const Limits limits;
    DocumentInfo doc;
    std::vector<GroupState> stack;
    UnicodeFallback fallback;
    int ansiCodePage = 0;         // \ansi, \ansicpg ...; 0: not given
    std::int32_t defaultFont = 0; // \deff
    bool stop = false;            // a limit ended the reading
};

} // namespace lirabo::rtf
