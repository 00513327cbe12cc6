#include "document/TextBlockCount.h"

#include "base/Utf8.h"
#include "document/Gb18030Pairs.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define LIRABO_COUNT_AVX2 1
#endif

namespace lirabo {
namespace {

using Byte = unsigned char;

#ifdef LIRABO_COUNT_AVX2

#define LIRABO_AVX2 __attribute__((target("avx2,popcnt")))

bool HaveAvx2() {
    static const bool have = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    return have;
}

// ---- UTF-8, 32 bytes at a time ----------------------------------------------
//
// Each byte is judged with the one before it by three tables of flags, looked
// up by the high and the low half of the byte before and the high half of the
// byte itself; a flag left in all three is an error. Each flag is one way two
// neighbours can be wrong:
constexpr Byte kTooShort = 1 << 0;     // a lead, then no continuation byte
constexpr Byte kTooLong = 1 << 1;      // ASCII, then a continuation byte
constexpr Byte kOverlong3 = 1 << 2;    // E0, then 80–9F
constexpr Byte kTooLarge = 1 << 3;     // F4, then 90–BF; F5–FF, then 90–BF
constexpr Byte kSurrogate = 1 << 4;    // ED, then A0–BF
constexpr Byte kOverlong2 = 1 << 5;    // C0 or C1, then a continuation byte
constexpr Byte kTooLarge1000 = 1 << 6; // F5–FF, then 80–8F
constexpr Byte kOverlong4 = 1 << 6;    // F0, then 80–8F
constexpr Byte kTwoConts = 1 << 7;     // a continuation byte, then another
// Two continuation bytes in a row are right only as the third or fourth byte
// of a sequence: that flag is set exactly where a three- or four-byte lead
// stands two or three bytes back.
constexpr Byte kCarry = kTooShort | kTooLong | kTwoConts;

LIRABO_AVX2 __m256i Lanes(const Byte (&t)[16]) {
    const __m128i half = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
    return _mm256_broadcastsi128_si256(half);
}

struct Utf8Tables {
    __m256i firstHigh, firstLow, secondHigh;
};

LIRABO_AVX2 Utf8Tables MakeUtf8Tables() {
    static constexpr Byte firstHigh[16] = {
        // 0_______: ASCII
        kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
        // 10______: continuation
        kTwoConts, kTwoConts, kTwoConts, kTwoConts,
        // 1100____, 1101____, 1110____, 1111____
        kTooShort | kOverlong2, kTooShort, kTooShort | kOverlong3 | kSurrogate,
        kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};
    static constexpr Byte firstLow[16] = {kCarry | kOverlong3 | kOverlong2 | kOverlong4, // ____0000
                                          kCarry | kOverlong2,                           // ____0001
                                          kCarry,
                                          kCarry,
                                          kCarry | kTooLarge, // ____0100
                                          kCarry | kTooLarge | kTooLarge1000,
                                          kCarry | kTooLarge | kTooLarge1000,
                                          kCarry | kTooLarge | kTooLarge1000,
                                          kCarry | kTooLarge | kTooLarge1000,
                                          kCarry | kTooLarge | kTooLarge1000,
                                          kCarry | kTooLarge | kTooLarge1000,
                                          kCarry | kTooLarge | kTooLarge1000,
                                          kCarry | kTooLarge | kTooLarge1000,
                                          kCarry | kTooLarge | kTooLarge1000 |
                                              kSurrogate, // ____1101
                                          kCarry | kTooLarge | kTooLarge1000,
                                          kCarry | kTooLarge | kTooLarge1000};
    static constexpr Byte secondHigh[16] = {
        kTooShort,
        kTooShort,
        kTooShort,
        kTooShort,
        kTooShort,
        kTooShort,
        kTooShort,
        kTooShort,
        kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4, // 1000____
        kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,                  // 1001____
        kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,                  // 1010____
        kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,                  // 1011____
        kTooShort,
        kTooShort,
        kTooShort,
        kTooShort};
    return {Lanes(firstHigh), Lanes(firstLow), Lanes(secondHigh)};
}

// The bytes of `in` shifted on by `k` (1–3), the last of `prev` coming in first.
template <int K> LIRABO_AVX2 __m256i Before(__m256i in, __m256i prev) {
    return _mm256_alignr_epi8(in, _mm256_permute2x128_si256(prev, in, 0x21), 16 - K);
}

LIRABO_AVX2 __m256i Utf8Errors(const Utf8Tables& t, __m256i in, __m256i prev) {
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i prev1 = Before<1>(in, prev);
    const __m256i flags = _mm256_and_si256(
        _mm256_and_si256(
            _mm256_shuffle_epi8(t.firstHigh, _mm256_and_si256(_mm256_srli_epi16(prev1, 4), nibble)),
            _mm256_shuffle_epi8(t.firstLow, _mm256_and_si256(prev1, nibble))),
        _mm256_shuffle_epi8(t.secondHigh, _mm256_and_si256(_mm256_srli_epi16(in, 4), nibble)));
    // 0x80 where a three-byte lead is two back or a four-byte lead three back.
    const __m256i third = _mm256_subs_epu8(Before<2>(in, prev), _mm256_set1_epi8(0x60));
    const __m256i fourth = _mm256_subs_epu8(Before<3>(in, prev), _mm256_set1_epi8(0x70));
    const __m256i must =
        _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
    return _mm256_xor_si256(must, flags);
}

LIRABO_AVX2 unsigned Mask(__m256i bytes) {
    return static_cast<unsigned>(_mm256_movemask_epi8(bytes));
}

// What the UTF-8 count has seen so far.
struct Utf8State {
    __m256i errors, prev, unfinished;
    qint64 units = 0;
    qint64 newlines = 0;
};

// Adds the line feeds of `lines` (a bit for each of the 32 or 64 bytes from
// `at`), each with the units before it: `unitsBefore` less the bits of
// `notUnits` (bytes that give no unit of their own) below its own.
inline void AddFeeds(LineFeeds& feeds, std::uint64_t lines, qint64 at, qint64 unitsBefore,
                     std::uint64_t notUnits, std::uint64_t extraUnits) {
    for (; lines != 0; lines &= lines - 1) {
        const int b = __builtin_ctzll(lines);
        const std::uint64_t below = (std::uint64_t{1} << b) - 1;
        feeds.push_back({at + b, unitsBefore + b - __builtin_popcountll(notUnits & below) +
                                     __builtin_popcountll(extraUnits & below)});
    }
}

LIRABO_AVX2 void Utf8Step(const Utf8Tables& tables, __m256i in, Utf8State& s, LineFeeds* feeds,
                          qint64 at) {
    // Nonzero where the last bytes begin a sequence that does not end in them.
    const __m256i lastLeads =
        _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                         -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xF0 - 1),
                         static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1));
    const unsigned lines = Mask(_mm256_cmpeq_epi8(in, _mm256_set1_epi8('\n')));
    s.newlines += __builtin_popcount(lines);
    if (Mask(in) == 0) { // ASCII: right unless a sequence before it is unfinished
        s.errors = _mm256_or_si256(s.errors, s.unfinished);
        s.unfinished = _mm256_setzero_si256();
        if (feeds != nullptr && lines != 0)
            AddFeeds(*feeds, lines, at, s.units, 0, 0);
        s.units += 32;
    } else {
        s.errors = _mm256_or_si256(s.errors, Utf8Errors(tables, in, s.prev));
        s.unfinished = _mm256_subs_epu8(in, lastLeads);
        // Bytes that start a character (above BF as signed bytes, ASCII
        // included), and four-byte leads, which give two units.
        const __m256i fourLead = _mm256_set1_epi8(static_cast<char>(0xF0));
        const unsigned starts =
            Mask(_mm256_cmpgt_epi8(in, _mm256_set1_epi8(static_cast<char>(0xBF))));
        const unsigned fours = Mask(_mm256_cmpeq_epi8(_mm256_max_epu8(in, fourLead), in));
        if (feeds != nullptr && lines != 0)
            AddFeeds(*feeds, lines, at, s.units, ~starts & 0xFFFFFFFFU, fours);
        s.units += __builtin_popcount(starts) + __builtin_popcount(fours);
    }
    s.prev = in;
}

