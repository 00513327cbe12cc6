#include "document/TextBlockIndex.h"

#include "base/Encodings.h"
#include "base/Utf8.h"
#include "document/Gb18030Pairs.h"
#include "document/GbkDecoder.h"
#include "document/ParallelJobs.h"
#include "document/StringDecoding.h"
#include "document/TextBlockCount.h"
#include "document/TextHeadings.h"

#include <QStringDecoder>
#include <QThread>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace lirabo {
namespace {

using Byte = unsigned char;

// How an encoding is cut into blocks and how its blocks are counted.
enum class Scheme {
    Utf8,
    Utf16Le,
    Utf16Be,
    Utf32,
    Gb18030,    // counted by walking the pairs GbkDecoder knows
    DoubleByte, // ASCII-compatible, trail bytes from 0x40 up: cut after a byte below 0x30
    SingleByte, // one character per byte, whatever comes before or after
    Whole,      // state across characters, or nothing known: one block
};

// When no cut point comes this far past a block's target size (nor one block's
// size), GB18030 cuts after a character instead: text with neither line breaks
// nor ASCII.
constexpr qint64 kGbSearchBytes = kCutLooksAhead;

// What the scan reads at a time into its one buffer.
constexpr qint64 kChunkBytes = qint64{4} * 1024 * 1024;

// What is read at a time to look for a second byte-order mark, and how far
// back from its grid point a cut looks.
constexpr qint64 kProbeBytes = qint64{4} * 1024;
// The fewest grid points a job of the parallel pass starts blocks at: each
// job costs a read of its own and its place in the join.
constexpr qint64 kLeastJobBlocks = 16;
// What each job of the parallel pass reads at a time.
constexpr qint64 kJobChunkBytes = qint64{256} * 1024;
constexpr qint64 kCutLooksBack = 4;

// The row of `encoding` in the table of encodings, if it has one.
const Encoding* RowOf(const QString& encoding) {
    return FindEncoding(encoding.toLatin1().toStdString());
}

// The name Qt's decoder is opened with for `encoding`.
QByteArray QtNameOf(const QString& encoding) {
    const Encoding* row = RowOf(encoding);
    return row != nullptr
               ? QByteArray(row->qtName.data(), static_cast<qsizetype>(row->qtName.size()))
               : encoding.toLatin1();
}

// The character each byte stands for when `encoding` is a single-byte encoding
// (every byte one code unit, the same whatever its neighbours: checked over
// every pair of bytes), else nothing.
using ByteTable = std::array<char16_t, 256>;

std::optional<ByteTable> ProbeSingleByte(const QString& encoding) {
    const QByteArray name = QtNameOf(encoding);
    QStringDecoder one(name.constData(), QStringDecoder::Flag::Stateless);
    if (!one.isValid())
        return std::nullopt;
    ByteTable table{};
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        const QString s = one.decode(QByteArrayView(&c, 1));
        if (s.size() != 1)
            return std::nullopt;
        table[static_cast<std::size_t>(b)] = s.front().unicode();
    }
    QByteArray pairs;
    pairs.reserve(2 * 256 * 256);
    QString expected;
    expected.reserve(2 * 256 * 256);
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            pairs.append(static_cast<char>(a)).append(static_cast<char>(b));
            expected.append(QChar(table[static_cast<std::size_t>(a)]))
                .append(QChar(table[static_cast<std::size_t>(b)]));
        }
    }
    QStringDecoder all(name.constData());
    if (all.decode(pairs) != expected || !FinishDecoding(all).isEmpty())
        return std::nullopt;
    return table;
}

// The probe, once per encoding: it decodes 128 KB.
const std::optional<ByteTable>& SingleByteTable(const QString& encoding) {
    static std::mutex mutex;
    static std::map<QString, std::optional<ByteTable>> tables;
    const std::lock_guard lock(mutex);
    auto it = tables.find(encoding);
    if (it == tables.end())
        it = tables.emplace(encoding, ProbeSingleByte(encoding)).first;
    return it->second;
}

Scheme SchemeOf(const QString& encoding) {
    const QByteArray name = QtNameOf(encoding);
    if (name == "GB18030")
        return Scheme::Gb18030; // the name DecodePlainText decodes with GbkDecoder
    if (!QStringDecoder(name.constData()).isValid())
        return Scheme::Utf8; // what DecodePlainText then decodes with
    if (const auto builtIn = QStringConverter::encodingForName(name.constData())) {
        switch (*builtIn) {
        case QStringConverter::Utf8:
            return Scheme::Utf8;
        case QStringConverter::Utf16LE:
            return Scheme::Utf16Le;
        case QStringConverter::Utf16BE:
            return Scheme::Utf16Be;
        case QStringConverter::Utf32LE:
        case QStringConverter::Utf32BE:
            return Scheme::Utf32;
        case QStringConverter::Latin1:
            return Scheme::SingleByte;
        default:
            return Scheme::Whole; // UTF-16 and UTF-32 that read a mark, the locale's
        }
    }
    if (const Encoding* row = RowOf(encoding)) {
        if (row->stateful)
            return Scheme::Whole;
        if (row->doubleByte && row->standAloneBelow >= kCjkStandAloneBelow)
            return Scheme::DoubleByte;
    }
    // Stateful encodings without a row fail the probe too: no byte of theirs
    // decodes alone to one character.
    return SingleByteTable(encoding) ? Scheme::SingleByte : Scheme::Whole;
}

