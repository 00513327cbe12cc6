#include "rtf/FontTableReader.h"

#include "base/Encodings.h"

#include <algorithm>

namespace lirabo::rtf {

namespace {

constexpr std::size_t kMaxFontNameBytes = 256;

} // namespace

void FontTableReader::OnText(std::string_view bytes) {
    while (!bytes.empty()) {
        // Text before a ';' belongs to the open entry; text read while no entry is open is
        // dropped.
        const std::size_t semi = bytes.find(';');
        if (open_)
            AppendNameBytes(bytes.substr(0, semi));
        if (semi == std::string_view::npos)
            break;
        // A ';' closes the entry, so text after it is ignored until the next \f.
        Finish();
        bytes.remove_prefix(semi + 1);
    }
}

void FontTableReader::OnBytes(std::string_view bytes) {
    if (open_)
        AppendNameBytes(bytes);
}

void FontTableReader::AppendNameBytes(std::string_view bytes) {
    // For example, with 250 bytes held only 6 more are kept.
    const std::size_t room = kMaxFontNameBytes - std::min(kMaxFontNameBytes, nameBytes_.size());
    nameBytes_.append(bytes.substr(0, room));
}

void FontTableReader::OnWord(const KwInfo& info, const Token& t) {
    GroupState& s = state_.Top();
    const std::int32_t p = t.param;
    switch (info.kw) {
    case Kw::F:
        // An \f without a number opens entry 0.
        StartEntry(t.hasParam ? p : 0);
        break;
    case Kw::FCharset:
        charset_ = p;
        break;
    case Kw::Cpg:
        // A zero or negative \cpg counts as not given.
        cpg_ = p > 0 ? p : 0;
        break;
    case Kw::U:
        if (open_) {
            DecodeNameBytes();
            const std::optional<char16_t> ch = UnicodeFallback::CharOf(p);
            // Characters below 0x20 are dropped, and the decoded name is capped in UTF-16 units at
            // the same limit as the bytes.
            if (ch && *ch >= 0x20 && name_.size() < kMaxFontNameBytes)
                name_.push_back(*ch);
        }
        state_.fallback.Expect(s.uc);
        break;
    case Kw::Uc:
        s.uc = UnicodeFallback::CountOf(t);
        break;
    default:
        break;
    }
}

const FontInfo* FontTableReader::Find(std::int32_t index) const {
    const auto it = fonts_.find(index);
    return it == fonts_.end() ? nullptr : &it->second;
}

void FontTableReader::StartEntry(std::int32_t index) {
    Finish();
    open_ = true;
    index_ = index;
    charset_ = -1;
    cpg_ = 0;
    nameBytes_.clear();
    name_.clear();
}

void FontTableReader::DecodeNameBytes() {
    if (nameBytes_.empty())
        return;
    // The code page comes from \cpg, else the charset, else the document's; a symbol code page is
    // decoded as the default one because the name is text, not glyph numbers.
    int cp = cpg_ > 0 ? cpg_ : CodePageOfCharset(charset_);
    if (cp == 0)
        cp = state_.DocumentCodePage();
    if (cp == kSymbolCodePage)
        cp = kDefaultCodePage;
    state_.decoder.Decode(cp, nameBytes_, name_);
    nameBytes_.clear();
}

void FontTableReader::Finish() {
    if (!open_)
        return;
    open_ = false;
    DecodeNameBytes();
    const auto isBlank = [](char16_t ch) { return ch == u' ' || ch == u'\t'; };
    std::u16string_view name = name_;
    while (!name.empty() && isBlank(name.front()))
        name.remove_prefix(1);
    while (!name.empty() && isBlank(name.back()))
        name.remove_suffix(1);
    FontInfo info;
    info.windowsCodePage = cpg_ > 0 ? cpg_ : CodePageOfCharset(charset_);
    // A font is a symbol font by its name or its symbol charset, and a symbol font always gets
    // kSymbolCodePage.
    info.symbol = SymbolFontOf(name, info.windowsCodePage == kSymbolCodePage);
    if (info.symbol != SymbolFont::None)
        info.windowsCodePage = kSymbolCodePage;
    // Past kMaxFonts only indices already held can be replaced; a repeated index replaces its
    // earlier entry and name.
    if (fonts_.size() >= kMaxFonts && !fonts_.contains(index_))
        return;
    fonts_[index_] = info;
    state_.doc.fontNames[index_] = std::u16string(name);
}

int CodePageOfCharset(int charset) {
    // Every other charset is looked up by its number.
    constexpr int kSymbolCharset = 2; // the symbol fonts: glyph numbers, not a code page
    return charset == kSymbolCharset ? kSymbolCodePage : CodePageOfCharsetNumber(charset);
}

} // namespace lirabo::rtf
