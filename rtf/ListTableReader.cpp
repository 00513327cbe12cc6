/*
 * Reads the list table and the list override table, and numbers list paragraphs. OnWord marks
 * which list group is open in the stack's top state and collects each \list's levels: format,
 * start and level text. OnGroupEnd stores a level's text when its group closes and, when a list or
 * override group ends, FinishGroup files the levels under their \listid or maps the override's \ls
 * to that id. NextMarker then takes a paragraph's \ls and \ilvl, advances that list's counters and
 * expands the level text into the marker.
 */
#include "rtf/ListTableReader.h"

#include "rtf/SymbolFonts.h"

#include <algorithm>

namespace lirabo::rtf {

namespace {

constexpr std::size_t kMaxLevelText = 64;

// The number `value` written as a list level's \levelnfc asks.
std::u16string ListNumber(int value, int nfc) {
    // Widens byte by byte; used only on ASCII text.
    const auto ascii = [](const std::string& a) { return std::u16string(a.begin(), a.end()); };
    switch (nfc) {
    // 1 gives upper-case, 2 lower-case Roman numerals for 1..3999, e.g. 1994 gives "MCMXCIV" or
    // "mcmxciv"; other values fall through to decimal.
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
            // For example 1 gives "A", 26 "Z", 27 "AA" and 53 "AAA"; the letter repeats at most 8
            // times.
            const char letter = static_cast<char>((nfc == 3 ? 'A' : 'a') + (value - 1) % 26);
            return ascii(
                std::string(static_cast<std::size_t>(std::min((value - 1) / 26 + 1, 8)), letter));
        }
        break;
    // Pads single digits with a zero: 7 gives "07", 12 gives "12".
    case 22:
        // Appended rather than "0" + ...: GCC 12 at -O3 warns falsely (-Wrestrict) on that.
        return ascii(
            std::string(value >= 0 && value < 10 ? "0" : "").append(std::to_string(value)));
    // These formats show no number.
    case 23:
    case 255:
        return {};
    default:
        break;
    }
    // Any other format, and values the cases above reject, are written in decimal.
    return ascii(std::to_string(value));
}

} // namespace

void ListTableReader::OnWord(const KwInfo& info, const Token& t) {
    GroupState& s = state_.Top();
    const std::int32_t p = t.param;
    const bool inList = s.listGroup == ListGroup::List;
    // Only the latest level of a \list group takes level words, and only while no more than
    // kListLevels levels were met; words of later levels are ignored.
    LevelDef* level = inList && !listLevels_.empty() && listLevelCount_ <= kListLevels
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
        // The count keeps rising past kListLevels so that extra levels leave `level` null instead
        // of editing the last level kept.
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
        // The level text is read in its own destination, through OnLevelTextBytes and
        // OnLevelTextWord.
        s.dest = Dest::LevelText;
        levelText_.clear();
        break;
    case Kw::Uc:
        s.uc = UnicodeFallback::CountOf(t);
        break;
    case Kw::U:
        state_.fallback.Expect(s.uc);
        break;
    default:
        break;
    }
}

void ListTableReader::FinishGroup(ListGroup g) {
    // Past kMaxLists only ids already held are replaced; a repeated id or \ls replaces its earlier
    // entry.
    if (g == ListGroup::List && (lists_.size() < kMaxLists || lists_.contains(listId_)))
        lists_[listId_] = std::move(listLevels_);
    else if (g == ListGroup::Override &&
             (overrides_.size() < kMaxLists || overrides_.contains(overrideLs_)))
        overrides_[overrideLs_] = listId_;
    // Cleared in every case so that the next group starts empty.
    listLevels_.clear();
}

void ListTableReader::OnLevelTextBytes(std::string_view bytes) {
    // The cap is checked before decoding, so one call can take the text past kMaxLevelText.
    if (levelText_.size() < kMaxLevelText)
        state_.decoder.Decode(state_.DocumentCodePage(), bytes, levelText_);
}

void ListTableReader::OnLevelTextWord(const KwInfo& info, const Token& t) {
    GroupState& s = state_.Top();
    if (info.kw == Kw::U) {
        const std::optional<char16_t> ch = UnicodeFallback::CharOf(t.param);
        if (ch && levelText_.size() < kMaxLevelText)
            levelText_.push_back(*ch);
        state_.fallback.Expect(s.uc);
    } else if (info.kw == Kw::Uc) {
        s.uc = UnicodeFallback::CountOf(t);
    }
}

void ListTableReader::OnGroupEnd(const GroupState& popped, const GroupState& outer) {
    // Stored only when the level text group itself closes inside a \list group, and only for a
    // level that was kept.
    if (popped.dest == Dest::LevelText && outer.dest != Dest::LevelText &&
        outer.listGroup == ListGroup::List && !listLevels_.empty() &&
        listLevelCount_ <= kListLevels) {
        listLevels_.back().text = std::move(levelText_);
        listLevels_.back().textGiven = true;
    }
    // Runs only when the enclosing group's listGroup differs from the popped one's.
    if (popped.listGroup != ListGroup::None && outer.listGroup != popped.listGroup)
        FinishGroup(popped.listGroup);
}

std::u16string ListTableReader::NextMarker(std::int32_t ls, std::int32_t ilvl) {
    const auto o = overrides_.find(ls);
    if (o == overrides_.end())
        return {};
    const auto l = lists_.find(o->second);
    if (l == lists_.end() || ilvl < 0 || static_cast<std::size_t>(ilvl) >= l->second.size())
        return {};
    const std::vector<LevelDef>& levels = l->second;
    const auto lvl = static_cast<std::size_t>(ilvl);
    // Counters are keyed by list id, so overrides of the same list count together; -1 marks a
    // level not used yet.
    auto [it, fresh] = counters_.try_emplace(o->second);
    std::array<int, kListLevels>& counts = it->second;
    if (fresh)
        counts.fill(-1);
    // The first use gives startAt, later uses add 1, and deeper levels reset; with startAt 1
    // everywhere, level 0, 1, 1, 0, 1 gives 1, 1, 2, 2, 1.
    counts[lvl] = counts[lvl] < 0 ? levels[lvl].startAt : counts[lvl] + 1;
    std::fill(counts.begin() + static_cast<std::ptrdiff_t>(lvl) + 1, counts.end(), -1);

    const std::u16string& text = levels[lvl].text;
    if (!levels[lvl].textGiven || text.empty())
        return {};
    // The first unit is the length of the level text, capped at what follows; units below
    // kListLevels stand for the number of that level.
    const std::size_t n = std::min<std::size_t>(text[0], text.size() - 1);
    std::u16string out;
    for (std::size_t i = 1; i <= n; ++i) {
        const char16_t ch = text[i];
        if (ch < kListLevels) {
            const std::size_t k = ch;
            if (k >= levels.size())
                continue;
            // A level not used yet shows its startAt.
            out += ListNumber(counts[k] < 0 ? levels[k].startAt : counts[k], levels[k].nfc);
        } else if (ch >= 0xF000 && ch <= 0xF0FF) {
            // a symbol font's glyph, as Word writes bullets
            out += PrivateUseSymbol(SymbolFont::None, ch);
        } else if (ch >= 0x20) {
            // Other characters from 0x20 on are copied, and control characters are dropped.
            out += ch;
        }
    }
    return out;
}

} // namespace lirabo::rtf