// The bytes of one code unit of Qt's UTF-16 and UTF-32 decoders; 0 for the others.
int CodeUnitBytes(const QString& encoding) {
    switch (QStringConverter::encodingForName(QtNameOf(encoding).constData())
                .value_or(QStringConverter::System)) {
    case QStringConverter::Utf16:
    case QStringConverter::Utf16LE:
    case QStringConverter::Utf16BE:
        return 2;
    case QStringConverter::Utf32:
    case QStringConverter::Utf32LE:
    case QStringConverter::Utf32BE:
        return 4;
    default:
        return 0;
    }
}

// The byte-order mark that the whole document's decoder drops when the body
// starts with one more (Qt's UTF decoders drop a U+FEFF at the start).
QByteArrayView DroppedMark(Scheme scheme, const QString& encoding) {
    switch (scheme) {
    case Scheme::Utf8:
        return {"\xEF\xBB\xBF", 3};
    case Scheme::Utf16Le:
        return {"\xFF\xFE", 2};
    case Scheme::Utf16Be:
        return {"\xFE\xFF", 2};
    case Scheme::Utf32:
        return QStringConverter::encodingForName(QtNameOf(encoding).constData()) ==
                       QStringConverter::Utf32LE
                   ? QByteArrayView("\xFF\xFE\x00\x00", 4)
                   : QByteArrayView("\x00\x00\xFE\xFF", 4);
    default:
        return {};
    }
}

// ---- Counting a block ------------------------------------------------------

qint64 CountByte(const Byte* p, qint64 n, Byte b) {
    return static_cast<qint64>(std::count(p, p + n, b));
}

// GB18030's four-byte sequences: the BMP ones (first byte 0x81–0x84) give one code
// unit, the supplementary ones (0x90–0xE3) two; 0 for anything else.
int Gb4Units(const Byte* q) {
    if (q[1] < 0x30 || q[1] > 0x39 || q[2] < 0x81 || q[2] > 0xFE || q[3] < 0x30 || q[3] > 0x39)
        return 0;
    const int rest = ((q[1] - 0x30) * 126 + (q[2] - 0x81)) * 10 + (q[3] - 0x30);
    if (q[0] >= 0x81 && q[0] <= 0x84)
        return (q[0] - 0x81) * 12600 + rest <= 39419 ? 1 : 0; // up to 84 31 A4 39, U+FFFF
    if (q[0] >= 0x90 && q[0] <= 0xE3)
        return (q[0] - 0x90) * 12600 + rest <= 0xFFFFF ? 2 : 0; // up to E3 32 9A 35, U+10FFFF
    return 0;
}

// The code units of GB18030 made of ASCII, the pairs GbkDecoder's table maps and
// well-formed four-byte sequences; nothing for anything else (left to decoding).
std::optional<qint64> Gb18030Units(const Byte* p, qint64 n) {
    const Gb18030PairTable& pairs = Gb18030Pairs();
    qint64 units = 0;
    for (qint64 i = 0; i < n;) {
        if (p[i] < 0x80) {
            ++units;
            ++i;
            continue;
        }
        if (i + 1 < n && Gb18030PairAt(pairs, p + i) != 0) {
            ++units;
            i += 2;
            continue;
        }
        const int four = i + 3 < n ? Gb4Units(p + i) : 0;
        if (four == 0)
            return std::nullopt;
        units += four;
        i += 4;
    }
    return units;
}

// UTF-32 bytes with every surrogate code point (which UTF-32 never holds) as
// U+FFFD, for Qt's decoder, which gives such code points as they are and so
// makes two of them in a row one character.
QByteArrayView WithoutSurrogateCodePoints(QByteArrayView bytes, bool bigEndian, QByteArray& copy) {
    const auto* p = reinterpret_cast<const Byte*>(bytes.data());
    for (qsizetype i = 0; i + 3 < bytes.size(); i += 4) {
        const Byte* q = p + i;
        const bool surrogate = bigEndian ? q[0] == 0 && q[1] == 0 && (q[2] & 0xF8) == 0xD8
                                         : q[3] == 0 && q[2] == 0 && (q[1] & 0xF8) == 0xD8;
        if (!surrogate)
            continue;
        if (copy.isEmpty())
            copy = bytes.toByteArray();
        static constexpr char kLe[] = {'\xFD', '\xFF', 0, 0};
        static constexpr char kBe[] = {0, 0, '\xFF', '\xFD'};
        std::memcpy(copy.data() + i, bigEndian ? kBe : kLe, 4);
    }
    return copy.isEmpty() ? bytes : QByteArrayView(copy);
}

// As DecodePlainText decodes the whole document, block after block: the one
// block of a Whole encoding exactly as the whole.
QString DecodeBlock(QByteArrayView bytes, const QString& encoding, Scheme scheme, bool isLast) {
    if (scheme == Scheme::Gb18030)
        return DecodeGb18030(bytes); // whatever it held at the end already shows as U+FFFD
    QByteArray copy;
    if (scheme == Scheme::Utf32)
        bytes = WithoutSurrogateCodePoints(
            bytes,
            QStringConverter::encodingForName(QtNameOf(encoding).constData()) ==
                QStringConverter::Utf32BE,
            copy);
    QStringDecoder decoder(QtNameOf(encoding).constData(),
                           scheme == Scheme::Whole ? QStringDecoder::Flag::Default
                                                   : QStringDecoder::Flag::ConvertInitialBom);
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QString text = DecodeLarge(decoder, bytes);
    // A UTF-16 block never ends between the halves of a pair, so what is lone
    // here is lone in the whole document.
    ReplaceLoneSurrogates(text);
    if (!isLast)
        return text;
    // Nothing silently lost at the end: a character cut off there shows as U+FFFD.
    if (const int unit = CodeUnitBytes(encoding); unit != 0) {
        if (bytes.size() % unit != 0)
            text += QChar::ReplacementCharacter;
    } else {
        text += FinishDecoding(decoder);
    }
    return text;
}

