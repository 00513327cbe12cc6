#pragma once
// An ordered list of byte strings, duplicates allowed, never sorted, with the
// ";"-separated list text as its text form.
//
// The entries are held in one buffer, each by where it ends, so that a list of
// millions of short entries costs little more than their bytes (a history
// file of the largest size is read into two of them).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lirabo {

class StringList {
public:
    StringList() = default;
    explicit StringList(const std::vector<std::string>& entries);

    [[nodiscard]] int Count() const { return static_cast<int>(ends_.size()); }
    // Throw EStringListError when index is outside 0 … Count() − 1; the list is then unchanged.
    [[nodiscard]] std::string Get(long long index) const { return std::string(View(index)); }
    // The entry without a copy, valid until the list next changes.
    [[nodiscard]] std::string_view View(long long index) const;
    void Put(long long index, std::string_view value);
    void Add(std::string_view value);
    // Removes the last entry; nothing when the list is empty.
    void RemoveLast();
    void Clear();

    // Replaces the entries with those of a list text.
    void SetDelimitedText(std::string_view text);
    [[nodiscard]] std::string DelimitedText() const;

    [[nodiscard]] std::vector<std::string> Entries() const;
    bool operator==(const StringList&) const = default;

private:
    void CheckIndex(long long index) const;
    [[nodiscard]] std::size_t Start(std::size_t i) const { return i == 0 ? 0 : ends_[i - 1]; }

    std::string bytes_;
    std::vector<std::uint32_t> ends_; // where each entry ends in bytes_
};

} // namespace lirabo