LIRABO_AVX2 std::optional<UnitCount> CountValidUtf8Avx2(const Byte* p, qint64 n, LineFeeds* feeds) {
    const Utf8Tables tables = MakeUtf8Tables();
    Utf8State s{_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
    qint64 i = 0;
    for (; i + 32 <= n; i += 32)
        Utf8Step(tables, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)), s, feeds, i);
    if (i < n) {
        // The rest, followed by NULs: ASCII, which a sequence cut off there fails on.
        alignas(32) Byte rest[32] = {};
        std::memcpy(rest, p + i, static_cast<std::size_t>(n - i));
        Utf8Step(tables, _mm256_load_si256(reinterpret_cast<const __m256i*>(rest)), s, feeds, i);
        s.units -= 32 - (n - i);
    }
    const __m256i errors = _mm256_or_si256(s.errors, s.unfinished);
    if (_mm256_testz_si256(errors, errors) == 0)
        return std::nullopt;
    return UnitCount{s.units, s.newlines};
}

// ---- GB18030, 64 bytes at a time ---------------------------------------------
//
// In text of ASCII and pairs every byte from 0x80 up is a lead or the trail
// after one, and a run of them that starts a character pairs up from its
// start: its bytes at even distances from the start are leads. A run starts
// a character (what comes before it is ASCII, or the trail of a pair), so the
// leads follow from the runs alone; a run of odd length takes the byte after
// it as its last trail, which must then be 0x40–0x7E. Every character has one
// byte that is not a trail: the units are the bytes less the trails.