void CountByDecoding(const Byte* p, qint64 n, const QString& encoding, Scheme scheme, bool isLast,
                     TextBlock& block) {
    const QString text =
        DecodeBlock(QByteArrayView(reinterpret_cast<const char*>(p), n), encoding, scheme, isLast);
    block.units = text.size();
    block.newlines = text.count(u'\n');
}

qint64 CountUtf16Newlines(const Byte* p, qint64 n, bool bigEndian) {
    qint64 count = 0;
    for (qint64 i = 0; i + 1 < n; i += 2)
        count +=
            (bigEndian ? p[i] == 0 && p[i + 1] == '\n' : p[i] == '\n' && p[i + 1] == 0) ? 1 : 0;
    return count;
}

// The line feeds of text that FastCount counts, where its kernel does not count them.
qint64 FastNewlines(Scheme scheme, const QString& encoding, const Byte* p, qint64 n) {
    switch (scheme) {
    case Scheme::Utf16Le:
    case Scheme::Utf16Be:
        return CountUtf16Newlines(p, n, scheme == Scheme::Utf16Be);
    case Scheme::SingleByte: {
        const ByteTable& table = *SingleByteTable(encoding);
        qint64 newlines = 0;
        for (int b = 0; b < 256; ++b) {
            if (table[static_cast<std::size_t>(b)] == u'\n')
                newlines += CountByte(p, n, static_cast<Byte>(b));
        }
        return newlines;
    }
    default:
        return CountByte(p, n, '\n');
    }
}

// The code units and line feeds of valid text counted without decoding it;
// nothing when it must be decoded. Valid text cut after a line feed counts the
// same in parts.
std::optional<UnitCount> FastCount(Scheme scheme, const QString& encoding, const Byte* p, qint64 n,
                                   bool isLast) {
    switch (scheme) {
    case Scheme::Utf8:
        return CountValidUtf8(p, n);
    case Scheme::Utf16Le:
    case Scheme::Utf16Be:
        if (!isLast) // Qt's UTF-16 decoder gives every code unit as it is
            return UnitCount{n / 2, FastNewlines(scheme, encoding, p, n)};
        return std::nullopt;
    case Scheme::Gb18030:
        if (const auto paired = CountPairedGb18030(p, n))
            return paired;
        if (const auto units = Gb18030Units(p, n)) // four-byte sequences too
            return UnitCount{*units, FastNewlines(scheme, encoding, p, n)};
        return std::nullopt;
    case Scheme::SingleByte:
        return UnitCount{n, FastNewlines(scheme, encoding, p, n)};
    default:
        return std::nullopt;
    }
}

void CountBlock(Scheme scheme, const QString& encoding, const Byte* p, qint64 n, bool isLast,
                TextBlock& block) {
    if (const auto count = FastCount(scheme, encoding, p, n, isLast)) {
        block.units = count->units;
        block.newlines = count->newlines;
        return;
    }
    CountByDecoding(p, n, encoding, scheme, isLast, block);
}

// ---- Headings at line starts -----------------------------------------------

// The bytes past a block that the line of a heading starting in it may take.
constexpr qint64 kHeadingLookAhead = qint64{4} * (kMaxHeadingLineChars + 2);

// What a pass looks for at line starts; null leads when it looks for nothing.
struct HeadingSearch {
    const HeadingLeads* leads = nullptr;
    Headings* found = nullptr;                  // offsets from the start of their block
    std::vector<std::size_t>* blocks = nullptr; // the block of each
};

// A short GB18030 line of ASCII and pairs, through the table alone (opening a
// decoder for each line would cost more than the pass), written to `out` (room
// for `n`): its length; nothing for anything else.
std::optional<qsizetype> Gb18030PairsOnly(const Byte* p, qint64 n, QChar* out) {
    const Gb18030PairTable& pairs = Gb18030Pairs();
    qsizetype o = 0;
    for (qint64 i = 0; i < n;) {
        if (p[i] < 0x80) {
            out[o++] = QChar(p[i++]);
        } else if (const char16_t c = i + 1 < n ? Gb18030PairAt(pairs, p + i) : 0; c != 0) {
            out[o++] = QChar(c);
            i += 2;
        } else {
            return std::nullopt;
        }
    }
    return o;
}

