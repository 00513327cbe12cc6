#pragma once
// JSON string literals from bytes: UTF-8 passes through, every byte that is
// not part of valid UTF-8 becomes U+FFFD, control characters are escaped.

#include <string>
#include <string_view>
#include <vector>

namespace lirabo::inspect {

std::string JsonString(std::string_view bytes);
std::string JsonStringArray(const std::vector<std::string>& items);

} // namespace lirabo::inspect