constexpr std::uint64_t kEvenBits = 0x5555555555555555ULL;

// Whether every pair the ranges allow (a lead 81–FE, a trail 40–7E or 80–FE)
// is one GbkDecoder's table maps: then the ranges alone tell a mapped pair.
bool RangesTellPairs() {
    static const bool all = [] {
        const Gb18030PairTable& pairs = Gb18030Pairs();
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                if (trail != 0x7F && pairs[static_cast<std::size_t>(lead << 8 | trail)] == 0)
                    return false;
            }
        }
        return true;
    }();
    return all;
}

struct Gb64 {
    std::uint64_t high = 0, ff = 0, x80 = 0, lowTrailOk = 0, newlines = 0;
};

LIRABO_AVX2 void ClassifyHalf(__m256i in, int shift, Gb64& m) {
    const auto put = [shift](std::uint64_t& to, unsigned mask) {
        to |= static_cast<std::uint64_t>(mask) << shift;
    };
    put(m.high, Mask(in));
    put(m.ff, Mask(_mm256_cmpeq_epi8(in, _mm256_set1_epi8(static_cast<char>(0xFF)))));
    put(m.x80, Mask(_mm256_cmpeq_epi8(in, _mm256_set1_epi8(static_cast<char>(0x80)))));
    // 0x40–0x7E as signed bytes: every byte from 0x80 up is below both.
    put(m.lowTrailOk, Mask(_mm256_and_si256(_mm256_cmpgt_epi8(in, _mm256_set1_epi8(0x3F)),
                                            _mm256_cmpgt_epi8(_mm256_set1_epi8(0x7F), in))));
    put(m.newlines, Mask(_mm256_cmpeq_epi8(in, _mm256_set1_epi8('\n'))));
}

LIRABO_AVX2 Gb64 Classify(const Byte* p) {
    Gb64 m;
    ClassifyHalf(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), 0, m);
    ClassifyHalf(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)), 32, m);
    return m;
}

// What the GB18030 count has seen so far.
struct GbState {
    qint64 units = 0;
    qint64 newlines = 0;
    std::uint64_t bad = 0;
    std::uint64_t leadBefore = 0; // 1 when the byte before these 64 is a lead
};

LIRABO_AVX2 void GbStep(const Gb64& m, GbState& s, LineFeeds* feeds, qint64 at) {
    s.newlines += __builtin_popcountll(m.newlines);
    if (m.high == 0 && s.leadBefore == 0) {
        if (feeds != nullptr && m.newlines != 0)
            AddFeeds(*feeds, m.newlines, at, s.units, 0, 0);
        s.units += 64;
        return;
    }
    const std::uint64_t starts = m.high & ~(m.high << 1);
    // A run at the first byte whose byte before is a lead starts with a trail.
    const std::uint64_t evenStarts = starts & kEvenBits & ~s.leadBefore;
    // Adding a run's start bit carries through the run: the bits it flips are the run's.
    const std::uint64_t evenRuns = ((m.high + evenStarts) ^ m.high) & m.high;
    const std::uint64_t leads = (evenRuns & kEvenBits) | (m.high & ~evenRuns & ~kEvenBits);
    const std::uint64_t lowTrails = ((leads << 1) | s.leadBefore) & ~m.high;
    s.bad |= (leads & m.x80) | m.ff | (lowTrails & ~m.lowTrailOk);
    s.leadBefore = leads >> 63;
    const std::uint64_t trails = (m.high & ~leads) | lowTrails;
    if (feeds != nullptr && m.newlines != 0)
        AddFeeds(*feeds, m.newlines, at, s.units, trails, 0);
    s.units += 64 - __builtin_popcountll(trails);
}

