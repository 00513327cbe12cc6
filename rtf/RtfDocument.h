#pragma once
// The plain model that the RTF reader fills: paragraphs of UTF-16 text with
// character runs, paragraph formats in twips, and embedded PNG/JPEG pictures.
// No Qt here; the document builder turns it into the view's document.

#include "rtf/CharAttributes.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace lirabo::rtf {

// The resolved format of a run: the attributes of CharAttributes.h, its
// paragraph style's size and font where the text gives none, and the colours.
// Default members mean "not given by the document": the view then uses its own
// font, size and colour.
struct CharFormat : CharAttributes {
    std::int32_t font = -1;       // font table index given by \f; -1: not given
    std::int32_t foreground = -1; // 0xRRGGBB; -1: automatic colour
    std::int32_t background = -1; // 0xRRGGBB; -1: none

    bool operator==(const CharFormat&) const = default;
    [[nodiscard]] bool IsDefault() const { return *this == CharFormat{}; }
};

struct CharFormatHash {
    std::size_t operator()(const CharFormat& f) const {
        std::size_t h = HashCharAttributes(f);
        for (std::int32_t v : {f.font, f.foreground, f.background})
            h = h * 1000003u ^ static_cast<std::size_t>(static_cast<std::uint32_t>(v));
        return h;
    }
};

// A run of equally formatted characters; offsets in UTF-16 code units from
// the paragraph's start. Runs are contiguous and cover the paragraph's text.
struct Run {
    std::size_t start = 0;
    std::size_t length = 0;
    CharFormat format;
};

enum class Alignment : std::uint8_t { Left, Center, Right, Justify };

// Paragraph format in twips (1/1440 inch), as written in the document.
struct ParagraphFormatTwips {
    Alignment alignment = Alignment::Left;
    std::int32_t leftIndent = 0;
    std::int32_t rightIndent = 0;
    std::int32_t firstLineIndent = 0; // negative: hanging indent
    std::int32_t spaceBefore = 0;
    std::int32_t spaceAfter = 0;
    // \sl: 0 single; > 0 at least; < 0 exactly -lineSpacing. With
    // lineSpacingMultiple, lineSpacing / 240 is a multiple of single spacing.
    std::int32_t lineSpacing = 0;
    bool lineSpacingMultiple = false;
    // The paragraph's level in the document's outline: \outlinelevel, or its
    // style's (a heading style's); -1 for body text.
    std::int8_t outlineLevel = -1;

    bool operator==(const ParagraphFormatTwips&) const = default;
};

enum class PictureKind : std::uint8_t { Png, Jpeg };

struct Picture {
    PictureKind kind = PictureKind::Png;
    std::string data;            // the encoded image bytes
    std::int32_t goalWidth = 0;  // \picwgoal in twips; 0: not given
    std::int32_t goalHeight = 0; // \pichgoal in twips; 0: not given
    std::int32_t scaleX = 100;   // \picscalex, percent
    std::int32_t scaleY = 100;   // \picscaley, percent
};

// A paragraph; a picture paragraph's text is one U+FFFC and it has no runs.
struct Paragraph {
    std::u16string text;
    std::vector<Run> runs;
    ParagraphFormatTwips format;
    std::unique_ptr<Picture> picture;
};

// What a document says besides its paragraphs.
struct DocumentInfo {
    std::map<std::int32_t, std::u16string> fontNames; // font table: index -> family
    // The Windows code page most of the text's bytes were decoded from, or the
    // document's \ansicpg when none were.
    int windowsCodePage = 1252;
    // The input ended before the document's group closed, or a limit cut it short.
    bool truncated = false;
};

struct Document : DocumentInfo {
    std::vector<Paragraph> paragraphs;
};

} // namespace lirabo::rtf
