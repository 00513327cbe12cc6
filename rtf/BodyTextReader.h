#pragma once
// The body text: its bytes decoded in the code page of their font, its
// character and paragraph formats, breaks and special characters, list
// markers, and the paragraphs handed to the sink. Also the formats of the
// style sheet and of \defchp, which the body's text falls back on.

#include "rtf/ColorTableReader.h"
#include "rtf/FontTableReader.h"
#include "rtf/ListTableReader.h"
#include "rtf/ReaderState.h"
#include "rtf/RtfKeywords.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lirabo::rtf {

class BodyTextReader {
public:
    BodyTextReader(ReaderState& state, ParagraphSink& sink, const FontTableReader& fonts,
                   const ColorTableReader& colours, ListTableReader& lists)
        : state_(state), sink_(sink), fonts_(fonts), colours_(colours), lists_(lists) {}

    // Text bytes, \'hh or an escaped \ { }: decoded together, in the current state.
    void OnBytes(std::string_view bytes);
    void OnSymbol(char c);
    void OnWord(const KwInfo& info, const Token& t);
    // Decodes the bytes not yet decoded; done before anything changes the state.
    void Flush();

    // The style sheet and \defchp: their character format words.
    void StartStyleSheet();
    void StartDefaultFormat();
    void OnStyleWord(const KwInfo& info, const Token& t, bool inStyleSheet);
    // Text in the style sheet: the name of the entry being read.
    void OnStyleBytes(std::string_view bytes);

    // A group starts on top of the stack, or `popped` ended.
    void OnGroupStart();
    void OnGroupEnd(const GroupState& popped);

    // A shown picture: its own paragraph.
    void AddPicture(std::unique_ptr<Picture> picture);
    // The document ended: its last paragraph, and the code page most of its
    // text was decoded from.
    void Finish();

private:
    // paragraph styles: the size and font each gives text that sets neither,
    // its own or else its \sbasedon style's
    struct StyleChar {
        std::int32_t fontSizeHalfPoints = 0;
        std::int32_t font = -1;
        std::int32_t basedOn = -1;
        std::int8_t outlineLevel = -1; // its \outlinelevel, or a heading style's by its name
    };
    static std::int8_t HeadingStyleLevel(std::string_view name);
    [[nodiscard]] ParagraphFormatTwips WithOutline(ParagraphFormatTwips format) const;
    static constexpr std::size_t kMaxStyleName = 64;
    void InheritStyles();
    // Styles past this many are not kept: their text takes no size or font from them.
    static constexpr std::size_t kMaxStyles = 4096;

    [[nodiscard]] ParagraphFormatTwips ParaFormat() const {
        return state_.stack.empty() ? ParagraphFormatTwips{} : state_.stack.back().para;
    }
    [[nodiscard]] CharFormat Resolve(const WrittenCharFormat& c) const;
    [[nodiscard]] const FontInfo* FontInUse() const;
    // The format's index in formats_, where it is added when new and within the limit.
    [[nodiscard]] std::uint32_t FormatId(const CharFormat& f);
    [[nodiscard]] std::uint32_t FormatIdOfNew(const CharFormat& f); // added when new

    // Body text bytes that are decoded as soon as this many wait (FlushSome).
    static constexpr std::size_t kFlushBytes = std::size_t{1} << 20;

    void FlushSome();
    void AppendPending(std::string_view bytes);
    // `halfOfPair`: one surrogate of a \u, left as it is (see AppendUnit).
    void AppendText(std::u16string_view s, bool halfOfPair = false);
    void AppendChar(char16_t c) { AppendText(std::u16string_view(&c, 1)); }
    void AppendUnit(char16_t u); // a \u's character
    void EndHighHalf();
    void EndParagraph();
    void ParagraphBreak();
    void CountParagraph();
    void PlaceListMarker();
    void ReplaceText(std::size_t from, std::size_t to, std::u16string_view s);

    ReaderState& state_;
    ParagraphSink& sink_;
    const FontTableReader& fonts_;
    const ColorTableReader& colours_;
    ListTableReader& lists_;

    WrittenCharFormat defaultChar_; // what \plain gives: \defchp's format
    std::unordered_map<std::int32_t, StyleChar> styles_;
    std::size_t styleSheetDepth_ = 0; // the style sheet group's depth
    std::int32_t styleIndex_ = 0;     // the entry being read
    std::int32_t styleBasedOn_ = -1;  // its \sbasedon; -1 none
    std::int8_t styleOutline_ = -1;   // its \outlinelevel; -1 none
    std::string styleName_;           // its name's first bytes
    std::vector<std::pair<int, std::size_t>> bytesPerCodePage_;
    std::size_t paragraphs_ = 0;

    std::string pending_;               // code-page bytes not yet decoded, all in the current state
    std::size_t flushAt_ = kFlushBytes; // pending_'s size at which a part of it is decoded
    std::u16string scratch_;
    std::u16string clean_;
    // Where a \u's high surrogate waits in the paragraph for its low half.
    static constexpr std::size_t kNoHighHalf = SIZE_MAX;
    std::size_t highHalfAt_ = kNoHighHalf;
    // the paragraph being read: its runs (its text is in sink_), and every
    // format met so far, each once
    RunSpans runs_;
    std::vector<CharFormat> formats_;
    std::unordered_map<CharFormat, std::uint32_t, CharFormatHash> formatIds_;
    int pendingTabs_ = 0;       // cell separators owed before the next text of a row
    bool afterPicture_ = false; // a picture just ended the paragraph
    int footnotes_ = 0;
    // the list text of the paragraph being read: where it is in its text
    bool listTextSeen_ = false;
    std::size_t listTextStart_ = 0;
    std::size_t listTextEnd_ = 0;
    bool paraHasCell_ = false;
};

} // namespace lirabo::rtf
