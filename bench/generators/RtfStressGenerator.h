#pragma once
// RTF shapes that stress the reader's memory rather than its speed: one group
// that holds the whole text, a document of many pictures, paragraphs made of
// runs of a letter or two, and paragraphs of a letter or two. The same seed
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

// About `bytes` bytes of one paragraph made of tiny groups: a bold group of
// one or two letters, then a plain one of one or two letters (a space after
// some of them), as in {\b ab}{c }, so that every group is a run of its own.
QByteArray GenerateRunGroupsRtf(std::uint64_t seed, qsizetype bytes);

// About `bytes` bytes of one paragraph where bold goes on and off around
// words of one to three letters, as in \b ab\b0 cd , without any group:
// a run for every word.
QByteArray GenerateRunTogglesRtf(std::uint64_t seed, qsizetype bytes);

// About `bytes` bytes of paragraphs of one or two letters, some of them
// empty, one \par a line: six to eight bytes a paragraph.
QByteArray GenerateTinyParagraphsRtf(std::uint64_t seed, qsizetype bytes);

// Tables that a document declares and hardly uses, about `bytes` bytes each:
// a colour table of nothing but semicolons (an automatic colour each), a
// font table of one-letter fonts, and a list table of one-level lists with
// an override each; then a line of text.
QByteArray GenerateColourTableRtf(qsizetype bytes);
QByteArray GenerateFontTableRtf(qsizetype bytes);
QByteArray GenerateListTableRtf(qsizetype bytes);

// About `bytes` bytes of one paragraph whose every letter is in a format of
// its own: a font index no other letter has, \f0 a\f1 b ...
QByteArray GenerateDistinctFormatsRtf(qsizetype bytes);

// About `bytes` bytes of text written as \u characters, each with the
// \uc fallback that readers skip: \uc2\u20320 ab, then \u20320 ab ...
QByteArray GenerateUnicodeFallbackRtf(std::uint64_t seed, qsizetype bytes);

} // namespace lirabo::bench