// The candidate heading whose line starts at p[at] (`avail` bytes readable
// from p, nothing past them when `availIsEnd`), added to `out`.
void LookAtLine(const HeadingLeads& leads, Scheme scheme, const QString& encoding, const Byte* p,
                qint64 at, qint64 avail, bool availIsEnd,
                std::vector<std::pair<qint64, HeadingLine>>& out) {
    if (!leads.MayStartHeading(p + at, avail - at))
        return;
    const int unit = leads.Unit();
    const qint64 limit = std::min(avail - at, kHeadingLookAhead);
    qint64 length = -1;
    if (unit == 1) {
        if (const void* feed = std::memchr(p + at, '\n', static_cast<std::size_t>(limit)))
            length = static_cast<const Byte*>(feed) - (p + at);
    }
    for (qint64 i = leads.LineFeedByte(); unit > 1 && i < limit; i += unit) {
        if (p[at + i] == '\n' && (unit == 1 || std::memcmp(p + at + i - leads.LineFeedByte(),
                                                           leads.LineFeed().constData(),
                                                           static_cast<std::size_t>(unit)) == 0)) {
            length = i - leads.LineFeedByte();
            break;
        }
    }
    if (length < 0) {
        if (at + limit < avail || !availIsEnd)
            return; // too long for a heading
        length = limit;
    }
    const QByteArrayView bytes(reinterpret_cast<const char*>(p + at), length);
    // Decoded into this thread's one buffer: most lines looked at are no heading.
    thread_local QString buffer;
    QStringView line;
    if (scheme == Scheme::Utf8 || scheme == Scheme::Gb18030) {
        if (buffer.size() < length)
            buffer.resize(length);
        if (scheme == Scheme::Utf8) {
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            line = QStringView(buffer.constData(), utf8.appendToBuffer(buffer.data(), bytes));
        } else if (const auto decoded = Gb18030PairsOnly(p + at, length, buffer.data())) {
            line = QStringView(buffer.constData(), *decoded);
        }
    }
    QString decoded;
    if (line.isNull()) {
        decoded = DecodeBlock(bytes, encoding, scheme, false);
        line = decoded;
    }
    if (std::optional<HeadingLine> heading = MatchHeadingLine(line))
        out.emplace_back(at, std::move(*heading));
}

// The line feeds the last CountWithLineFeeds on this thread found.
std::vector<LineFeed>& LineFeedsFound() {
    thread_local std::vector<LineFeed> feeds;
    return feeds;
}

// Counts valid UTF-8 or GB18030 of ASCII and pairs as CountBlock does, with
// the line feeds found on the way (LineFeedsFound); false for anything else.
bool CountWithLineFeeds(Scheme scheme, const HeadingLeads& leads, const Byte* p, qint64 n,
                        TextBlock& block) {
    if (leads.Unit() != 1 || (scheme != Scheme::Utf8 && scheme != Scheme::Gb18030))
        return false;
    std::vector<LineFeed>& feeds = LineFeedsFound();
    feeds.clear();
    const std::optional<UnitCount> count =
        scheme == Scheme::Utf8 ? CountValidUtf8(p, n, &feeds) : CountPairedGb18030(p, n, &feeds);
    if (!count)
        return false;
    block.units = count->units;
    block.newlines = count->newlines;
    return true;
}

// The candidates `lines` of block `index`, `before[k]` units after its start, added to the search.
void AddHeadings(const HeadingSearch& search, std::size_t index,
                 std::vector<std::pair<qint64, HeadingLine>>& lines,
                 const std::vector<qint64>& before) {
    for (std::size_t k = 0; k < lines.size(); ++k) {
        HeadingLine& line = lines[k].second;
        search.found->push_back(Heading{before[k], line.rule, line.level, std::move(line.text)});
        search.blocks->push_back(index);
    }
}

// Counts block `index` as CountBlock does and adds the candidate headings
// whose lines start in it (after a line feed in it, or at its start for the
// document's first block) to the search, each at its offset from the block's start.
void CountBlockAndHeadings(Scheme scheme, const QString& encoding, const HeadingSearch& search,
                           std::size_t index, const Byte* p, qint64 n, qint64 avail,
                           bool availIsEnd, bool atLineStart, bool isLast, TextBlock& block) {
    if (search.leads == nullptr) {
        CountBlock(scheme, encoding, p, n, isLast, block);
        return;
    }
    const HeadingLeads& leads = *search.leads;
    std::vector<std::pair<qint64, HeadingLine>> lines;
    if (atLineStart)
        LookAtLine(leads, scheme, encoding, p, 0, avail, availIsEnd, lines);
    if (CountWithLineFeeds(scheme, leads, p, n, block)) {
        // Valid text: the count told where each line feed is and the units before it.
        std::vector<LineFeed>& feeds = LineFeedsFound();
        std::vector<qint64> before(lines.size(), 0);
        for (const LineFeed& feed : feeds) {
            const qint64 at = feed.at + 1;
            if (!leads.MayStartHeading(p + at, avail - at))
                continue; // most lines, told here without a call
            const std::size_t had = lines.size();
            LookAtLine(leads, scheme, encoding, p, at, avail, availIsEnd, lines);
            if (lines.size() != had)
                before.push_back(feed.unitsBefore + 1);
        }
        AddHeadings(search, index, lines, before);
        return;
    }
    const int unit = leads.Unit();
    for (const Byte* q = p; (q = static_cast<const Byte*>(std::memchr(
                                 q, '\n', static_cast<std::size_t>(p + n - q)))) != nullptr;
         ++q) {
        const qint64 feed = (q - p) - leads.LineFeedByte();
        if (feed < 0 || feed % unit != 0 ||
            (unit > 1 && std::memcmp(p + feed, leads.LineFeed().constData(),
                                     static_cast<std::size_t>(unit)) != 0))
            continue;
        LookAtLine(leads, scheme, encoding, p, feed + unit, avail, availIsEnd, lines);
        if (q + 1 >= p + n)
            break;
    }
    if (lines.empty()) {
        CountBlock(scheme, encoding, p, n, isLast, block);
        return;
    }
    // The units before each line, counted in parts between the lines: no byte twice.
    std::vector<qint64> before(lines.size(), 0);
    bool fast = true;
    UnitCount counted;
    qint64 from = 0;
    for (std::size_t k = 0; k < lines.size() && fast; ++k) {
        const auto part = FastCount(scheme, encoding, p + from, lines[k].first - from, false);
        fast = part.has_value();
        counted.units += part ? part->units : 0;
        counted.newlines += part ? part->newlines : 0;
        before[k] = counted.units;
        from = lines[k].first;
    }
    const auto rest = fast ? FastCount(scheme, encoding, p + from, n - from, isLast) : std::nullopt;
    if (rest) {
        block.units = counted.units + rest->units;
        block.newlines = counted.newlines + rest->newlines;
    } else {
        // Text that must be decoded: the block as always, each line's start by decoding before it.
        CountBlock(scheme, encoding, p, n, isLast, block);
        for (std::size_t k = 0; k < lines.size(); ++k)
            before[k] = std::min<qint64>(
                block.units,
                DecodeBlock(QByteArrayView(reinterpret_cast<const char*>(p), lines[k].first),
                            encoding, scheme, false)
                    .size());
    }
    AddHeadings(search, index, lines, before);
}

