#pragma once
// RTF shapes that stress the reader's memory rather than its speed: one group
// that holds the whole text, and a document of many pictures. The same seed
// always gives the same bytes.

#include <QByteArray>
#include <cstdint>

namespace lirabo::bench {

// About `bytes` bytes of Latin text in a single group after the font and
// colour tables, so that the document is one paragraph: words with bold,
// italic, colour and font changes, \'hh accents and \u dashes among them.
QByteArray GenerateGiantGroupRtf(std::uint64_t seed, qsizetype bytes);

// About `bytes` bytes of short captioned paragraphs, each followed by a PNG
// picture in hex (noise, so that it does not compress), shown at its own size.
QByteArray GeneratePicturesRtf(std::uint64_t seed, qsizetype bytes);

} // namespace lirabo::bench
