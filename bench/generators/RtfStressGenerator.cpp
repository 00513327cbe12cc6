/*
 * Builds RTF documents of a requested size that load a reader's memory; the same arguments give
 * the same bytes, and each shape takes its randomness from a Prng seeded from its seed argument.
 * Most shapes go through Repeated, which writes a minimal header and calls a unit lambda until the
 * size is reached, or through Table, which fills one declared table before a single line of text.
 * The picture document instead builds eight noise PNGs by hand, with their CRCs and zlib data, and
 * repeats them. Most loops check the size before appending, so outputs stop at the first unit that
 * reaches bytes.
 */
#include "bench/generators/RtfStressGenerator.h"

#include "bench/generators/Prng.h"

#include <array>
#include <vector>

namespace lirabo::bench {

namespace {

// Table-driven CRC-32 in the reflected form PNG uses for its chunk checks; the table is built
// once, on first call, each entry being one byte shifted through eight rounds.
std::uint32_t Crc32(const QByteArray& bytes) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char b : bytes)
        c = table[(c ^ static_cast<unsigned char>(b)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// PNG stores chunk lengths, image sizes and CRCs with the most significant byte first.
void AppendBigEndian(QByteArray& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>(v >> shift & 0xFF);
}

// The length counts the data only, while the CRC covers the four type letters and the data
// together, which is why they are joined in typed first.
void AppendChunk(QByteArray& out, const char* type, const QByteArray& data) {
    AppendBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const QByteArray typed = QByteArray(type) + data;
    out += typed;
    AppendBigEndian(out, Crc32(typed));
}

// An RGB PNG of noise.
QByteArray NoisePng(Prng& rng, int width, int height) {
    // Each scanline is a filter-type byte followed by three random bytes per pixel, so a 120-pixel
    // row is 361 bytes.
    QByteArray raw;
    raw.reserve(static_cast<qsizetype>(height) * (1 + 3 * width));
    for (int y = 0; y < height; ++y) {
        raw += '\0'; // no filter
        for (int x = 0; x < 3 * width; ++x)
            raw += static_cast<char>(rng.Next() & 0xFF);
    }
    QByteArray ihdr;
    AppendBigEndian(ihdr, static_cast<std::uint32_t>(width));
    AppendBigEndian(ihdr, static_cast<std::uint32_t>(height));
    ihdr += QByteArray("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, no interlace
    QByteArray png("\x89PNG\r\n\x1a\n");
    AppendChunk(png, "IHDR", ihdr);
    AppendChunk(png, "IDAT", qCompress(raw, 1).mid(4)); // qCompress puts a size first
    AppendChunk(png, "IEND", {});
    return png;
}

// A lowercase letter, most often one of the first six, so that some letters
// are more common than others as in any text.
char Letter(Prng& rng) {
    // The letters a–f come up with 0.7 + 0.3 × 6/26 ≈ 0.77 probability, about 12.8 % each; every
    // other letter comes up about 1.2 % of the time.
    return static_cast<char>('a' + (rng.Chance(0.7) ? rng.Between(0, 5) : rng.Between(0, 25)));
}

void AppendLetters(Prng& rng, QByteArray& out, int lo, int hi) {
    for (int n = rng.Between(lo, hi); n > 0; --n)
        out += Letter(rng);
}

// A run or paragraph shape: a header, then `unit` written again and again until
// the document holds about `bytes` bytes.
template <typename Unit>
QByteArray Repeated(std::uint64_t seed, qsizetype bytes, const Unit& unit) {
    // Units are appended only after the size check, so the document ends at most one unit past
    // bytes before the closing brace.
    Prng rng(seed);
    QByteArray out;
    out.reserve(bytes + 256);
    out += "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\r\n";
    while (out.size() < bytes)
        unit(rng, out);
    out += "}\r\n";
    return out;
}

} // namespace

QByteArray GenerateGiantGroupRtf(std::uint64_t seed, qsizetype bytes) {
    Prng rng(seed);
    static const char* const kWords[] = {"the",   "reader", "opens", "a",     "page",  "of",
                                         "text",  "and",    "keeps", "its",   "place", "while",
                                         "lines", "wrap",   "under", "light", "words", "run"};
    static const char* const kChanges[] = {"\\b ",   "\\b0 ",  "\\i ",    "\\i0 ",
                                           "\\cf1 ", "\\cf0 ", "\\f1 ",   "\\f0 ",
                                           "\\ul ",  "\\ul0 ", "\\fs28 ", "\\fs24 "};
    QByteArray out;
    out.reserve(bytes + 256);
    out += "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New Roman;}}"
           "{\\colortbl;\\red160\\green0\\blue0;}\r\n{\\uc1 ";
    while (out.size() < bytes) {
        const double kind = rng.Uniform();
        if (kind < 0.02)
            out += kChanges[rng.Between(0, 11)];
        else if (kind < 0.05)
            out += rng.Chance(0.5) ? "\\'e9" : "\\'fc";
        else if (kind < 0.06)
            out += "\\u8212?";
        else
            out += kWords[rng.Between(0, 17)];
        // This space ends a control word such as \b0 or separates words as text; after a change
        // that already ends in a space, it is text.
        out += ' ';
        if (rng.Chance(0.02))
            out += "\r\n"; // writers wrap long lines; RTF ignores the break
    }
    out += "}}\r\n";
    return out;
}

QByteArray GeneratePicturesRtf(std::uint64_t seed, qsizetype bytes) {
    Prng rng(seed);
    std::vector<QByteArray> pictures;
    // Eight pictures are made once and reused. Their noise and sizes are drawn from rng before any
    // caption draw, so the picture set depends only on the seed.
    for (int i = 0; i < 8; ++i) {
        const int width = rng.Between(120, 240), height = rng.Between(90, 180);
        const QByteArray hex = NoisePng(rng, width, height).toHex();
        QByteArray rtf = "{\\pict\\pngblip\\picw" + QByteArray::number(width) + "\\pich" +
                         QByteArray::number(height) + "\r\n";
        // Lines of 128 hex digits, which is 64 PNG bytes each.
        for (qsizetype at = 0; at < hex.size(); at += 128)
            rtf += hex.mid(at, 128) + "\r\n";
        rtf += '}';
        pictures.push_back(rtf);
    }
    QByteArray out;
    out.reserve(bytes + 65536);
    out += "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\r\n";
    // Figure numbers count from 1, with one picture per caption chosen at random from the eight.
    for (int n = 1; out.size() < bytes; ++n) {
        out += "\\pard\\qc Figure " + QByteArray::number(n) + "\\par\r\n";
        out += pictures[static_cast<std::size_t>(rng.Between(0, 7))];
        out += "\\par\r\n";
    }
    out += "}\r\n";
    return out;
}

QByteArray GenerateRunGroupsRtf(std::uint64_t seed, qsizetype bytes) {
    // Each unit writes a bold group and then a plain group, as in {\b ab}{c }; 2 % of units end
    // with a line break.
    return Repeated(seed, bytes, [](Prng& rng, QByteArray& out) {
        out += "{\\b ";
        AppendLetters(rng, out, 1, 2);
        out += "}{";
        AppendLetters(rng, out, 1, 2);
        if (rng.Chance(0.3))
            out += ' ';
        out += '}';
        if (rng.Chance(0.02))
            out += "\r\n"; // between groups, where RTF ignores it
    });
}

QByteArray GenerateRunTogglesRtf(std::uint64_t seed, qsizetype bytes) {
    return Repeated(seed, bytes, [](Prng& rng, QByteArray& out) {
        // No groups are used: control words switch bold on and off, so every word becomes a
        // separate run within one paragraph.
        out += "\\b ";
        AppendLetters(rng, out, 1, 3);
        out += "\\b0 ";
        AppendLetters(rng, out, 1, 3);
        out += ' ';
        if (rng.Chance(0.02))
            out += "\r\n";
    });
}

QByteArray GenerateTinyParagraphsRtf(std::uint64_t seed, qsizetype bytes) {
    return Repeated(seed, bytes, [](Prng& rng, QByteArray& out) {
        // 15 % of paragraphs are empty and the rest hold one or two letters; with \par and CRLF,
        // that is 6, 7 or 8 bytes each.
        if (!rng.Chance(0.15))
            AppendLetters(rng, out, 1, 2);
        out += "\\par\r\n";
    });
}

namespace {

// A document whose `table` is `entry(i)` for i = 0, 1, ... until it holds about
// `bytes` bytes, then a line of text.
template <typename Entry> QByteArray Table(qsizetype bytes, const char* table, const Entry& entry) {
    // The table group stays open while entries are added and is closed by the '}' after the loop;
    // the trailing line refers to list 1 through \ls1 and closes the document.
    QByteArray out;
    out.reserve(bytes + 256);
    out += "{\\rtf1\\ansi\\deff0";
    out += table;
    for (int i = 0; out.size() < bytes; ++i)
        entry(i, out);
    out += '}';
    out += "\r\n\\pard\\ls1 Text after the table.\\par}\r\n";
    return out;
}

} // namespace

QByteArray GenerateColourTableRtf(qsizetype bytes) {
    // Each entry adds sixteen empty colour definitions.
    return Table(bytes, "{\\colortbl", [](int, QByteArray& out) { out += ";;;;;;;;;;;;;;;;"; });
}

QByteArray GenerateFontTableRtf(qsizetype bytes) {
    // Font i is declared on its own, so for i = 12 the entry is {\f12 F;}.
    return Table(bytes, "{\\fonttbl",
                 [](int i, QByteArray& out) { out += "{\\f" + QByteArray::number(i) + " F;}"; });
}

QByteArray GenerateListTableRtf(qsizetype bytes) {
    // The lambda fills two tables in step: list i + 1 goes into the list table through Table, and
    // its override, which maps \ls to the same id, goes into overrides, so both hold ids 1, 2, 3
    // and so on.
    QByteArray overrides = "{\\*\\listoverridetable";
    // The lists take about two thirds of the bytes, their overrides the rest.
    QByteArray out =
        Table(bytes * 2 / 3, "{\\*\\listtable", [&overrides](int i, QByteArray& lists) {
            const QByteArray id = QByteArray::number(i + 1);
            lists += "{\\list{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}}\\listid" + id + "}";
            overrides += "{\\listoverride\\listid" + id + "\\ls" + id + "}";
        });
    // The overrides come right after the list table.
    const qsizetype at = out.indexOf("\r\n\\pard");
    overrides += '}';
    out.insert(at, overrides);
    return out;
}

QByteArray GenerateDistinctFormatsRtf(qsizetype bytes) {
    int i = 0;
    // Seed 0 is fixed, and i lives outside the lambda, so font numbers keep rising across units:
    // \f0 a, \f1 b and so on, one letter per new font.
    return Repeated(0, bytes, [&i](Prng& rng, QByteArray& out) {
        out += "\\f" + QByteArray::number(i++) + ' ';
        out += Letter(rng);
    });
}

QByteArray GenerateUnicodeFallbackRtf(std::uint64_t seed, qsizetype bytes) {
    return Repeated(seed, bytes, [](Prng& rng, QByteArray& out) {
        if (out.size() < 64)
            out += "\\uc2";
        // Code points 0x4E00 to 0x9FA5 are 19968 to 40869 in decimal, always five digits, and the
        // space ends the number.
        out += "\\u" + QByteArray::number(rng.Between(0x4E00, 0x9FA5)) + " ";
        AppendLetters(rng, out, 2, 2);
        if (rng.Chance(0.02))
            out += "\r\n";
    });
}

} // namespace lirabo::bench
