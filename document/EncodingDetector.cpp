#include "document/EncodingDetector.h"

#include "base/Encodings.h"
#include "base/Utf8.h"
#include "document/ByteSource.h"

#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>
#include <memory>
#include <string_view>
#include <tuple>
#include <uchardet.h>

namespace lirabo {
namespace {

constexpr qsizetype kSampleSize = qsizetype{64} * 1024;

using Bytes = const unsigned char*;

Bytes Data(QByteArrayView v) {
    return reinterpret_cast<Bytes>(v.data());
}

// Whether bytes are valid UTF-8; a sequence cut off by the end of a sample is allowed,
// and one cut off by its start too when `mayStartInside` (a sample taken from the middle
// of a line, where no line break was near). `sawNonAscii` tells whether any multi-byte
// sequence occurred.
bool IsUtf8(QByteArrayView bytes, bool& sawNonAscii, bool mayStartInside = false) {
    const std::string_view text(bytes.data(), static_cast<std::size_t>(bytes.size()));
    std::size_t i = 0;
    constexpr std::size_t kLongestTail = 3;
    while (mayStartInside && i < std::min(text.size(), kLongestTail) &&
           (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
        ++i;
    sawNonAscii = sawNonAscii || i > 0;
    for (; i < text.size();) {
        const Utf8Sequence s = Utf8SequenceAt(text, i);
        if (s.length == 0) {
            sawNonAscii = true;
            return s.cutOff;
        }
        sawNonAscii = sawNonAscii || s.length > 1;
        i += s.length;
    }
    return true;
}

// The sample that starts at the first line boundary of `ahead` near its start,
// or at its start; `ahead` holds the bytes from where the sample is wanted to the
// end, or at least kSampleSize + kLineSearch of them.
constexpr qsizetype kLineSearch = 4096;

QByteArrayView SampleFrom(QByteArrayView ahead) {
    const qsizetype nl = ahead.first(std::min(kLineSearch, ahead.size())).indexOf('\n');
    const qsizetype start = nl >= 0 ? nl + 1 : 0;
    return ahead.sliced(start, std::min(kSampleSize, ahead.size() - start));
}

// Up to three samples: the start, the middle and the end, each starting on a line
// boundary where one is near, so that no sample begins inside a character.
std::array<QByteArrayView, 3> Samples(QByteArrayView bytes) {
    if (bytes.size() <= 3 * kSampleSize)
        return {bytes, {}, {}};
    return {bytes.first(kSampleSize), SampleFrom(bytes.sliced(bytes.size() / 2)),
            SampleFrom(bytes.sliced(bytes.size() - kSampleSize))};
}

// A sample around the first non-ASCII byte, for documents that start with long
// ASCII: from the start of its line, or from the byte itself when no line break
// comes before it.
QByteArrayView NonAsciiSample(QByteArrayView bytes) {
    const Bytes p = Data(bytes);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (p[i] >= 0x80) {
            const qsizetype nl = bytes.lastIndexOf('\n', i);
            const qsizetype start = nl >= 0 ? nl + 1 : i;
            return bytes.sliced(start, std::min(kSampleSize, bytes.size() - start));
        }
    }
    return {};
}

// ---- The frequent ideographs, for telling the byte order of UTF-16 ----------

constexpr char16_t kFirstIdeograph = 0x4E00;
constexpr char16_t kLastIdeograph = 0x9FFF;
using IdeographSet = std::bitset<kLastIdeograph - kFirstIdeograph + 1>;

// Marks the characters the pairs `lead` × `trails` decode to in `encoding`.
void MarkRow(IdeographSet& set, const char* encoding, int lead, const std::vector<int>& trails) {
    QByteArray row;
    for (int t : trails)
        row.append(static_cast<char>(lead)).append(static_cast<char>(t));
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(row);
    auto mark = [&](char16_t c) {
        if (c >= kFirstIdeograph && c <= kLastIdeograph)
            set.set(c - kFirstIdeograph);
    };
    if (text.size() == static_cast<qsizetype>(trails.size())) {
        for (QChar c : text)
            mark(c.unicode());
        return;
    }
    for (qsizetype i = 0; i + 1 < row.size(); i += 2) { // a cell unmapped: one pair at a time
        const QString one = decoder.decode(QByteArrayView(row).sliced(i, 2));
        if (one.size() == 1)
            mark(one.front().unicode());
    }
}

// GB2312's level 1 (rows B0–D7: the 3 755 most used simplified hanzi) and Big5's
// A440–C67E (the 5 401 most used traditional ones).
const IdeographSet& FrequentIdeographs() {
    static const IdeographSet set = [] {
        IdeographSet s;
        std::vector<int> gbTrails;
        for (int t = 0xA1; t <= 0xFE; ++t)
            gbTrails.push_back(t);
        for (int lead = 0xB0; lead <= 0xD7; ++lead)
            MarkRow(s, "GB18030", lead, gbTrails);
        std::vector<int> big5Trails;
        for (int t = 0x40; t <= 0x7E; ++t)
            big5Trails.push_back(t);
        const std::vector<int> lastRow = big5Trails;
        for (int t = 0xA1; t <= 0xFE; ++t)
            big5Trails.push_back(t);
        for (int lead = 0xA4; lead <= 0xC6; ++lead)
            MarkRow(s, "Big5", lead, lead == 0xC6 ? lastRow : big5Trails);
        return s;
    }();
    return set;
}

// ---- UTF-16 without a byte-order mark ----------------------------------------

struct Utf16Score {
    qsizetype units = 0;
    qsizetype bad = 0;          // lone surrogates, private use, blocks text has no use for
    qsizetype ideographs = 0;   // CJK ideographs: unified, extensions, compatibility
    qsizetype frequent = 0;     // of which frequent
    qsizetype kana = 0;         // kana, CJK and full-width punctuation
    qsizetype controls = 0;     // units with a byte no 8-bit text holds: a zero, a control
    qsizetype controlUnits = 0; // C0 controls but tab, line feed, carriage return, form feed
};

// A C0 control that no text holds: tab, line feed, carriage return and form
// feed are text.
constexpr bool IsStrayControl(char16_t u) {
    return u < 0x20 && u != '\t' && u != '\n' && u != '\r' && u != '\f';
}

// A byte that 8-bit text does not hold; in UTF-16 text every ASCII character has one.
bool IsControlByte(unsigned char b) {
    return b < 0x20 ? IsStrayControl(b) && b != 0x1A : b == 0x7F;
}

// The blocks of the BMP that text uses, ideographs aside: every character of
// them counts as text, whether frequent or not.
struct UnitRange {
    char16_t first;
    char16_t last;
};
constexpr UnitRange kTextBlocks[] = {
    {0x0020, 0x007E}, // ASCII
    {0x00A0, 0x04FF}, // Latin-1, Latin extended, IPA, tone marks, Greek, Cyrillic
    {0x1100, 0x11FF}, // Hangul jamo
    {0x1E00, 0x1EFF}, // Latin extended additional
    {0x2000, 0x27BF}, // general punctuation … currency, letterlike, arrows, maths,
                      // technical, enclosed alphanumerics, box drawing, blocks,
                      // shapes, symbols, dingbats
    {0x2E80, 0x33FF}, // CJK radicals, CJK symbols and punctuation, kana, bopomofo,
                      // Hangul compatibility jamo, enclosed CJK, CJK compatibility
    {0x4DC0, 0x4DFF}, // Yijing hexagrams
    {0xAC00, 0xD7AF}, // Hangul syllables
    {0xFE10, 0xFE1F}, // vertical forms
    {0xFE30, 0xFE6F}, // CJK compatibility forms, small forms
    {0xFF00, 0xFFEF}, // full-width and half-width forms
};

bool IsTextUnit(char16_t u) {
    if (u == '\n' || u == '\r' || u == '\t' || u == '\f')
        return true;
    return std::any_of(std::begin(kTextBlocks), std::end(kTextBlocks),
                       [u](UnitRange r) { return u >= r.first && u <= r.last; });
}

bool IsIdeograph(char16_t u) {
    return (u >= 0x3400 && u <= 0x4DBF) || (u >= kFirstIdeograph && u <= kLastIdeograph) ||
           (u >= 0xF900 && u <= 0xFAFF);
}

Utf16Score ScoreUtf16(QByteArrayView sample, bool bigEndian) {
    const IdeographSet& frequent = FrequentIdeographs();
    const Bytes p = Data(sample);
    const qsizetype n = sample.size() / 2;
    const auto unit = [&](qsizetype k) {
        const qsizetype i = 2 * k;
        return bigEndian ? char16_t(p[i] << 8 | p[i + 1]) : char16_t(p[i + 1] << 8 | p[i]);
    };
    Utf16Score s;
    for (qsizetype k = 0; k < n; ++k) {
        const char16_t u = unit(k);
        ++s.units;
        if (IsControlByte(p[2 * k]) || IsControlByte(p[2 * k + 1]))
            ++s.controls;
        if (IsStrayControl(u))
            ++s.controlUnits;
        if (QChar::isHighSurrogate(u) && k + 1 < n && QChar::isLowSurrogate(unit(k + 1))) {
            // A supplementary character: the ideographs of planes 2 and 3, or an
            // emoji, a rare letter.
            const char32_t c = QChar::surrogateToUcs4(u, unit(k + 1));
            if (c >= 0x20000 && c <= 0x3FFFF)
                ++s.ideographs;
            ++s.units;
            ++k;
        } else if (IsIdeograph(u)) {
            ++s.ideographs;
            if (u >= kFirstIdeograph && u <= kLastIdeograph && frequent.test(u - kFirstIdeograph))
                ++s.frequent;
        } else if (!IsTextUnit(u) || IsStrayControl(u)) {
            ++s.bad;
        } else if ((u >= 0x3000 && u <= 0x30FF) || (u >= 0xFF01 && u <= 0xFF5E)) {
            ++s.kana;
        }
    }
    return s;
}

// Whether the score reads as text: almost nothing out of place and, where there
// are ideographs, mostly frequent ones (the other byte order gives them at random,
// about one in three frequent). Without a zero or control byte the same bytes
// might be plain 8-bit text, so the text must then be CJK throughout: frequent
// ideographs, kana and punctuation.
bool ReadsAsText(const Utf16Score& s) {
    if (s.units == 0 || s.bad * 50 > s.units)
        return false;
    if (s.controls == 0) {
        const qsizetype cjk = s.ideographs + s.kana;
        return s.bad == 0 && cjk * 2 >= s.units && (s.frequent + s.kana) * 10 >= cjk * 8;
    }
    return s.frequent * 2 >= s.ideographs;
}

bool HasControlByte(QByteArrayView bytes) {
    const Bytes p = Data(bytes);
    return std::any_of(p, p + bytes.size(), IsControlByte);
}

// An encoding that turns text into stray controls loses to one that does not:
// where the bytes hold such controls (as every 8-bit reading of them then
// shows), a byte order that reads as text without any wins even when its
// ideographs are rare ones.
bool CleanerThanBytes(const Utf16Score& s, bool bytesHoldControls) {
    return bytesHoldControls && s.controlUnits == 0 && s.units > 0 && s.bad * 50 <= s.units;
}

QString Utf16Order(QByteArrayView sample) {
    if (sample.size() < 2)
        return {};
    const Bytes p = Data(sample);
    const bool bytesHoldControls =
        std::any_of(p, p + sample.size(), [](unsigned char b) { return IsStrayControl(b); });
    const Utf16Score le = ScoreUtf16(sample, false);
    const Utf16Score be = ScoreUtf16(sample, true);
    const bool leText = ReadsAsText(le) || CleanerThanBytes(le, bytesHoldControls);
    const bool beText = ReadsAsText(be) || CleanerThanBytes(be, bytesHoldControls);
    // Fewer stray controls, then less out of place, then more frequent ideographs.
    const auto rank = [](const Utf16Score& s) {
        return std::tuple(-s.controlUnits, -s.bad, s.frequent);
    };
    if (leText && (!beText || rank(le) >= rank(be)))
        return QStringLiteral("UTF-16LE");
    if (beText)
        return QStringLiteral("UTF-16BE");
    return {};
}

// ---- GB18030 against Big5 -------------------------------------------------

struct DoubleByteScore {
    qsizetype characters = 0; // multi-byte characters
    qsizetype bad = 0;        // malformed, or in a user-defined or empty area
    qsizetype frequent = 0;
    bool Fits() const { return characters > 0 && bad * 50 <= characters; }
    qsizetype Value() const { return frequent - 4 * bad; }
};

// Walks `bytes` as GBK/GB18030. A sequence cut by the end of the sample is left out.
void ScoreGb(QByteArrayView bytes, DoubleByteScore& s) {
    const Bytes p = Data(bytes);
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        if (i + 1 >= n)
            break;
        const unsigned char t = p[i + 1];
        if (b == 0x80 || b == 0xFF) {
            ++s.bad;
            ++i;
            continue;
        }
        if (t >= 0x30 && t <= 0x39) { // four bytes
            if (i + 3 >= n)
                break;
            ++s.characters;
            if (p[i + 2] < 0x81 || p[i + 2] > 0xFE || p[i + 3] < 0x30 || p[i + 3] > 0x39)
                ++s.bad;
            i += 4;
            continue;
        }
        ++s.characters;
        if (t < 0x40 || t == 0x7F || t == 0xFF) {
            ++s.bad;
            ++i;
            continue;
        }
        i += 2;
        const bool gb2312Trail = t >= 0xA1;
        if (b >= 0xB0 && b <= 0xD7 && gb2312Trail) {
            if (b == 0xD7 && t >= 0xFA)
                ++s.bad; // the five empty cells at the end of level 1
            else
                ++s.frequent;
        } else if ((b >= 0xAA && b <= 0xAF && gb2312Trail) || (b >= 0xF8 && gb2312Trail) ||
                   (b >= 0xA1 && b <= 0xA7 && !gb2312Trail)) {
            ++s.bad; // user-defined areas: private-use characters
        }
    }
}

// Walks `bytes` as Big5.
void ScoreBig5(QByteArrayView bytes, DoubleByteScore& s) {
    const Bytes p = Data(bytes);
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        if (i + 1 >= n)
            break;
        const unsigned char t = p[i + 1];
        ++s.characters;
        const bool trail = (t >= 0x40 && t <= 0x7E) || (t >= 0xA1 && t <= 0xFE);
        if (b < 0xA1 || b > 0xF9 || !trail) {
            ++s.bad;
            ++i;
            continue;
        }
        i += 2;
        const int code = b << 8 | t;
        if (code >= 0xA440 && code <= 0xC67E)
            ++s.frequent;
        else if ((code >= 0xA3C0 && code <= 0xA3FE) || (code >= 0xC6A1 && code <= 0xC8FE))
            ++s.bad; // reserved
    }
}

// ---- uchardet ---------------------------------------------------------------

QString UchardetGuess(const std::array<QByteArrayView, 3>& samples) {
    std::unique_ptr<std::remove_pointer_t<uchardet_t>, decltype(&uchardet_delete)> detector(
        uchardet_new(), &uchardet_delete);
    for (QByteArrayView s : samples) {
        if (!s.isEmpty())
            uchardet_handle_data(detector.get(), s.data(), static_cast<size_t>(s.size()));
    }
    uchardet_data_end(detector.get());
    const QByteArray name = QByteArray(uchardet_get_charset(detector.get())).toUpper();
    if (name.isEmpty() || name == "ASCII" || name == "UTF-8")
        return {};
    if (QStringDecoder(name.constData()).isValid())
        return QString::fromLatin1(name);
    // A name Qt does not know ("UHC"): the one its row decodes with.
    const Encoding* row = FindEncoding(name.toStdString());
    if (row == nullptr)
        return {};
    const QByteArray qtName(row->qtName.data(), static_cast<qsizetype>(row->qtName.size()));
    return QStringDecoder(qtName.constData()).isValid() ? QString::fromLatin1(qtName) : QString();
}

const Encoding* RowOf(const QString& name) {
    return FindEncoding(name.toLatin1().toStdString());
}

// Whether the samples decode in `encoding` without a replacement character, a
// private-use character or a C1 control (what a wrong single-byte guess gives).
bool Fits(const QString& encoding, const std::array<QByteArrayView, 3>& samples) {
    for (QByteArrayView s : samples) {
        if (s.isEmpty())
            continue;
        QStringDecoder decoder(encoding.toLatin1().constData());
        const QString text = decoder.decode(s);
        for (QChar c : text) {
            const char16_t u = c.unicode();
            if (u == 0xFFFD || (u >= 0x80 && u <= 0x9F) || (u >= 0xE000 && u <= 0xF8FF))
                return false;
        }
    }
    return true;
}

QString LegacyEncoding(const std::array<QByteArrayView, 3>& samples) {
    const QString guess = UchardetGuess(samples);
    const Encoding* row = RowOf(guess);
    const bool chineseGuess = row != nullptr && row->chinese;
    if (row != nullptr && row->doubleByte && !chineseGuess && Fits(guess, samples))
        return guess;

    DoubleByteScore gb;
    DoubleByteScore big5;
    for (QByteArrayView s : samples) {
        ScoreGb(s, gb);
        ScoreBig5(s, big5);
    }
    const bool big5Better = big5.Fits() && (!gb.Fits() || big5.Value() > gb.Value());
    const DoubleByteScore& chinese = big5Better ? big5 : gb;
    // Double-byte before single-byte: every pair well formed, or frequent characters
    // throughout, is Chinese, whatever single-byte encoding uchardet names.
    const bool sure =
        chinese.Fits() && (chinese.bad == 0 || chinese.frequent * 3 >= chinese.characters);
    if (!sure && !guess.isEmpty() && !chineseGuess && Fits(guess, samples))
        return guess;
    if (chinese.Fits())
        return big5Better ? QStringLiteral("Big5") : QStringLiteral("GB18030");
    return QStringLiteral("GB18030");
}

// The first rule that decides, from the document's first bytes (for a
// byte-order mark), its samples and, asked for only when the samples are all
// ASCII, the sample around its first non-ASCII byte.
template <typename NonAsciiSampleOf>
DetectedEncoding Detect(QByteArrayView head, std::array<QByteArrayView, 3> samples,
                        NonAsciiSampleOf nonAsciiSample) {
    struct Bom {
        const char* mark;
        qsizetype size;
        const char* name;
    };
    // UTF-32 LE before UTF-16 LE: its mark begins with the UTF-16 LE mark.
    static constexpr Bom boms[] = {
        {"\xEF\xBB\xBF", 3, "UTF-8"},        {"\xFF\xFE\x00\x00", 4, "UTF-32LE"},
        {"\x00\x00\xFE\xFF", 4, "UTF-32BE"}, {"\xFF\xFE", 2, "UTF-16LE"},
        {"\xFE\xFF", 2, "UTF-16BE"},
    };
    for (const Bom& b : boms) {
        if (head.size() >= b.size &&
            std::memcmp(head.data(), b.mark, static_cast<size_t>(b.size)) == 0)
            return {QString::fromLatin1(b.name), b.size};
    }

    bool sawNonAscii = false;
    bool utf8 = true;
    for (std::size_t k = 0; k < samples.size(); ++k)
        utf8 = utf8 && IsUtf8(samples[k], sawNonAscii, k > 0);
    // Valid UTF-8 is UTF-8, unless it holds bytes no text does: then it may be
    // UTF-16 whose bytes happen to pair up as UTF-8.
    if (utf8 && sawNonAscii && !HasControlByte(samples[0]))
        return {QStringLiteral("UTF-8"), 0};
    // ASCII without a control is ASCII ("b\n" is no ideograph): UTF-16 text has a
    // zero byte in every ASCII character and every line break.
    const bool plainAscii = utf8 && !sawNonAscii && !HasControlByte(samples[0]);
    const QString utf16 = plainAscii ? QString() : Utf16Order(samples[0]);
    if (!utf16.isEmpty())
        return {utf16, 0};
    if (utf8 && !sawNonAscii) {
        // Plain ASCII so far: look at the first non-ASCII stretch, if there is one.
        const QByteArrayView s = nonAsciiSample();
        if (s.isEmpty())
            return {QStringLiteral("UTF-8"), 0};
        samples = {s, {}, {}};
        if (IsUtf8(s, sawNonAscii))
            return {QStringLiteral("UTF-8"), 0};
    } else if (utf8) {
        return {QStringLiteral("UTF-8"), 0};
    }
    return {LegacyEncoding(samples), 0};
}

// The bytes [offset, offset + length) of the source, cut to its end; empty when
// it fails to give them.
QByteArray ReadSpan(const ByteSource& source, qint64 offset, qint64 length) {
    QByteArray bytes(std::max<qint64>(0, std::min(length, source.Size() - offset)),
                     Qt::Uninitialized);
    return source.Read(offset, bytes.size(), bytes.data()) ? bytes : QByteArray();
}

// How far the search for a first non-ASCII byte reads, a chunk at a time.
constexpr qint64 kNonAsciiSearchBytes = qint64{16} * 1024 * 1024;
constexpr qint64 kNonAsciiChunk = qint64{1024} * 1024;

// NonAsciiSample for a source, read within its first kNonAsciiSearchBytes.
QByteArray NonAsciiSample(const ByteSource& source) {
    qint64 lastLineFeed = -1;
    const qint64 limit = std::min(source.Size(), kNonAsciiSearchBytes);
    for (qint64 at = 0; at < limit; at += kNonAsciiChunk) {
        const QByteArray chunk = ReadSpan(source, at, std::min(kNonAsciiChunk, limit - at));
        if (chunk.isEmpty())
            return {};
        const Bytes p = Data(chunk);
        const Bytes high =
            std::find_if(p, p + chunk.size(), [](unsigned char b) { return b >= 0x80; });
        const QByteArrayView before = QByteArrayView(chunk).first(high - p);
        if (const qsizetype nl = before.lastIndexOf('\n'); nl >= 0)
            lastLineFeed = at + nl;
        if (high != p + chunk.size()) {
            const qint64 start = lastLineFeed >= 0 ? lastLineFeed + 1 : at + (high - p);
            return ReadSpan(source, start, kSampleSize);
        }
    }
    return {};
}

} // namespace

DetectedEncoding DetectEncoding(QByteArrayView bytes) {
    return Detect(bytes.first(std::min<qsizetype>(bytes.size(), 4)), Samples(bytes),
                  [&] { return NonAsciiSample(bytes); });
}

DetectedEncoding DetectEncoding(const ByteSource& source) {
    const qint64 size = source.Size();
    if (size <= 3 * kSampleSize)
        return DetectEncoding(ReadSpan(source, 0, size));
    const QByteArray first = ReadSpan(source, 0, kSampleSize);
    const QByteArray middle = ReadSpan(source, size / 2, kSampleSize + kLineSearch);
    const QByteArray last = ReadSpan(source, size - kSampleSize, kSampleSize);
    QByteArray nonAscii;
    return Detect(QByteArrayView(first).first(std::min<qsizetype>(first.size(), 4)),
                  {first, SampleFrom(middle), SampleFrom(last)}, [&]() -> QByteArrayView {
                      nonAscii = NonAsciiSample(source);
                      return nonAscii;
                  });
}

} // namespace lirabo
