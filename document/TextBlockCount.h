#pragma once
// Counting a block of valid text without decoding it: the UTF-16 code units
// and the line feeds that UTF-8 or GB18030 bytes decode to, read straight from
// the bytes. Each count is given only for bytes the check finds valid, where
// it is exactly what decoding them gives (TextBlockIndex's DecodeTextBlock);
// for anything else (an invalid byte, a sequence cut off by the end, what the
// check does not vouch for) there is no count, and the caller decodes.
//
// UTF-8: one unit per byte that is not a continuation byte, one more per
// four-byte sequence. GB18030 made of ASCII and the pairs GbkDecoder's table
// maps: one unit per character. On x86-64 with AVX2 both run 32 bytes at a
// time (chosen when the program runs); elsewhere a byte at a time.

#include <QtGlobal>
#include <optional>
#include <vector>

namespace lirabo {

struct UnitCount {
    qint64 units = 0;
    qint64 newlines = 0; // '\n'
    bool operator==(const UnitCount&) const = default;
};

// A line feed in the bytes counted: its byte's offset, and the units of the
// bytes before it. The chapter headings are looked for after each.
struct LineFeed {
    qint64 at = 0;
    qint64 unitsBefore = 0;
    bool operator==(const LineFeed&) const = default;
};
using LineFeeds = std::vector<LineFeed>;

// The counts of `n` bytes of UTF-8 (shortest forms only, no surrogates,
// nothing above U+10FFFF, nothing cut off at the end); nothing when they are
// not all valid. With `feeds`, each line feed is added to it as it is counted
// (what it holds is of no use when there is no count).
std::optional<UnitCount> CountValidUtf8(const unsigned char* p, qint64 n,
                                        LineFeeds* feeds = nullptr);

// The counts of `n` bytes of GB18030 made only of ASCII and mapped pairs;
// nothing for anything else (four-byte sequences included, which the caller
// counts its own way). `feeds` as for UTF-8.
std::optional<UnitCount> CountPairedGb18030(const unsigned char* p, qint64 n,
                                            LineFeeds* feeds = nullptr);

// The same, a byte at a time whatever the machine: what the fast ways are
// tested against.
std::optional<UnitCount> CountValidUtf8Bytewise(const unsigned char* p, qint64 n,
                                                LineFeeds* feeds = nullptr);
std::optional<UnitCount> CountPairedGb18030Bytewise(const unsigned char* p, qint64 n,
                                                    LineFeeds* feeds = nullptr);

} // namespace lirabo
