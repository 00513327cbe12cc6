#pragma once
// Novel-like Chinese text for the benchmark: hanzi drawn from a Zipf–Mandelbrot
// distribution over a few thousand common characters (most frequent first),
// clauses and sentences closed by Chinese punctuation, dialogue in “”,
// paragraphs of 50–600 characters and a "第N章 …" heading every few dozen
// paragraphs. The same seed always gives the same text.

#include "bench/generators/Prng.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace lirabo::bench {

class NovelGenerator {
public:
    explicit NovelGenerator(std::uint64_t seed);

    struct Paragraph {
        QString text; // without indent or line break
        bool heading = false;
    };
    Paragraph Next();

    // Number of distinct hanzi the generator draws from.
    [[nodiscard]] std::size_t AlphabetSize() const { return hanzi_.size(); }

private:
    char16_t Hanzi();
    QString Sentence(int chars);

    Prng rng_;
    std::vector<char16_t> hanzi_;
    std::vector<double> cumulative_; // of the Zipf weights, normalised to 1
    int chapter_ = 0;
    int untilHeading_ = 0;
};

enum class TextEncoding { Gbk, Utf8 };

// A plain-text novel of about `bytes` bytes: paragraphs indented by two
// full-width spaces, lines ended by `newline`.
QByteArray GeneratePlainNovel(std::uint64_t seed, qsizetype bytes, TextEncoding encoding,
                              const char* newline);

// Writes `text` again and again to a new file at `path` until it holds
// `bytes`, cut after the last line end within them: a novel of gigabytes.
// False when it cannot be written.
bool WriteRepeatedText(const QString& path, const QByteArray& text, qint64 bytes);

// An RTF novel of about `bytes` bytes in code page 936: every hanzi as two \'hh
// escapes, centred bold headings, first-line indents, and bold, italic,
// coloured and resized runs.
QByteArray GenerateRtfNovel(std::uint64_t seed, qsizetype bytes);

} // namespace lirabo::bench
