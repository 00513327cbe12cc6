/*
 * Holds the one constant table of encoding rows that the header's accessors read: Encodings()
 * hands out the whole table, and three linear lookups return the first row matching a name
 * (case-insensitively), a Windows code page, or an RTF charset number. Row order is part of the
 * contract, because every lookup stops at its first match. No lookup allocates or changes state,
 * so any of them can be called at any time.
 */
#include "base/Encodings.h"

#include <algorithm>
#include <array>

namespace lirabo {
namespace {

// Named booleans, so that each positional row reads by meaning. Within a row they fill doubleByte,
// stateful, chinese and searchableBytes, in Encoding's field order; each pair is simply true and
// false.
constexpr bool kDouble = true;
constexpr bool kSingle = false;
constexpr bool kStateful = true;
constexpr bool kStateless = false;
constexpr bool kChinese = true;
constexpr bool kOther = false;
constexpr bool kSearchable = true;
constexpr bool kNotSearchable = false;

// Used as standAloneBelow for the stateless CJK code pages, so that a byte below
// kCjkStandAloneBelow is a safe place to cut their bytes.
constexpr int kCjk = kCjkStandAloneBelow;
constexpr int kAscii = 0x80; // UTF-8: every sequence of more bytes is of bytes from 0x80 up
// Every byte value from 0 to 255 is below 256, so a single-byte code page may be cut after any
// byte.
constexpr int kEveryByte = 256;
// No byte is below 0, so encodings with this value are never cut and decoded in pieces.
constexpr int kNoByte = 0;
// Also 0, but it fills mostBytesPerUnit, where 0 means there is no size bound; it is named apart
// from kNoByte because it fills a different field.
constexpr int kNoBound = 0;

// GBK and its Windows code page are read as their superset GB18030.
constexpr std::array kEncodings = {
    // name, Qt's name, code page, charset, double-byte, stateful, Chinese, stand alone, searchable,
    // bytes per unit at most
    Encoding{"UTF-8", "UTF-8", 65001, -1, kSingle, kStateless, kOther, kAscii, kSearchable, 3},
    Encoding{"UTF-16LE", "UTF-16LE", 1200, -1, kSingle, kStateless, kOther, kNoByte, kNotSearchable,
             2},
    Encoding{"UTF-16BE", "UTF-16BE", 1201, -1, kSingle, kStateless, kOther, kNoByte, kNotSearchable,
             2},
    Encoding{"UTF-32LE", "UTF-32LE", 12000, -1, kSingle, kStateless, kOther, kNoByte,
             kNotSearchable, 4},
    Encoding{"UTF-32BE", "UTF-32BE", 12001, -1, kSingle, kStateless, kOther, kNoByte,
             kNotSearchable, 4},
    Encoding{"UTF-7", "UTF-7", 65000, -1, kSingle, kStateful, kOther, kNoByte, kNotSearchable,
             kNoBound},

    Encoding{"GB18030", "GB18030", 54936, -1, kDouble, kStateless, kChinese, kCjk, kNotSearchable,
             4},
    Encoding{"GBK", "GB18030", 936, 134, kDouble, kStateless, kChinese, kCjk, kNotSearchable, 4},
    Encoding{"CP936", "GB18030", 936, -1, kDouble, kStateless, kChinese, kCjk, kNotSearchable, 4},
    Encoding{"GB2312", "GB2312", 20936, -1, kDouble, kStateless, kChinese, kCjk, kNotSearchable, 2},
    Encoding{"EUC-CN", "EUC-CN", 0, -1, kDouble, kStateless, kChinese, kCjk, kNotSearchable, 2},
    Encoding{"Big5", "Big5", 950, 136, kDouble, kStateless, kChinese, kCjk, kNotSearchable, 2},
    Encoding{"CP950", "CP950", 950, -1, kDouble, kStateless, kChinese, kCjk, kNotSearchable, 2},
    Encoding{"Big5-HKSCS", "Big5-HKSCS", 0, -1, kDouble, kStateless, kChinese, kCjk, kNotSearchable,
             2},
    Encoding{"EUC-TW", "EUC-TW", 51950, -1, kDouble, kStateless, kChinese, kCjk, kNotSearchable, 4},
    Encoding{"HZ-GB-2312", "HZ-GB-2312", 52936, -1, kDouble, kStateful, kChinese, kNoByte,
             kNotSearchable, kNoBound},
    Encoding{"ISO-2022-CN", "ISO-2022-CN", 50227, -1, kDouble, kStateful, kChinese, kNoByte,
             kNotSearchable, kNoBound},
    Encoding{"x-cp50229", "ISO-2022-CN", 50229, -1, kDouble, kStateful, kChinese, kNoByte,
             kNotSearchable, kNoBound},

    Encoding{"Shift_JIS", "Shift_JIS", 932, 128, kDouble, kStateless, kOther, kCjk, kNotSearchable,
             2},
    Encoding{"SJIS", "SJIS", 932, -1, kDouble, kStateless, kOther, kCjk, kNotSearchable, 2},
    Encoding{"CP932", "CP932", 932, -1, kDouble, kStateless, kOther, kCjk, kNotSearchable, 2},
    Encoding{"Windows-31J", "Windows-31J", 932, -1, kDouble, kStateless, kOther, kCjk,
             kNotSearchable, 2},
    Encoding{"EUC-JP", "EUC-JP", 20932, -1, kDouble, kStateless, kOther, kCjk, kNotSearchable, 3},
    Encoding{"ISO-2022-JP", "ISO-2022-JP", 50220, -1, kDouble, kStateful, kOther, kNoByte,
             kNotSearchable, kNoBound},
    Encoding{"csISO2022JP", "ISO-2022-JP", 50221, -1, kDouble, kStateful, kOther, kNoByte,
             kNotSearchable, kNoBound},
    Encoding{"x-cp50222", "ISO-2022-JP", 50222, -1, kDouble, kStateful, kOther, kNoByte,
             kNotSearchable, kNoBound},

    Encoding{"windows-949", "windows-949", 949, 129, kDouble, kStateless, kOther, kCjk,
             kNotSearchable, 2},
    Encoding{"CP949", "CP949", 949, -1, kDouble, kStateless, kOther, kCjk, kNotSearchable, 2},
    Encoding{"UHC", "CP949", 949, -1, kDouble, kStateless, kOther, kCjk, kNotSearchable, 2},
    Encoding{"EUC-KR", "EUC-KR", 51949, -1, kDouble, kStateless, kOther, kCjk, kNotSearchable, 2},
    Encoding{"Johab", "Johab", 1361, 130, kDouble, kStateless, kOther, kCjk, kNotSearchable, 2},
    Encoding{"ISO-2022-KR", "ISO-2022-KR", 50225, -1, kDouble, kStateful, kOther, kNoByte,
             kNotSearchable, kNoBound},

    Encoding{"windows-1252", "windows-1252", 1252, 0, kSingle, kStateless, kOther, kEveryByte,
             kSearchable, 1},
    Encoding{"windows-1250", "windows-1250", 1250, 238, kSingle, kStateless, kOther, kEveryByte,
             kSearchable, 1},
    Encoding{"windows-1251", "windows-1251", 1251, 204, kSingle, kStateless, kOther, kEveryByte,
             kSearchable, 1},
    Encoding{"windows-1253", "windows-1253", 1253, 161, kSingle, kStateless, kOther, kEveryByte,
             kSearchable, 1},
    Encoding{"windows-1254", "windows-1254", 1254, 162, kSingle, kStateless, kOther, kEveryByte,
             kSearchable, 1},
    Encoding{"windows-1255", "windows-1255", 1255, 177, kSingle, kStateless, kOther, kEveryByte,
             kSearchable, 1},
    Encoding{"windows-1256", "windows-1256", 1256, 178, kSingle, kStateless, kOther, kEveryByte,
             kSearchable, 1},
    Encoding{"windows-1257", "windows-1257", 1257, 186, kSingle, kStateless, kOther, kEveryByte,
             kSearchable, 1},
    Encoding{"windows-1258", "windows-1258", 1258, 163, kSingle, kStateless, kOther, kEveryByte,
             kSearchable, 1},
    Encoding{"windows-874", "windows-874", 874, 222, kSingle, kStateless, kOther, kEveryByte,
             kSearchable, 1},
    Encoding{"IBM437", "IBM437", 437, 255, kSingle, kStateless, kOther, kEveryByte, kSearchable, 1},
    Encoding{"IBM850", "IBM850", 850, -1, kSingle, kStateless, kOther, kEveryByte, kSearchable, 1},
    Encoding{"macintosh", "macintosh", 10000, 77, kSingle, kStateless, kOther, kEveryByte,
             kSearchable, 1},
    Encoding{"US-ASCII", "US-ASCII", 20127, -1, kSingle, kStateless, kOther, kEveryByte,
             kSearchable, 1},
    Encoding{"ISO-8859-1", "ISO-8859-1", 28591, -1, kSingle, kStateless, kOther, kEveryByte,
             kSearchable, 1},
    Encoding{"ISO-8859-2", "ISO-8859-2", 28592, -1, kSingle, kStateless, kOther, kEveryByte,
             kSearchable, 1},
    Encoding{"ISO-8859-5", "ISO-8859-5", 28595, -1, kSingle, kStateless, kOther, kEveryByte,
             kSearchable, 1},
};

// Folds only ASCII A–Z, so matching does not depend on the locale, and any byte outside A–Z is
// compared unchanged.
constexpr char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The size check comes first because std::equal with three iterators would otherwise read past the
// end of a shorter b. For example, "big5-hkscs" matches "Big5-HKSCS", but "Big5" does not match
// "Big5-HKSCS".
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

} // namespace

// A span over the static constexpr table: it stays valid for the whole program, and its order is
// the row order the lookups rely on.
std::span<const Encoding> Encodings() {
    return kEncodings;
}

// Linear search that returns the first row whose name matches. For example, "gbk" finds the GBK
// row, whose qtName is GB18030.
const Encoding* FindEncoding(std::string_view name) {
    const auto* it = std::find_if(kEncodings.begin(), kEncodings.end(),
                                  [&](const Encoding& e) { return SameName(e.name, name); });
    return it == kEncodings.end() ? nullptr : it;
}

// The first row with this code page wins. So 936 gives GBK rather than CP936, 932 gives Shift_JIS
// rather than SJIS, and 950 gives Big5 rather than CP950.
const Encoding* EncodingOfCodePage(int windowsCodePage) {
    // Rows with code page 0 (EUC-CN, Big5-HKSCS) mean "none", so they must never be returned for
    // 0; this guard also turns away negative input.
    if (windowsCodePage <= 0)
        return nullptr;
    const auto* it = std::find_if(kEncodings.begin(), kEncodings.end(), [&](const Encoding& e) {
        return e.windowsCodePage == windowsCodePage;
    });
    return it == kEncodings.end() ? nullptr : it;
}

// The first row with this charset is the one used. For example, 134 gives the GBK row, so the
// result is 936, and 0 gives windows-1252, so the result is 1252.
int CodePageOfCharsetNumber(int charset) {
    // Without this guard, -1 would match the many rows that use -1 to mean "no charset".
    if (charset < 0)
        return 0;
    const auto* it = std::find_if(kEncodings.begin(), kEncodings.end(),
                                  [&](const Encoding& e) { return e.charset == charset; });
    // Returns 0, the header's value for "no code page", when no row carries the charset.
    return it == kEncodings.end() ? 0 : it->windowsCodePage;
}

} // namespace lirabo
