#include "history/StringList.h"

#include "base/Exceptions.h"
#include "history/ListText.h"

namespace lirabo {

void StringList::CheckIndex(long long index) const {
    if (index < 0 || index >= static_cast<long long>(entries_.size()))
        throw EStringListError(index);
}

const std::string& StringList::Get(long long index) const {
    CheckIndex(index);
    return entries_[static_cast<std::size_t>(index)];
}

void StringList::Put(long long index, std::string value) {
    CheckIndex(index);
    entries_[static_cast<std::size_t>(index)] = std::move(value);
}

void StringList::SetDelimitedText(std::string_view text) {
    entries_ = ReadListText(text);
}

std::string StringList::DelimitedText() const {
    return WriteListText(entries_);
}

} // namespace lirabo