// The candidates' offsets from their blocks' starts made offsets in the document.
void PlaceHeadings(const std::vector<TextBlock>& blocks, Headings& found,
                   const std::vector<std::size_t>& blockOf) {
    std::vector<qint64> starts(blocks.size() + 1, 0);
    for (std::size_t b = 0; b < blocks.size(); ++b)
        starts[b + 1] = starts[b] + blocks[b].units;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (blockOf[i] >= blocks.size())
            continue; // a block not counted (the pass stopped)
        found[i].offset += starts[blockOf[i]];
        found[kept++] = std::move(found[i]);
    }
    found.resize(kept);
}

// ---- Reading ---------------------------------------------------------------

// The bytes of the source from some position on, read a chunk at a time into
// one buffer that keeps what is still wanted.
class Window {
public:
    // `buffer`, when given, is the one the window reads into (the caller's, kept
    // for the next window) instead of one of its own. It reads ahead no further
    // than `softEnd` unless asked for more: a job of the parallel pass reads
    // nothing of the next job's bytes it does not need.
    Window(const ByteSource& source, qint64 end, qint64 chunkBytes = kChunkBytes,
           QByteArray* buffer = nullptr, qint64 softEnd = std::numeric_limits<qint64>::max())
        : source_(source), end_(end), chunkBytes_(chunkBytes), softEnd_(softEnd),
          buffer_(buffer != nullptr ? *buffer : own_) {}
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Makes [from, to) available (to ≤ the end); a `from` before what the window
    // holds reads afresh. False when the source fails to give them.
    bool Fill(qint64 from, qint64 to) {
        if (from >= start_ && to <= start_ + length_)
            return true;
        const qint64 keep = from >= start_ ? start_ + length_ - from : 0;
        if (keep > 0 && from > start_)
            std::memmove(buffer_.data(), buffer_.constData() + (from - start_),
                         static_cast<std::size_t>(keep));
        start_ = from;
        length_ = std::max<qint64>(keep, 0);
        // A block longer than a chunk grows the buffer by half as much again, so
        // that looking on through it byte by byte does not read byte by byte.
        const qint64 capacity =
            std::min(end_ - from, std::max(chunkBytes_, (to - from) + (to - from) / 2));
        if (buffer_.size() < capacity)
            buffer_.resize(capacity); // not filled: read into at once
        const qint64 readFrom = start_ + length_;
        const qint64 readTo = std::min(end_, std::max(to, std::min(softEnd_, start_ + capacity)));
        if (!source_.Read(readFrom, readTo - readFrom, buffer_.data() + length_))
            return false;
        length_ = readTo - start_;
        return true;
    }

    // Bytes from `pos`, which Fill made available.
    const Byte* At(qint64 pos) const {
        return reinterpret_cast<const Byte*>(buffer_.constData()) + (pos - start_);
    }
    qint64 End() const { return end_; }

private:
    const ByteSource& source_;
    qint64 end_;
    qint64 chunkBytes_;
    qint64 softEnd_;
    QByteArray own_;
    QByteArray& buffer_;
    qint64 start_ = 0;
    qint64 length_ = 0;
};

// Looks through the window from `from` on, a stretch at a time, for the first
// position `accept` takes; the end when there is none. -1 when reading fails.
// The stretches start short, so that a window that holds little reads little
// when the position comes soon, as it mostly does.
template <typename Accept>
qint64 FindForward(Window& w, qint64 keepFrom, qint64 from, qint64 stop, Accept accept) {
    constexpr qint64 kMaxStretch = qint64{64} * 1024;
    qint64 stretch = 256;
    for (qint64 at = from; at < stop; stretch = std::min(kMaxStretch, 2 * stretch)) {
        const qint64 to = std::min(stop, at + stretch);
        if (!w.Fill(keepFrom, to))
            return -1;
        for (; at < to; ++at) {
            if (accept(at))
                return at;
        }
    }
    return stop;
}

