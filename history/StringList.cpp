#include "history/StringList.h"

#include "base/Exceptions.h"
#include "history/LargeBuffers.h"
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

bool IsBlank(unsigned char u) {
    return u >= 1 && u <= 32;
}

} // namespace

StringList::StringList(const std::vector<std::string>& entries) {
    std::size_t size = entries.size();
    for (const std::string& e : entries)
        size += e.size();
    CheckSize(size);
    std::string text;
    text.reserve(size);
    Ends ends;
    ends.reserve(entries.size());
    for (const std::string& e : entries) {
        if (!ends.empty())
            text += ';';
        text += e;
        ends.push_back(static_cast<std::uint32_t>(text.size()));
        plain_ = plain_ && !NeedsQuotes(e);
    }
    text_ = SharedText(std::move(text));
    ends_ = CopyOnWrite(std::move(ends));
}

void StringList::CheckIndex(long long index) const {
    if (index < 0 || index >= static_cast<long long>(Count()))
        throw EStringListError(index);
}

std::string_view StringList::View(long long index) const {
    CheckIndex(index);
    const auto i = static_cast<std::size_t>(index);
    return text_.View().substr(Start(i), (*ends_.Get())[i] - Start(i));
}

void StringList::Put(long long index, std::string_view value) {
    CheckIndex(index);
    const auto i = static_cast<std::size_t>(index);
    const std::size_t start = Start(i);
    const std::size_t old = (*ends_.Get())[i] - start;
    const std::size_t size = text_.size() - old + value.size();
    CheckSize(size);
    text_.Edit([&](std::string& bytes) { bytes.replace(start, old, value); }, size);
    if (value.size() != old) {
        Ends& ends = ends_.Mutable();
        const auto grown = static_cast<std::uint32_t>(value.size() - old); // wraps when shorter
        for (std::size_t j = i; j < ends.size(); ++j)
            ends[j] += grown;
    }
    plain_ = plain_ && !NeedsQuotes(value);
}

void StringList::Add(std::string_view value) {
    // An entry of this very list is copied first: the text may move as it grows.
    std::string own;
    const auto at = reinterpret_cast<std::uintptr_t>(value.data());
    const auto base = reinterpret_cast<std::uintptr_t>(text_.data());
    if (!value.empty() && at >= base && at < base + text_.size()) {
        own.assign(value);
        value = own;
    }
    const bool first = Count() == 0;
    const std::size_t size = text_.size() + (first ? 0 : 1) + value.size();
    CheckSize(size);
    text_.Edit(
        [&](std::string& bytes) {
            if (!first)
                bytes += ';';
            bytes += value;
        },
        size);
    ends_.Mutable().push_back(static_cast<std::uint32_t>(size));
    plain_ = plain_ && !NeedsQuotes(value);
}

void StringList::RemoveLast() {
    if (Count() == 0)
        return;
    Ends& ends = ends_.Mutable();
    ends.pop_back();
    // The byte before the entry removed goes with it.
    text_ = text_.Part(0, ends.empty() ? 0 : ends.back());
}

void StringList::Clear() {
    text_.clear();
    ends_ = {};
    plain_ = true;
}

void StringList::SetDelimitedText(std::string_view text) {
    SetDelimitedText(SharedText(text));
}

void StringList::SetDelimitedText(const SharedText& text) {
    CheckSize(text.size());
    const std::string_view view = text.View();
    // One look at every byte: how many entries, and whether any needs
    // unquoting. Written so that the compiler makes it a vector loop.
    std::size_t delimiters = 0;
    unsigned special = 0;
    for (const char c : view) {
        const auto u = static_cast<unsigned char>(c);
        delimiters += u == ';' ? 1 : 0;
        special |= static_cast<unsigned>(static_cast<unsigned char>(u - 1) < 32) |
                   static_cast<unsigned>(u == '"');
    }
    if (view.empty()) {
        Clear();
        return;
    }
    Ends ends;
    if (special == 0) {
        // The entries are what lies between the ";": the text is the list's own.
        ReserveLarge(ends, delimiters + 1);
        for (std::size_t i = 0; i < view.size(); ++i) {
            if (view[i] == ';')
                ends.push_back(static_cast<std::uint32_t>(i));
        }
        ends.push_back(static_cast<std::uint32_t>(view.size()));
        text_ = text;
        ends_ = CopyOnWrite(std::move(ends));
        plain_ = true;
        return;
    }
    // Quoted entries or blanks: the entries are made anew, in room for the
    // most the text can hold (no more bytes than the text, no more entries
    // than its ";", blanks and quotes, plus one); room never written is never
    // touched, so it costs no memory (and should the count fall short, the
    // vector still grows).
    const auto breaks =
        static_cast<std::size_t>(std::count_if(view.begin(), view.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return IsBlank(u) || u == ';' || u == '"';
        }));
    std::string bytes;
    bytes.reserve(view.size() + 1);
    ends.reserve(breaks + 1);
    bool plain = true;
    ForEachListEntry(view, [&](std::string_view e) {
        if (!ends.empty())
            bytes += ';';
        bytes += e;
        CheckSize(bytes.size());
        ends.push_back(static_cast<std::uint32_t>(bytes.size()));
        plain = plain && !NeedsQuotes(e);
    });
    text_ = SharedText(std::move(bytes));
    ends_ = CopyOnWrite(std::move(ends));
    plain_ = plain;
}

bool StringList::TextIsListText() const {
    return plain_ && !(Count() == 1 && text_.empty());
}

std::string StringList::DelimitedText() const {
    if (TextIsListText())
        return text_.Str();
    return WriteListText(static_cast<std::size_t>(Count()),
                         [&](std::size_t i) { return View(static_cast<long long>(i)); });
}

SharedText StringList::SharedDelimitedText() const {
    return TextIsListText() ? text_ : SharedText(DelimitedText());
}

std::vector<std::string> StringList::Entries() const {
    std::vector<std::string> entries;
    entries.reserve(static_cast<std::size_t>(Count()));
    for (int i = 0; i < Count(); ++i)
        entries.emplace_back(View(i));
    return entries;
}

bool StringList::operator==(const StringList& other) const {
    if (Count() != other.Count())
        return false;
    for (int i = 0; i < Count(); ++i) {
        if (View(i) != other.View(i))
            return false;
    }
    return true;
}

} // namespace lirabo