LIRABO_AVX2 std::optional<UnitCount> CountPairedGb18030Avx2(const Byte* p, qint64 n,
                                                            LineFeeds* feeds) {
    GbState s;
    qint64 i = 0;
    for (; i + 64 <= n; i += 64)
        GbStep(Classify(p + i), s, feeds, i);
    if (i < n) {
        // The rest, followed by NULs: a lead cut off there takes a NUL, no trail.
        alignas(32) Byte rest[64] = {};
        std::memcpy(rest, p + i, static_cast<std::size_t>(n - i));
        GbStep(Classify(rest), s, feeds, i);
        s.units -= 64 - (n - i);
    }
    if (s.bad != 0 || s.leadBefore != 0)
        return std::nullopt;
    return UnitCount{s.units, s.newlines};
}

#endif // LIRABO_COUNT_AVX2

} // namespace

std::optional<UnitCount> CountValidUtf8Bytewise(const Byte* p, qint64 n, LineFeeds* feeds) {
    const std::string_view text(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    UnitCount count;
    std::size_t i = 0;
    while (i < text.size()) {
        if (i + 16 <= text.size()) { // ASCII sixteen at a time
            std::uint64_t a = 0;
            std::uint64_t b = 0;
            std::memcpy(&a, p + i, 8);
            std::memcpy(&b, p + i + 8, 8);
            if (((a | b) & kHighBits) == 0) {
                for (std::size_t k = 0; k < 16; ++k) {
                    if (p[i + k] != '\n')
                        continue;
                    ++count.newlines;
                    if (feeds != nullptr)
                        feeds->push_back(
                            {static_cast<qint64>(i + k), count.units + static_cast<qint64>(k)});
                }
                count.units += 16;
                i += 16;
                continue;
            }
        }
        const Byte c = p[i];
        if (c < 0x80) {
            if (c == '\n') {
                ++count.newlines;
                if (feeds != nullptr)
                    feeds->push_back({static_cast<qint64>(i), count.units});
            }
            ++count.units;
            ++i;
            continue;
        }
        // Inline the common cases: two bytes, and three (all of CJK) away from the
        // overlong, surrogate and cut-off forms, which Utf8SequenceAt sorts out.
        if (c >= 0xC2 && c <= 0xDF && i + 1 < text.size()) {
            if ((p[i + 1] ^ 0x80) >= 0x40)
                return std::nullopt;
            ++count.units;
            i += 2;
            continue;
        }
        if (c >= 0xE1 && c <= 0xEF && c != 0xED && i + 2 < text.size()) {
            if (((p[i + 1] ^ 0x80) | (p[i + 2] ^ 0x80)) >= 0x40)
                return std::nullopt;
            ++count.units;
            i += 3;
            continue;
        }
        const Utf8Sequence s = Utf8SequenceAt(text, i);
        if (s.length == 0)
            return std::nullopt;
        count.units += s.length == 4 ? 2 : 1;
        i += s.length;
    }
    return count;
}

std::optional<UnitCount> CountPairedGb18030Bytewise(const Byte* p, qint64 n, LineFeeds* feeds) {
    const Gb18030PairTable& pairs = Gb18030Pairs();
    UnitCount count;
    for (qint64 i = 0; i < n;) {
        if (p[i] < 0x80) {
            if (p[i] == '\n') {
                ++count.newlines;
                if (feeds != nullptr)
                    feeds->push_back({i, count.units});
            }
            ++count.units;
            ++i;
        } else if (i + 1 < n && Gb18030PairAt(pairs, p + i) != 0) {
            ++count.units;
            i += 2;
        } else {
            return std::nullopt;
        }
    }
    return count;
}

std::optional<UnitCount> CountValidUtf8(const Byte* p, qint64 n, LineFeeds* feeds) {
#ifdef LIRABO_COUNT_AVX2
    if (HaveAvx2())
        return CountValidUtf8Avx2(p, n, feeds);
#endif
    return CountValidUtf8Bytewise(p, n, feeds);
}

std::optional<UnitCount> CountPairedGb18030(const Byte* p, qint64 n, LineFeeds* feeds) {
#ifdef LIRABO_COUNT_AVX2
    if (HaveAvx2() && RangesTellPairs())
        return CountPairedGb18030Avx2(p, n, feeds);
#endif
    return CountPairedGb18030Bytewise(p, n, feeds);
}

} // namespace lirabo
