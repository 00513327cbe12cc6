#pragma once
// The list tables (\listtable, \listoverridetable): each list's levels, how
// their numbers are written and where they start, and the overrides (\ls)
// paragraphs name their list by; and the numbers given so far, from which
// a paragraph's marker is made.

#include "rtf/ReaderState.h"
#include "rtf/RtfKeywords.h"

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lirabo::rtf {

class ListTableReader {
public:
    // Lists and overrides past this many each are not kept: their paragraphs
    // get no marker from the table.
    static constexpr std::size_t kMaxLists = 4096;

    explicit ListTableReader(ReaderState& state) : state_(state) {}

    void OnWord(const KwInfo& info, const Token& t);
    // A level's \leveltext: its bytes, and its words.
    void OnLevelTextBytes(std::string_view bytes);
    void OnLevelTextWord(const KwInfo& info, const Token& t);
    // The group `popped` ended inside `outer`.
    void OnGroupEnd(const GroupState& popped, const GroupState& outer);

    // The marker that a paragraph of list override `ls` at level `ilvl` gets,
    // counting it; empty when the tables do not give one.
    [[nodiscard]] std::u16string NextMarker(std::int32_t ls, std::int32_t ilvl);

private:
    // A level of a list: how its number is written, where it starts, and its
    // text, in which characters 0..8 stand for level numbers.
    struct LevelDef {
        int nfc = 0;
        int startAt = 1;
        std::u16string text;
        bool textGiven = false;
    };

    void FinishGroup(ListGroup g);

    ReaderState& state_;
    // lists by \listid, overrides (\ls) to their \listid, and the numbers
    // given so far in each list's levels (-1: not started)
    std::unordered_map<std::int32_t, std::vector<LevelDef>> lists_;
    std::unordered_map<std::int32_t, std::int32_t> overrides_;
    std::unordered_map<std::int32_t, std::array<int, kListLevels>> counters_;
    std::vector<LevelDef> listLevels_; // the list being read
    std::size_t listLevelCount_ = 0;   // its \listlevel groups
    std::u16string levelText_;         // the \leveltext being read
    std::int32_t listId_ = 0;
    std::int32_t overrideLs_ = 0;
};

} // namespace lirabo::rtf
