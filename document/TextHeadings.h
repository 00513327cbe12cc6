#pragma once
// Chapter headings: the rules that tell a heading line from text, and the
// choice of which rules a document supports.
//
// A heading is a line of its own: at most four leading blanks (ASCII or
// U+3000), the heading word, then at most kMaxTitleChars characters to the
// line's end. The words: 第 + a number (Arabic, full-width or Chinese) + 章, 回,
// 节, 集 or 篇 (a chapter) or 卷 or 部 with a title (a volume); 卷 + a number with
// a title (a volume); 序章, 序言, 楔子, 引子, 前言, 后记, 尾声, 终章, 番外, 番外篇;
// Chapter or Part with a number and Prologue or Epilogue for Latin text; any
// of these inside 【】, [], 〖〗 or 「」. Words that only look like one (第二天,
// 第一封信, 第三节课, 集合, 部分, 回合, 第二部 without a title) are not headings.
//
// Every line that matches is a candidate; ChooseHeadings keeps the rules the
// document supports as a whole.

#include <QString>
#include <QStringView>
#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace lirabo {

// The rule a heading line matched; ChooseHeadings keeps or drops a rule whole.
enum class HeadingRule : std::uint8_t {
    NumberedChapter, // 第N章
    NumberedHui,     // 第N回
    NumberedSection, // 第N节
    NumberedEpisode, // 第N集
    NumberedPiece,   // 第N篇
    NumberedVolume,  // 第N卷 / 第N部, 卷N, with a title
    Named,           // 序章, 楔子, 番外…
    LatinChapter,    // Chapter N
    LatinPart,       // Part N
    LatinNamed,      // Prologue, Epilogue
    Outline,         // an RTF paragraph of an outline level or a heading style
};
inline constexpr int kHeadingRules = 11;

inline constexpr int kMaxLeadingBlanks = 4;
inline constexpr int kMaxTitleChars = 30;
// A heading line is never longer than this (blanks and word included); the
// block pass decodes no more of a line.
inline constexpr int kMaxHeadingLineChars = 56;

struct HeadingLine {
    HeadingRule rule = HeadingRule::NumberedChapter;
    std::uint8_t level = 1; // 0 for a volume (卷, 部, Part), which holds the chapters after it
    QString text;           // the line, blanks trimmed
};

// The heading `line` (without its line break) is, if it is one.
std::optional<HeadingLine> MatchHeadingLine(QStringView line);

struct Heading {
    qint64 offset = 0; // UTF-16 offset of the line's start in the document as opened
    HeadingRule rule = HeadingRule::NumberedChapter;
    std::uint8_t level = 1;
    QString text;
    bool operator==(const Heading&) const = default;
};

using Headings = std::vector<Heading>;

// The candidates (in document order) of the rules the document supports: a
// chapter rule with at least two matches that are not packed line after line
// (most of them at least kMinChapterUnits apart), and the volume and named
// rules beside such a rule. When no rule passes, every candidate is kept, so
// a book of headings only lists every line.
inline constexpr qint64 kMinChapterUnits = 64;
Headings ChooseHeadings(Headings candidates);

// Where the reader is among `headings`, the top line at `top` (an offset of
// the document as opened): the heading of the chapter holding it (the last at
// or before it); the next heading after it; the one to go back to: the
// current chapter's start, or the one before when the top line is its heading.
// Nothing before the first heading or past the last.
std::optional<std::size_t> CurrentHeading(const Headings& headings, qint64 top);
std::optional<std::size_t> NextHeading(const Headings& headings, qint64 top);
std::optional<std::size_t> PreviousHeading(const Headings& headings, qint64 top);

// The headings among paragraphs of text (RTF without outline levels): each
// paragraph a line, its offset where it starts.
class ParagraphHeadings {
public:
    void Add(qint64 offset, QStringView paragraph);
    Headings Take() { return ChooseHeadings(std::move(candidates_)); }

private:
    Headings candidates_;
};

// What the block pass looks for at a line start, in the bytes of one encoding:
// the encoded line feed, the blanks and the first two characters of every
// heading word (第 and a digit, 后记, Ch…). A line whose first bytes match none
// is never decoded.
class HeadingLeads {
public:
    // Nothing to look for (Usable() false) in an encoding that cannot write a
    // line feed as one code unit with a 0x0A byte.
    explicit HeadingLeads(const QString& encoding);

    [[nodiscard]] bool Usable() const { return unit_ > 0; }
    // Bytes of a code unit for the line feed's alignment (UTF-16: 2), 1 elsewhere.
    [[nodiscard]] int Unit() const { return unit_; }
    [[nodiscard]] const QByteArray& LineFeed() const { return lineFeed_; }
    // Where the 0x0A byte lies in the encoded line feed.
    [[nodiscard]] int LineFeedByte() const { return lineFeedByte_; }
    // Whether a line starting at `p` (`n` bytes readable) may be a heading.
    // Inline: the pass asks it at every line start.
    [[nodiscard]] bool MayStartHeading(const unsigned char* p, qint64 n) const {
        qint64 at = 0;
        for (int blanks = 0; at < n; ++blanks) {
            const unsigned char b = p[at];
            // Most lines start with blanks, which no heading word does: the
            // words are looked through only where a blank is not.
            const int blank = blankFirst_[b] ? StartsWithOne(blanks_, p + at, n - at) : 0;
            if (blank == 0 || blankMayLead_) {
                if (MayLead(p + at, n - at) && StartsWithOne(leads_[b], p + at, n - at) != 0)
                    return true;
                if (blank == 0)
                    return false;
            }
            if (blanks == kMaxLeadingBlanks)
                return false;
            at += blank;
        }
        return false;
    }

private:
    // A character's or two characters' bytes in the encoding.
    struct Encoded {
        std::array<unsigned char, 8> bytes{};
        int size = 0;
    };
    // The size of the one of `all` that `p` starts with, 0 for none.
    static int StartsWithOne(const std::vector<Encoded>& all, const unsigned char* p, qint64 n) {
        for (const Encoded& e : all) {
            if (e.bytes[0] != p[0] || n < e.size)
                continue;
            // A few bytes compared in line: a call to memcmp at every line start costs more.
            int k = 1;
            while (k < e.size && e.bytes[static_cast<std::size_t>(k)] == p[k])
                ++k;
            if (k == e.size)
                return e.size;
        }
        return 0;
    }

    // Whether some heading word starts with the bytes at `p`'s first two (or one, at the end).
    [[nodiscard]] bool MayLead(const unsigned char* p, qint64 n) const {
        const std::size_t pair = std::size_t{p[0]} << 8 | (n > 1 ? p[1] : 0);
        return n > 1 ? leadPairs_.test(pair) : !leads_[p[0]].empty();
    }

    std::array<bool, 256> blankFirst_{};
    bool blankMayLead_ = false;    // a blank's bytes begin some heading word
    std::bitset<65536> leadPairs_; // the first two bytes of every heading word (any second byte
                                   // after a one-byte word)
    std::vector<Encoded> blanks_;
    // The first two characters of every heading word, by their first byte.
    std::array<std::vector<Encoded>, 256> leads_;
    QByteArray lineFeed_;
    int lineFeedByte_ = 0;
    int unit_ = 0;
};

} // namespace lirabo
