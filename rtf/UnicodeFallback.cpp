#include "rtf/UnicodeFallback.h"

#include <algorithm>
#include <cstddef>

namespace lirabo::rtf {

int UnicodeFallback::CountOf(const Token& uc) {
    return uc.hasParam ? std::clamp(uc.param, 0, kMaxCount) : 1;
}

std::optional<char16_t> UnicodeFallback::CharOf(std::int32_t param) {
    const std::int32_t v = param < 0 ? param + 65536 : param;
    if (v < 0 || v > 0xFFFF)
        return std::nullopt;
    return static_cast<char16_t>(v);
}

void UnicodeFallback::SkipBytes(std::string_view& bytes) {
    // With left_ at 2 and bytes "abc", "ab" is dropped and left_ becomes 0.
    const std::size_t k = std::min(static_cast<std::size_t>(left_), bytes.size());
    bytes.remove_prefix(k);
    left_ -= static_cast<int>(k);
}

bool UnicodeFallback::SkipToken() {
    if (left_ == 0)
        return false;
    --left_;
    return true;
}

} // namespace lirabo::rtf