// The first position at or after `target` (> pos) where a GB18030 character
// ends, walking from `pos`, a character boundary, as GbkDecoder does, with the
// well-formed four-byte sequences (which its fallback decoder takes whole) as
// characters too. After any other byte it leaves to that decoder, the next
// boundary known is after a byte below 0x30.
qint64 Gb18030CharacterCut(Window& w, qint64 pos, qint64 target) {
    const Gb18030PairTable& pairs = Gb18030Pairs();
    const qint64 end = w.End();
    bool inSync = true;
    qint64 i = pos;
    while (i < end) {
        if (i >= target && inSync)
            return i;
        if (!w.Fill(pos, std::min(end, i + 4)))
            return -1;
        const Byte* p = w.At(i);
        if (!inSync) {
            inSync = p[0] < kCjkStandAloneBelow;
            ++i;
        } else if (p[0] < 0x80) {
            ++i;
        } else if (i + 1 < end && Gb18030PairAt(pairs, p) != 0) {
            i += 2;
        } else if (i + 3 < end && Gb4Units(p) != 0) {
            i += 4;
        } else {
            inSync = false;
            ++i;
        }
    }
    return end;
}

// The first grid point after `pos`: the grid is every `blockBytes` from the
// first block's start (`origin`).
qint64 NextGridPoint(qint64 origin, qint64 pos, qint64 blockBytes) {
    return origin + ((pos - origin) / blockBytes + 1) * blockBytes;
}

// GB18030 text with no byte below 0x30 near a grid point: cut after a character walked from the
// block's start.
constexpr qint64 kWalkFromBlockStart = -2;

// The first point at or after grid point `target` where every decoder is in its first state, as
// far as the bytes around it tell (they alone, not where the block began): -1 when reading fails,
// kWalkFromBlockStart when only a walk from the block's start can tell. The window keeps the bytes
// from `keepFrom` on (at most target - kCutLooksBack: a cut looks back at most three bytes).
qint64 CutAtOrAfter(Scheme scheme, Window& w, qint64 origin, qint64 target, qint64 blockBytes,
                    qint64 keepFrom) {
    const qint64 end = w.End();
    if (scheme == Scheme::Whole || target >= end)
        return end;
    switch (scheme) {
    case Scheme::SingleByte:
        return target;
    case Scheme::Utf8:
        // After ASCII, or after a whole valid sequence: a decoder starts afresh
        // at every byte that is not a continuation byte.
        return FindForward(w, keepFrom, target, end, [&](qint64 at) {
            const Byte* p = w.At(at);
            if (p[-1] < 0x80)
                return true;
            qint64 lead = at - 1;
            while (lead > origin && at - lead < 4 && IsUtf8Continuation(w.At(lead)[0]))
                --lead;
            const std::string_view tail(reinterpret_cast<const char*>(w.At(lead)),
                                        static_cast<std::size_t>(at - lead));
            return Utf8SequenceAt(tail, 0).length == tail.size();
        });
    case Scheme::Utf16Le:
    case Scheme::Utf16Be: {
        const bool be = scheme == Scheme::Utf16Be;
        const qint64 first = target + ((target - origin) & 1);
        return FindForward(w, keepFrom, first, end, [&](qint64 at) {
            if ((at - origin) & 1)
                return false;
            const Byte high = w.At(at)[be ? -2 : -1];
            return high < 0xD8 || high > 0xDB; // not after a high surrogate
        });
    }
    case Scheme::Utf32: {
        const qint64 cut = target + (4 - (target - origin) % 4) % 4;
        return std::min(cut, end);
    }
    case Scheme::Gb18030:
    case Scheme::DoubleByte: {
        const qint64 search = std::min(kGbSearchBytes, blockBytes);
        const qint64 stop = scheme == Scheme::Gb18030 ? std::min(end, target + search) : end;
        const qint64 cut = FindForward(w, keepFrom, target, stop, [&](qint64 at) {
            return w.At(at)[-1] < kCjkStandAloneBelow;
        });
        return cut < 0 || cut < stop || scheme != Scheme::Gb18030 ? cut : kWalkFromBlockStart;
    }
    default:
        return end;
    }
}

// Where the window keeps its bytes from while it looks for the cut at `target`
// after a block that starts at `pos`.
qint64 CutKeepsFrom(qint64 origin, qint64 pos, qint64 target) {
    return std::max(origin, std::min(pos, target - kCutLooksBack));
}

// Where the block that starts at `pos` ends: at the first cut point at or after
// the next grid point. So each cut but the GB18030 walk depends on the bytes
// around its grid point alone, and the cuts can be found anywhere in the file
// without the blocks before them. -1 when reading fails.
qint64 FindCut(Scheme scheme, Window& w, qint64 origin, qint64 pos, qint64 blockBytes) {
    const qint64 target = NextGridPoint(origin, pos, blockBytes);
    const qint64 cut =
        CutAtOrAfter(scheme, w, origin, target, blockBytes, CutKeepsFrom(origin, pos, target));
    return cut == kWalkFromBlockStart ? Gb18030CharacterCut(w, pos, target) : cut;
}

// Cuts and counts the blocks from `pos` to the end, after those `out` holds,
// or up to the first block that starts at or after `stopAt`.
bool CountBlocksFrom(Window& w, Scheme scheme, const QString& encoding, qint64 origin, qint64 pos,
                     std::vector<TextBlock>& out, qint64 maxUnits, qint64 blockBytes,
                     const HeadingSearch& search = {}, bool atLineStart = false,
                     qint64 stopAt = std::numeric_limits<qint64>::max(),
                     const std::function<bool()>& stopping = {}) {
    const qint64 end = w.End();
    qint64 units = 0;
    for (const TextBlock& b : out)
        units += b.units;
    while (pos < end && pos < stopAt && units <= maxUnits) {
        if (stopping && stopping())
            return false;
        const qint64 cut = FindCut(scheme, w, origin, pos, blockBytes);
        const qint64 avail = search.leads != nullptr ? std::min(end, cut + kHeadingLookAhead) : cut;
        if (cut < 0 || !w.Fill(pos, avail))
            return false;
        TextBlock block{pos, cut - pos, 0, 0};
        CountBlockAndHeadings(scheme, encoding, search, out.size(), w.At(pos), cut - pos,
                              avail - pos, avail == end, atLineStart && out.empty(), cut == end,
                              block);
        out.push_back(block);
        units += block.units;
        pos = cut;
    }
    return true;
}

