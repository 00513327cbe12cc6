#include "rtf/BodyTextReader.h"

#include "base/Encodings.h"
#include "base/Utf16.h"
#include "rtf/SymbolFonts.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>

namespace lirabo::rtf {

namespace {

// Every byte below this is a whole character of the code page `cp`, after
// which its decoder stands where it started; 0 where none is (stateful code
// pages, UTF-16, UTF-32), whose text is never cut before it is decoded. A code
// page without a row (the symbol fonts' included) is cut where every CJK one may be.
int StandAloneBelow(int cp) {
    const Encoding* row = EncodingOfCodePage(cp);
    return row != nullptr ? row->standAloneBelow : kCjkStandAloneBelow;
}

} // namespace

void BodyTextReader::OnBytes(std::string_view bytes) {
    AppendPending(bytes);
}

void BodyTextReader::OnSymbol(char c) {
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

void BodyTextReader::StartStyleSheet() {
    GroupState& s = state_.Top();
    s.dest = Dest::StyleSheet;
    s.chr = WrittenCharFormat{};
    styleSheetDepth_ = state_.stack.size();
}

void BodyTextReader::StartDefaultFormat() {
    GroupState& s = state_.Top();
    s.dest = Dest::DefChp;
    s.chr = WrittenCharFormat{};
}

void BodyTextReader::OnStyleWord(const KwInfo& info, const Token& t, bool inStyleSheet) {
    if (inStyleSheet && info.kw == Kw::S)
        styleIndex_ = std::max(t.param, 0);
    if (inStyleSheet && info.kw == Kw::SBasedOn)
        styleBasedOn_ = t.param;
    if (inStyleSheet && info.kw == Kw::OutlineLevel)
        styleOutline_ = static_cast<std::int8_t>(t.param >= 0 && t.param <= 8 ? t.param : -1);
    if (inStyleSheet && info.kw == Kw::U && styleName_.size() < kMaxStyleName) {
        if (const std::optional<char16_t> ch = UnicodeFallback::CharOf(t.param)) {
            const char32_t c = *ch;
            // as UTF-8, which is all HeadingStyleLevel looks at besides ASCII
            if (c < 0x80) {
                styleName_ += static_cast<char>(c);
            } else if (c < 0x800) {
                styleName_ += static_cast<char>(0xC0 | (c >> 6));
                styleName_ += static_cast<char>(0x80 | (c & 0x3F));
            } else {
                styleName_ += static_cast<char>(0xE0 | (c >> 12));
                styleName_ += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                styleName_ += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        state_.fallback.Expect(state_.Top().uc);
    }
    switch (info.kw) {
    case Kw::CharAttribute:
    case Kw::F:
    case Kw::Plain:
    case Kw::Foreground:
    case Kw::Background:
    case Kw::Highlight:
        OnWord(info, t);
        break;
    default:
        break;
    }
}

void BodyTextReader::OnGroupStart() {
    if (state_.Top().dest == Dest::StyleSheet && state_.stack.size() == styleSheetDepth_) {
        styleIndex_ = 0; // an entry without \s is the Normal style, 0
        styleBasedOn_ = -1;
        styleOutline_ = -1;
        styleName_.clear();
    }
}

// A style gives what it leaves out from the style it is based on (LibreOffice
// writes only what differs, so its List Paragraph has no size of its own). The
// chains are followed a few steps at most, which also ends a loop.
void BodyTextReader::InheritStyles() {
    constexpr int kMaxSteps = 16;
    for (auto& [index, style] : styles_) {
        std::int32_t parent = style.basedOn;
        for (int step = 0; step < kMaxSteps && parent >= 0 && parent != index; ++step) {
            if (style.fontSizeHalfPoints != 0 && style.font >= 0)
                break;
            const auto it = styles_.find(parent);
            if (it == styles_.end())
                break;
            if (style.fontSizeHalfPoints == 0)
                style.fontSizeHalfPoints = it->second.fontSizeHalfPoints;
            if (style.font < 0)
                style.font = it->second.font;
            parent = it->second.basedOn;
        }
    }
}

void BodyTextReader::OnGroupEnd(const GroupState& popped) {
    if (popped.dest == Dest::StyleSheet && state_.stack.size() == styleSheetDepth_ &&
        (styles_.size() < kMaxStyles || styles_.contains(styleIndex_)))
        styles_[styleIndex_] =
            StyleChar{popped.chr.fontSizeHalfPoints, popped.chr.font, styleBasedOn_,
                      styleOutline_ >= 0 ? styleOutline_ : HeadingStyleLevel(styleName_)};
    if (popped.dest == Dest::StyleSheet && state_.stack.size() + 1 == styleSheetDepth_)
        InheritStyles();
    GroupState& outer = state_.Top();
    if (popped.dest == Dest::DefChp && outer.dest != Dest::DefChp) {
        // Text that follows, and every \plain, starts from the default format.
        defaultChar_ = popped.chr;
        outer.chr = defaultChar_;
    }
    if (popped.listText && !outer.listText)
        listTextEnd_ = sink_.Size();
}

void BodyTextReader::AddPicture(std::unique_ptr<Picture> picture) {
    if (sink_.Size() != 0)
        EndParagraph();
    if (state_.stop)
        return;
    pendingTabs_ = 0;
    sink_.PictureParagraph(ParaFormat(), std::move(picture));
    CountParagraph();
    afterPicture_ = true;
}

void BodyTextReader::Finish() {
    if (!state_.stop) {
        Flush();
        if (sink_.Size() != 0)
            EndParagraph();
    }
    if (!bytesPerCodePage_.empty()) {
        auto most =
            std::max_element(bytesPerCodePage_.begin(), bytesPerCodePage_.end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; });
        state_.doc.windowsCodePage =
            most->first == kSymbolCodePage ? state_.DocumentCodePage() : most->first;
    } else {
        state_.doc.windowsCodePage = state_.DocumentCodePage();
    }
}

void BodyTextReader::OnWord(const KwInfo& info, const Token& t) {
    GroupState& s = state_.Top();
    WrittenCharFormat& c = s.chr;
    ParagraphFormatTwips& pf = s.para;
    const std::int32_t p = t.param;
    const bool on = !t.hasParam || p != 0;
    const std::int32_t twips = ClampTo(p, -kMaxTwips, kMaxTwips);
    switch (info.kw) {
    case Kw::Ansi:
        state_.ansiCodePage = 1252;
        break;
    case Kw::Mac:
        state_.ansiCodePage = 10000;
        break;
    case Kw::Pc:
        state_.ansiCodePage = 437;
        break;
    case Kw::Pca:
        state_.ansiCodePage = 850;
        break;
    case Kw::AnsiCpg:
        if (p > 0 && p <= 65535)
            state_.ansiCodePage = p;
        break;
    case Kw::Deff:
        state_.defaultFont = std::max(p, 0);
        break;
    case Kw::Uc:
        s.uc = UnicodeFallback::CountOf(t);
        break;
    case Kw::U:
        if (const std::optional<char16_t> ch = UnicodeFallback::CharOf(p)) {
            const FontInfo* font = FontInUse();
            const char16_t symbol = PrivateUseSymbol(font ? font->symbol : SymbolFont::None, *ch);
            AppendUnit(symbol ? symbol : *ch);
        }
        state_.fallback.Expect(s.uc);
        break;
    case Kw::S:
        s.style = std::max(p, 0);
        break;
    case Kw::F:
        c.font = t.hasParam ? std::max(p, 0) : 0;
        break;
    case Kw::CharAttribute:
        SetCharAttribute(c, info.word, t);
        break;
    case Kw::Plain:
        c = defaultChar_;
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
    case Kw::OutlineLevel:
        pf.outlineLevel = static_cast<std::int8_t>(p >= 0 && p <= 8 ? p : -1); // 9: body text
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

CharFormat BodyTextReader::Resolve(const WrittenCharFormat& c) const {
    CharFormat f;
    static_cast<CharAttributes&>(f) = c; // every attribute of the table as written
    f.font = c.font;
    if (!state_.stack.empty() && (f.fontSizeHalfPoints == 0 || f.font < 0)) {
        // what the text leaves out, its paragraph's style gives
        const auto it = styles_.find(state_.stack.back().style);
        if (it != styles_.end()) {
            if (f.fontSizeHalfPoints == 0)
                f.fontSizeHalfPoints = it->second.fontSizeHalfPoints;
            if (f.font < 0)
                f.font = it->second.font;
        }
    }
    f.foreground = colours_.Colour(c.foreground);
    f.background = c.highlight > 0 ? colours_.Colour(c.highlight) : colours_.Colour(c.background);
    return f;
}

const FontInfo* BodyTextReader::FontInUse() const {
    const std::int32_t index =
        state_.stack.back().chr.font >= 0 ? state_.stack.back().chr.font : state_.defaultFont;
    return fonts_.Find(index);
}

void BodyTextReader::Flush() {
    if (pending_.empty() || state_.stack.empty()) {
        pending_.clear();
        return;
    }
    const FontInfo* font = FontInUse();
    const int cp =
        font && font->windowsCodePage > 0 ? font->windowsCodePage : state_.DocumentCodePage();
    scratch_.clear();
    if (cp == kSymbolCodePage) {
        // Glyph numbers: the font's table, else the byte's own character (1252
        // gives one character per byte, Latin-1's but for 0x80-0x9F).
        state_.decoder.Decode(kDefaultCodePage, pending_, scratch_);
        if (scratch_.size() == pending_.size()) {
            const SymbolFont kind = font ? font->symbol : SymbolFont::Other;
            for (std::size_t i = 0; i < pending_.size(); ++i) {
                if (char16_t s = SymbolFontChar(kind, static_cast<unsigned char>(pending_[i])))
                    scratch_[i] = s;
            }
        }
    } else {
        state_.decoder.Decode(cp, pending_, scratch_);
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

// Decodes what pending_ holds up to its last byte that stands alone in its
// code page, so that a long run of text is not held as bytes, as decoded text
// and as the paragraph's text at once. Such a byte is never part of a longer
// character and leaves the decoder as it started (no byte does in a stateful
// code page: those are never cut), so the text is the same as when all of it
// is decoded at once.
void BodyTextReader::FlushSome() {
    if (pending_.size() < flushAt_)
        return;
    const FontInfo* font = FontInUse();
    const int cp =
        font && font->windowsCodePage > 0 ? font->windowsCodePage : state_.DocumentCodePage();
    const int standAlone = StandAloneBelow(cp);
    std::size_t cut = pending_.size();
    while (cut > 0 && static_cast<unsigned char>(pending_[cut - 1]) >= standAlone)
        --cut;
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
void BodyTextReader::AppendPending(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t k = std::min(bytes.size(), kFlushBytes);
        pending_.append(bytes.substr(0, k));
        bytes.remove_prefix(k);
        FlushSome();
    }
}

// A character beyond the BMP comes as two \u, its high half first: that half
// is written and waits for the low one; when anything else comes instead, it
// becomes U+FFFD.
void BodyTextReader::AppendUnit(char16_t u) {
    if (IsHighSurrogate(u)) {
        EndHighHalf();
        AppendText(std::u16string_view(&u, 1), true);
    } else if (IsLowSurrogate(u) && highHalfAt_ != kNoHighHalf && highHalfAt_ + 1 == sink_.Size() &&
               pendingTabs_ == 0) {
        highHalfAt_ = kNoHighHalf;
        AppendText(std::u16string_view(&u, 1), true);
    } else {
        AppendChar(u);
    }
}

void BodyTextReader::EndHighHalf() {
    const std::size_t at = std::exchange(highHalfAt_, kNoHighHalf);
    if (at < sink_.Size() && IsHighSurrogate(sink_.At(at)))
        sink_.Replace(at, at + 1, u"\uFFFD"); // unit for unit: the runs stay
}

void BodyTextReader::AppendText(std::u16string_view s, bool halfOfPair) {
    if (!halfOfPair)
        EndHighHalf();
    const WrittenCharFormat& c = state_.Top().chr;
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
    // show as boxes; a tab is kept. A lone surrogate (from damaged UTF-16
    // bytes, or a \u's half whose other half never came) shows as U+FFFD.
    const auto isControl = [](char16_t ch) { return ch < 0x20 && ch != u'\t'; };
    if (halfOfPair || std::none_of(s.begin(), s.end(), [&isControl](char16_t ch) {
            return isControl(ch) || IsSurrogate(ch);
        })) {
        sink_.Append(s);
        if (halfOfPair && IsHighSurrogate(s.front()))
            highHalfAt_ = sink_.Size() - 1;
    } else {
        clean_.clear();
        std::copy_if(s.begin(), s.end(), std::back_inserter(clean_),
                     [&isControl](char16_t ch) { return !isControl(ch); });
        ReplaceLoneSurrogates(clean_.data(), clean_.data() + clean_.size());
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

std::uint32_t BodyTextReader::FormatId(const CharFormat& f) {
    if (!runs_.empty() && formats_[runs_.back().format] == f)
        return runs_.back().format;
    // Past the limit a new format is the default one (added once, if need be).
    if (formats_.size() >= state_.limits.maxCharFormats && !formatIds_.contains(f))
        return FormatIdOfNew(CharFormat{});
    return FormatIdOfNew(f);
}

std::uint32_t BodyTextReader::FormatIdOfNew(const CharFormat& f) {
    const auto [it, fresh] = formatIds_.try_emplace(f, static_cast<std::uint32_t>(formats_.size()));
    if (fresh)
        formats_.push_back(f);
    return it->second;
}

void BodyTextReader::CountParagraph() {
    if (++paragraphs_ >= state_.limits.maxParagraphs) {
        state_.stop = true;
        state_.doc.truncated = true;
    }
}

ParagraphFormatTwips BodyTextReader::WithOutline(ParagraphFormatTwips format) const {
    if (format.outlineLevel < 0 && !state_.stack.empty()) {
        if (const auto it = styles_.find(state_.stack.back().style); it != styles_.end())
            format.outlineLevel = it->second.outlineLevel;
    }
    return format;
}

void BodyTextReader::OnStyleBytes(std::string_view bytes) {
    if (styleSheetDepth_ != 0 && state_.stack.size() == styleSheetDepth_ + 1)
        styleName_.append(
            bytes.substr(0, kMaxStyleName - std::min(kMaxStyleName, styleName_.size())));
}

// Word's and LibreOffice's heading styles by name: "heading 1" to "heading 3",
// and "标题 1" to "标题 3" (in UTF-8 from \u, in GBK or Big5 bytes).
std::int8_t BodyTextReader::HeadingStyleLevel(std::string_view name) {
    std::string lower(name);
    for (char& c : lower)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const std::string_view word :
         {std::string_view("heading"), std::string_view("\xE6\xA0\x87\xE9\xA2\x98"),
          std::string_view("\xB1\xEA\xCC\xE2"), std::string_view("\xBC\xD0\xC3\x44")}) {
        const std::size_t at = lower.find(word);
        if (at == std::string::npos)
            continue;
        std::size_t i = at + word.size();
        while (i < lower.size() && lower[i] == ' ')
            ++i;
        if (i < lower.size() && lower[i] >= '1' && lower[i] <= '3' &&
            (i + 1 == lower.size() || lower[i + 1] < '0' || lower[i + 1] > '9'))
            return static_cast<std::int8_t>(lower[i] - '1');
    }
    return -1;
}

void BodyTextReader::EndParagraph() {
    EndHighHalf();
    PlaceListMarker();
    pendingTabs_ = 0;
    const bool many = runs_.size() > 4096;
    sink_.EndParagraph(WithOutline(ParaFormat()), runs_, formats_);
    if (many)
        RunSpans().swap(runs_); // a long paragraph's runs are not kept for the next
    else
        runs_.clear();
    CountParagraph();
}

void BodyTextReader::ParagraphBreak() {
    if (afterPicture_ && sink_.Size() == 0) {
        afterPicture_ = false; // the picture already made its own paragraph
        return;
    }
    EndParagraph();
}

// Lists as word processors show them: the paragraph's \listtext stays when it
// has a marker (less the blanks some writers put before it); a blank or
// missing one gets the marker of the list table.
void BodyTextReader::PlaceListMarker() {
    const bool seen = std::exchange(listTextSeen_, false);
    const bool inCell = std::exchange(paraHasCell_, false);
    if (state_.stack.empty() || inCell)
        return;
    const GroupState& s = state_.stack.back();
    std::u16string marker = s.ls != 0 ? lists_.NextMarker(s.ls, s.ilvl) : std::u16string{};
    ReplaceLoneSurrogates(marker.data(), marker.data() + marker.size());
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
// of the text at `from`. Only the runs that [from, to) touches change: the
// first few, as list text starts its paragraph, so a long paragraph's runs are
// never copied.
void BodyTextReader::ReplaceText(std::size_t from, std::size_t to, std::u16string_view s) {
    // a: the run holding `from`; b: the run holding `to`; each the count when none does.
    std::size_t a = runs_.size(), b = runs_.size(), startA = 0, startB = 0, start = 0;
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        const std::size_t end = start + runs_[i].length;
        if (a == runs_.size() && end > from) {
            a = i;
            startA = start;
        }
        if (end > to) {
            b = i;
            startB = start;
            break;
        }
        start = end;
    }
    std::vector<RunSpan> mid;
    const auto add = [&mid](std::size_t length, std::uint32_t format) {
        if (length == 0)
            return;
        if (!mid.empty() && mid.back().format == format)
            mid.back().length += static_cast<std::uint32_t>(length);
        else
            mid.push_back(RunSpan{static_cast<std::uint32_t>(length), format});
    };
    const bool holdsFrom = a < runs_.size();
    if (holdsFrom)
        add(from - startA, runs_[a].format);
    add(s.size(), holdsFrom ? runs_[a].format : FormatId(Resolve(state_.stack.back().chr)));
    if (b < runs_.size())
        add(startB + runs_[b].length - std::max(startB, to), runs_[b].format);

    const auto at = static_cast<std::ptrdiff_t>(a);
    runs_.erase(runs_.begin() + at,
                runs_.begin() + static_cast<std::ptrdiff_t>(std::min(b + 1, runs_.size())));
    // Joined with the runs around them where the formats are the same.
    if (!mid.empty() && a < runs_.size() && runs_[a].format == mid.back().format) {
        runs_[a].length += mid.back().length;
        mid.pop_back();
    }
    if (!mid.empty() && a > 0 && runs_[a - 1].format == mid.front().format) {
        runs_[a - 1].length += mid.front().length;
        mid.erase(mid.begin());
    }
    if (mid.empty() && a > 0 && a < runs_.size() && runs_[a - 1].format == runs_[a].format) {
        runs_[a - 1].length += runs_[a].length;
        runs_.erase(runs_.begin() + at);
    }
    runs_.insert(runs_.begin() + at, mid.begin(), mid.end());
    sink_.Replace(from, to, s);
}

} // namespace lirabo::rtf
