#pragma once
// An ordered list of byte strings, duplicates allowed, never sorted, with the
// ";"-separated list text as its text form.
//
// The entries are held in one text, one byte between each two, each by where
// it ends, so that a list of millions of short entries costs little more than
// their bytes. A list text that needs no unquoting (no blank and no double
// quote: its entries are what lies between its ";") is that text itself: the
// list made from it shares its bytes, and a history file of the largest size
// is read into two lists over the file's own bytes, without a copy. Copies of
// a list share its text and ends (see SharedText); a change copies them first
// when they are shared.

#include "history/CopyOnWrite.h"
#include "history/LargeBuffers.h"
#include "history/SharedText.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lirabo {

class StringList {
public:
    StringList() = default;
    explicit StringList(const std::vector<std::string>& entries);

    [[nodiscard]] int Count() const {
        return ends_.Get() != nullptr ? static_cast<int>(ends_.Get()->size()) : 0;
    }
    // Throw EStringListError when index is outside 0 … Count() − 1; the list is then unchanged.
    [[nodiscard]] std::string Get(long long index) const { return std::string(View(index)); }
    // The entry without a copy, valid until the list next changes.
    [[nodiscard]] std::string_view View(long long index) const;
    void Put(long long index, std::string_view value);
    void Add(std::string_view value);
    // Removes the last entry; nothing when the list is empty.
    void RemoveLast();
    void Clear();

    // Replaces the entries with those of a list text. The text given as a
    // SharedText is shared, not copied, when it needs no unquoting.
    void SetDelimitedText(std::string_view text);
    void SetDelimitedText(const SharedText& text);
    [[nodiscard]] std::string DelimitedText() const;
    // The same text, sharing the list's bytes when they are that text already
    // (every entry written unquoted).
    [[nodiscard]] SharedText SharedDelimitedText() const;

    [[nodiscard]] std::vector<std::string> Entries() const;
    // True when the list holds the bytes of `text` (for the tests of sharing).
    [[nodiscard]] bool SharesBufferWith(const SharedText& text) const {
        return text_.SharesBufferWith(text);
    }
    bool operator==(const StringList& other) const;

private:
    void CheckIndex(long long index) const;
    [[nodiscard]] std::size_t Start(std::size_t i) const {
        return i == 0 ? 0 : (*ends_.Get())[i - 1] + std::size_t{1};
    }
    [[nodiscard]] bool TextIsListText() const;

    SharedText text_; // the entries, one byte between each two
    // Where each entry ends in text_ (millions of them: room of their own).
    using Ends = std::vector<std::uint32_t, LargeAllocator<std::uint32_t>>;
    CopyOnWrite<Ends> ends_;
    // The bytes between entries are ";" and no entry needs quotes: text_ is
    // the list text (but for a lone empty entry, written "").
    bool plain_ = true;
};

} // namespace lirabo
