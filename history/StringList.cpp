#include "history/StringList.h"

#include "base/Exceptions.h"
#include "history/ListText.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace lirabo {
namespace {

// The entries' ends are 32-bit: a list holds less than 4 GiB of bytes.
void CheckSize(std::size_t size) {
    if (size > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("a string list holds less than 4 GiB");
}

} // namespace

StringList::StringList(const std::vector<std::string>& entries) {
    std::size_t size = 0;
    for (const std::string& e : entries)
        size += e.size();
    CheckSize(size);
    bytes_.reserve(size);
    ends_.reserve(entries.size());
    for (const std::string& e : entries)
        Add(e);
}

void StringList::CheckIndex(long long index) const {
    if (index < 0 || index >= static_cast<long long>(ends_.size()))
        throw EStringListError(index);
}

std::string_view StringList::View(long long index) const {
    CheckIndex(index);
    const auto i = static_cast<std::size_t>(index);
    return std::string_view(bytes_).substr(Start(i), ends_[i] - Start(i));
}

void StringList::Put(long long index, std::string_view value) {
    CheckIndex(index);
    const auto i = static_cast<std::size_t>(index);
    const std::size_t start = Start(i);
    const std::size_t old = ends_[i] - start;
    CheckSize(bytes_.size() - old + value.size());
    bytes_.replace(start, old, value);
    const auto grown = static_cast<std::uint32_t>(value.size() - old); // wraps when shorter
    for (std::size_t j = i; j < ends_.size(); ++j)
        ends_[j] += grown;
}

void StringList::Add(std::string_view value) {
    CheckSize(bytes_.size() + value.size());
    bytes_ += value;
    ends_.push_back(static_cast<std::uint32_t>(bytes_.size()));
}

void StringList::RemoveLast() {
    if (ends_.empty())
        return;
    ends_.pop_back();
    bytes_.resize(ends_.empty() ? 0 : ends_.back());
}

void StringList::Clear() {
    bytes_.clear();
    ends_.clear();
}

void StringList::SetDelimitedText(std::string_view text) {
    // One pass into room reserved for the most the text can hold: no entry is
    // longer than the text, and each ends at a ";", a blank, a quote or the
    // text's end. Room never written is never touched, so it costs no memory
    // (and should the count fall short, the vector still grows).
    CheckSize(text.size());
    const auto breaks =
        static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return (u >= 1 && u <= 32) || u == ';' || u == '"';
        }));
    std::string bytes;
    bytes.reserve(text.size());
    std::vector<std::uint32_t> ends;
    ends.reserve(breaks + 1);
    ForEachListEntry(text, [&](std::string_view e) {
        bytes += e;
        ends.push_back(static_cast<std::uint32_t>(bytes.size()));
    });
    bytes_ = std::move(bytes);
    ends_ = std::move(ends);
}

std::string StringList::DelimitedText() const {
    return WriteListText(ends_.size(), [&](std::size_t i) {
        return std::string_view(bytes_).substr(Start(i), ends_[i] - Start(i));
    });
}

std::vector<std::string> StringList::Entries() const {
    std::vector<std::string> entries;
    entries.reserve(ends_.size());
    for (std::size_t i = 0; i < ends_.size(); ++i)
        entries.emplace_back(View(static_cast<long long>(i)));
    return entries;
}

} // namespace lirabo
