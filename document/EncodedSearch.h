#pragma once
// Finding the candidates of a search in a plain-text document's bytes, without
// decoding them: the needle's forms, each encoded as the file is, are sought
// with memmem in runs of whole blocks on every core, and only a block that
// holds one is decoded, for the text around it; where in the text each
// candidate is comes from counting the block's characters up to it (a block
// whose count does not come to its index's is searched whole instead).
//
// A candidate is a place where one form's bytes start on a character boundary:
// any byte for UTF-8 (a form starts with a lead byte) and the single-byte code
// pages; an even offset in the block for UTF-16; for GB18030, GBK and the
// double-byte code pages whose every byte from 0x81 up leads a character, the
// boundary is walked to from the last byte below 0x30 (which no character
// holds) or the block's start, since a trail byte and the next lead byte can
// look like a character (罢马 is B0 D5 C2 ED and holds 章, D5 C2). Whether a
// candidate is a match is for the caller to tell from the text around it.

#include "document/EncodedText.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <atomic>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace lirabo {

// How a candidate is known to start on a character boundary.
enum class ByteAlignment { Utf8, SingleByte, CodeUnit16, DoubleByte, Gb18030 };

// The rule for `encoding` (a name DetectEncoding gives), or none when its bytes
// cannot be searched this way (UTF-32, stateful encodings, Shift_JIS …).
[[nodiscard]] std::optional<ByteAlignment> EncodedSearchAlignment(const QString& encoding);

// `text` as `encoding` writes it; none when a character has no form there.
[[nodiscard]] std::optional<QByteArray> EncodeForSearch(QStringView text, const QString& encoding);

// What one run of blocks holds, for the caller to confirm.
struct EncodedHits {
    std::size_t order = 0;   // the run's place in the scan's order
    qsizetype unitStart = 0; // the run's text: matches starting in [unitStart, unitEnd) are its own
    qsizetype unitEnd = 0;
    std::vector<qsizetype> candidates; // text offsets of the candidates, ascending
    // Text to be searched whole: a block whose text could not be placed from its
    // bytes (bytes that decode otherwise in pieces), or the whole run when the
    // file no longer gives its bytes (the document's own reads then tell).
    std::vector<std::pair<qsizetype, qsizetype>> wholeRanges;
    // A candidate lies in the bytes just past the run: a match may start at its end.
    bool nearEnd = false;
    // The decoded blocks that hold candidates: their text offset and text.
    std::vector<std::pair<qsizetype, QString>> texts;
};

struct EncodedScan {
    std::vector<QByteArray> patterns; // the needle's forms, encoded; none finds nothing
    qsizetype from = 0;               // the text whose matches are wanted: [from, to)
    qsizetype to = 0;
    bool backward = false; // runs taken from the end first
    qint64 tailBytes = 0;  // how far past a run its matches' candidates may lie
    const std::atomic<bool>* cancel = nullptr;
    std::atomic<qint64>* bytesDone = nullptr; // added to as runs are done
};

// Blocks a worker takes at a time (a megabyte of 64 KB blocks).
inline constexpr std::size_t kSearchJobBlocks = 16;

// Hands every run of blocks holding text of [from, to) to `visit`, on every
// core, in no fixed order; `visit` returns true when it found what it looked
// for, and then the runs that come after it in the scan's order are skipped.
// `visit` runs on several threads at once. False when cancelled.
bool ScanEncodedText(const EncodedText& text, const EncodedScan& scan,
                     const std::function<bool(const EncodedHits&)>& visit);

} // namespace lirabo
