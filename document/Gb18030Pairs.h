#pragma once
// The GB18030 pairs Lirabo decodes without QStringDecoder, found once from
// QStringDecoder itself. The fast decoder (GbkDecoder) and the block index's
// walk (TextBlockIndex) both read this one table, so they always agree on
// which pairs are one character and which are left to the library.

#include <array>

namespace lirabo {

// The character of the pair lead << 8 | trail; 0 where the pair is left to
// QStringDecoder (unmapped, a replacement or a surrogate, or no pair at all),
// so that it is read with no range checks.
using Gb18030PairTable = std::array<char16_t, 0x10000>;

const Gb18030PairTable& Gb18030Pairs();

// The character of the pair at p[0] p[1] (both within the input), or 0.
inline char16_t Gb18030PairAt(const Gb18030PairTable& pairs, const unsigned char* p) {
    return pairs[static_cast<std::size_t>(p[0] << 8 | p[1])];
}

} // namespace lirabo
