#pragma once
// An ordered list of byte strings, duplicates allowed, never sorted, with the
// ";"-separated list text as its text form.

#include <string>
#include <string_view>
#include <vector>

namespace lirabo {

class StringList {
public:
    StringList() = default;
    explicit StringList(std::vector<std::string> entries) : entries_(std::move(entries)) {}

    [[nodiscard]] int Count() const { return static_cast<int>(entries_.size()); }
    // Throw EStringListError when index is outside 0 … Count() − 1; the list is then unchanged.
    [[nodiscard]] const std::string& Get(long long index) const;
    void Put(long long index, std::string value);
    void Add(std::string value) { entries_.push_back(std::move(value)); }
    void Clear() { entries_.clear(); }

    // Replaces the entries with those of a list text.
    void SetDelimitedText(std::string_view text);
    [[nodiscard]] std::string DelimitedText() const;

    [[nodiscard]] const std::vector<std::string>& Entries() const { return entries_; }
    bool operator==(const StringList&) const = default;

private:
    void CheckIndex(long long index) const;
    std::vector<std::string> entries_;
};

} // namespace lirabo