// Where the first block starts: `begin`, or just after a second byte-order mark
// there that the whole document's decoder drops. -1 when reading fails.
qint64 FirstBlockStart(Scheme scheme, const QString& encoding, Window& w, qint64 begin) {
    const QByteArrayView mark = DroppedMark(scheme, encoding);
    if (mark.isEmpty() || w.End() - begin < mark.size())
        return begin;
    if (!w.Fill(begin, begin + mark.size()))
        return -1;
    return std::memcmp(w.At(begin), mark.data(), static_cast<std::size_t>(mark.size())) == 0
               ? begin + mark.size()
               : begin;
}

} // namespace

bool IndexTextBlocks(const ByteSource& source, qint64 begin, const QString& encoding,
                     std::vector<TextBlock>& out, qint64 maxUnits, qint64 blockBytes,
                     Headings* headings) {
    out.clear();
    if (headings != nullptr)
        headings->clear();
    const qint64 end = source.Size();
    if (begin < 0 || begin > end)
        return false;
    const Scheme scheme = SchemeOf(encoding);
    Window w(source, end);

    const qint64 pos = FirstBlockStart(scheme, encoding, w, begin);
    if (pos < 0)
        return false;
    std::optional<HeadingLeads> leads;
    std::vector<std::size_t> blockOf;
    HeadingSearch search;
    if (headings != nullptr && scheme != Scheme::Whole && leads.emplace(encoding).Usable())
        search = HeadingSearch{&*leads, headings, &blockOf};
    const bool counted = CountBlocksFrom(w, scheme, encoding, pos, pos, out, maxUnits,
                                         std::max<qint64>(blockBytes, 1), search, true);
    if (search.found != nullptr)
        PlaceHeadings(out, *headings, blockOf);
    return counted;
}

bool ExtendTextBlocks(const ByteSource& source, const QString& encoding,
                      std::vector<TextBlock>& blocks, qint64 maxUnits, qint64 blockBytes) {
    if (blocks.empty() || blocks.back().byteStart > source.Size())
        return false;
    const qint64 origin = blocks.front().byteStart;
    const qint64 pos = blocks.back().byteStart;
    blocks.pop_back(); // it ended at the old end, and was counted as the last
    Window w(source, source.Size());
    return CountBlocksFrom(w, SchemeOf(encoding), encoding, origin, pos, blocks, maxUnits,
                           std::max<qint64>(blockBytes, 1));
}

