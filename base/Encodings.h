#pragma once
// The encodings Lirabo knows the rules of, one row each: the detector, the
// block index of plain text, the RTF reader and the RTF document builder all
// read their rules here, so adding an encoding is adding a row.
//
// An encoding without a row (KOI8-R, ISO-8859-7 …, as uchardet may name them)
// is neither double-byte nor stateful; the block index finds out by itself
// whether it is single-byte.

#include <span>
#include <string_view>

namespace lirabo {

// No byte below 0x30 belongs to a multi-byte sequence of GB18030, GBK, Big5,
// Shift_JIS, Johab or EUC (trail bytes are 0x30–0x39 or from 0x40 up), and
// after one their decoders stand where they started.
inline constexpr int kCjkStandAloneBelow = 0x30;

struct Encoding {
    std::string_view name;   // Lirabo's name for it, matched without regard to case
    std::string_view qtName; // the name Lirabo opens Qt's decoder with
    int windowsCodePage;     // 0: none
    int charset;             // RTF \fcharset (a Windows charset number); -1: none
    bool doubleByte;         // a CJK code page of one- and two-byte characters
    bool stateful;           // escape or shift sequences carry a state from character to character
    bool chinese;            // left to the detector's own scoring of GB18030 against Big5
    // Every byte below this is a whole character after which the decoder stands
    // where it started, so the bytes may be cut after it and decoded apart: 256
    // for a single-byte code page, 0 where no byte is (stateful encodings, UTF-16,
    // UTF-32).
    int standAloneBelow;
    // A needle's encoded bytes occur in the text's bytes only where the needle
    // occurs, so it can be searched for without decoding.
    bool searchableBytes;
    // The most bytes one UTF-16 unit of the decoded text can take, invalid
    // bytes (each a U+FFFD, or one for a whole broken sequence) included: n
    // bytes never decode to fewer than n / this units, so a file that would
    // pass a limit is known at once from its size. 0: no such bound, since
    // escape sequences decode to nothing (ISO-2022, HZ, UTF-7).
    int mostBytesPerUnit;
};

// Every row, in order: where several share a code page or a charset, the
// first is the one it reads as.
std::span<const Encoding> Encodings();

// The row named `name` (without regard to case), or nullptr.
const Encoding* FindEncoding(std::string_view name);

// The first row of the Windows code page `windowsCodePage`, or nullptr.
const Encoding* EncodingOfCodePage(int windowsCodePage);

// The Windows code page of the charset number `charset`, or 0 when no row has it.
int CodePageOfCharsetNumber(int charset);

} // namespace lirabo
