#pragma once
// The font table (\fonttbl): each font's code page, whether it is a symbol
// font, and its family name for the document.

#include "rtf/ReaderState.h"
#include "rtf/RtfKeywords.h"
#include "rtf/SymbolFonts.h"

#include <string>
#include <string_view>
#include <unordered_map>

namespace lirabo::rtf {

struct FontInfo {
    int windowsCodePage = 0; // 0: the document's code page
    SymbolFont symbol = SymbolFont::None;
};

class FontTableReader {
public:
    // Fonts of more indices than this are not kept (their text is decoded in
    // the document's code page and shown in the view's font).
    static constexpr std::size_t kMaxFonts = 4096;

    explicit FontTableReader(ReaderState& state) : state_(state) {}

    void Start() { open_ = false; }
    void OnText(std::string_view bytes);
    void OnBytes(std::string_view bytes);
    void OnWord(const KwInfo& info, const Token& t);
    // The table's group (or an entry's) ended.
    void Finish();

    // The font of table index `index`; nullptr when the table has none.
    [[nodiscard]] const FontInfo* Find(std::int32_t index) const;

private:
    void StartEntry(std::int32_t index);
    void DecodeNameBytes();
    void AppendNameBytes(std::string_view bytes);

    ReaderState& state_;
    std::unordered_map<std::int32_t, FontInfo> fonts_;
    // the entry being read
    bool open_ = false;
    std::int32_t index_ = 0;
    int charset_ = -1;
    int cpg_ = 0;
    std::string nameBytes_;
    std::u16string name_;
};

} // namespace lirabo::rtf