bool IndexTextBlocksInParallel(const ByteSource& source, qint64 begin, const QString& encoding,
                               std::vector<TextBlock>& out, const std::atomic<bool>* cancel,
                               qint64 blockBytes, qint64 jobBytes, const PassProgress& progress,
                               Headings* headings) {
    out.clear();
    if (headings != nullptr)
        headings->clear();
    const qint64 end = source.Size();
    if (begin < 0 || begin > end)
        return false;
    blockBytes = std::max<qint64>(blockBytes, 1);
    const Scheme scheme = SchemeOf(encoding);
    qint64 origin = 0;
    {
        Window first(source, end, kProbeBytes);
        origin = FirstBlockStart(scheme, encoding, first, begin);
    }
    if (origin < 0)
        return false;
    if (origin >= end)
        return true; // an empty body: no blocks

    // Job j counts the blocks that start from the first cut at or after its
    // grid point, `jobSpan` bytes after job j - 1's, up to the first block
    // that starts at or after job j + 1's grid point. Since a cut depends on
    // the bytes around its grid point alone, each job finds where its first
    // block starts itself, reading its own bytes with its own buffer, and
    // every job runs at once. Only a GB18030 cut walked from a block's start
    // (text with neither line breaks nor ASCII) needs the job before: a job
    // that cannot tell where it starts, or that started elsewhere than where
    // the job before ended, is counted again from there as the jobs are
    // joined in order. So the blocks are those of IndexTextBlocks, however the
    // work is shared out.
    const qint64 jobSpan = std::max(kLeastJobBlocks, jobBytes / blockBytes) * blockBytes;
    const auto jobCount = static_cast<std::size_t>((end - origin - 1) / jobSpan + 1);
    struct Job {
        qint64 from = 0;               // its grid point
        qint64 start = 0;              // where it started (kWalkFromBlockStart: it could not tell)
        qint64 stop = 0;               // where its last block ends
        bool whole = false;            // counted from `start` to `stop` (not cancelled, read)
        bool done = false;             // under the join's lock
        std::vector<TextBlock> blocks; // its own
        Headings headings;             // offsets from the job's start once counted
        std::vector<std::size_t> blockOf; // the block of each, in `blocks`
        qint64 units = 0;                 // of its blocks
    };
    std::vector<Job> jobs(jobCount);
    for (std::size_t j = 0; j < jobCount; ++j)
        jobs[j].from = origin + static_cast<qint64>(j) * jobSpan;

    // Set when the blocks joined so far are all there will be: the others stop.
    std::atomic<bool> ended{false};
    const auto stopping = [&] {
        return ended.load(std::memory_order_relaxed) ||
               (cancel != nullptr && cancel->load(std::memory_order_relaxed));
    };
    std::optional<HeadingLeads> leads;
    if (headings != nullptr && scheme != Scheme::Whole && !leads.emplace(encoding).Usable())
        leads.reset();
    // Where job `job`'s blocks stop: at the first that starts at or after the next job's grid
    // point.
    const auto stopOf = [&](const Job& job) {
        const std::size_t j = static_cast<std::size_t>(&job - jobs.data());
        return j + 1 < jobs.size() ? jobs[j + 1].from : end;
    };
    // The window job `job` reads with from `from` on: a few blocks at a time
    // into its thread's one buffer, which stays in the core's cache (a fresh
    // process pays for every page it touches first, and a new buffer for each
    // job would be new pages each time), and not far into the next job's
    // bytes. The calling thread keeps its buffer, a quarter of a megabyte, for
    // the next pass.
    const auto windowFor = [&](const Job& job, qint64 from) {
        thread_local QByteArray buffer;
        const qint64 readAhead = stopOf(job) + blockBytes + kHeadingLookAhead + kCutLooksBack;
        return Window(source, end, std::clamp<qint64>(readAhead - from, 1, kJobChunkBytes), &buffer,
                      readAhead);
    };
    // Job `job`'s blocks from `start` on (a cut, or where the job before ended).
    const auto countFrom = [&](Job& job, qint64 start, Window& w) {
        job.blocks.clear();
        job.headings.clear();
        job.blockOf.clear();
        job.start = start;
        const HeadingSearch search =
            leads ? HeadingSearch{&*leads, &job.headings, &job.blockOf} : HeadingSearch{};
        job.whole = CountBlocksFrom(w, scheme, encoding, origin, start, job.blocks, kNoUnitLimit,
                                    blockBytes, search, &job == jobs.data(), stopOf(job), stopping);
        job.stop =
            job.blocks.empty() ? start : job.blocks.back().byteStart + job.blocks.back().byteLength;
        job.units = 0;
        for (const TextBlock& b : job.blocks)
            job.units += b.units;
        if (leads)
            PlaceHeadings(job.blocks, job.headings, job.blockOf); // from the job's start
    };
    const auto countJob = [&](Job& job) {
        job.whole = false;
        if (stopping())
            return;
        // Its first cut read with the bytes it counts from there.
        const bool first = &job == jobs.data();
        const qint64 keepFrom = first ? origin : std::max(origin, job.from - kCutLooksBack);
        Window w = windowFor(job, keepFrom);
        job.start =
            first ? origin : CutAtOrAfter(scheme, w, origin, job.from, blockBytes, keepFrom);
        if (job.start >= 0)
            countFrom(job, job.start, w);
    };
    // A job counted again from where the one before it ended, as it is joined
    // (its own window closed by then: the thread's buffer is free).
    const auto countAgain = [&](Job& job, qint64 start) {
        Window w = windowFor(job, start);
        countFrom(job, start, w);
    };

    // The jobs joined in order, each as it ends: its blocks go to `out` once it
    // started where the one before ended (counted again from there if not).
    std::mutex joinLock;
    std::size_t joined = 0;
    const auto join = [&](Job& done) {
        const std::lock_guard lock(joinLock);
        done.done = true;
        const std::size_t before = out.size();
        while (joined < jobs.size() && jobs[joined].done && !ended.load()) {
            Job& job = jobs[joined];
            const qint64 expected = joined == 0 ? origin : jobs[joined - 1].stop;
            if (job.start != expected && !stopping())
                countAgain(job, expected);
            if (!job.whole || job.start != expected) {
                ended.store(true);
                break;
            }
            try {
                out.insert(out.end(), job.blocks.begin(), job.blocks.end());
            } catch (...) {
                ended.store(true); // out of memory: what was joined before stays
                throw;
            }
            job.blocks = {};
            ++joined;
        }
        if (progress && out.size() != before)
            progress(out.size());
    };
    RunJobs(jobs, [&](Job& job) {
        countJob(job);
        join(job);
    });
    if (leads) {
        std::size_t found = 0;
        for (std::size_t j = 0; j < joined; ++j)
            found += jobs[j].headings.size();
        headings->reserve(found);
        qint64 unitsBefore = 0;
        for (std::size_t j = 0; j < joined; ++j) {
            for (Heading& h : jobs[j].headings) {
                h.offset += unitsBefore;
                headings->push_back(std::move(h));
            }
            unitsBefore += jobs[j].units;
        }
    }
    return joined == jobs.size() && jobs.back().stop >= end;
}

QString DecodeTextBlock(QByteArrayView bytes, const QString& encoding, bool isLast) {
    return DecodeBlock(bytes, encoding, SchemeOf(encoding), isLast);
}

qint64 LeastUnits(const QString& encoding, qint64 bytes) {
    const Encoding* row = RowOf(encoding);
    if (row == nullptr)
        return 0;
    // What this Qt cannot decode is read as UTF-8 (see SchemeOf): its bound holds then.
    if (row->qtName != "GB18030" && !QStringDecoder(QtNameOf(encoding).constData()).isValid())
        row = FindEncoding("UTF-8");
    return row->mostBytesPerUnit > 0 ? bytes / row->mostBytesPerUnit : 0;
}

} // namespace lirabo
