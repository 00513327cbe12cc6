/*
 * Recognises chapter-heading lines and chooses which of them to keep. MatchHeadingLine trims a
 * line and unwraps a bracketed word, then MatchWord hands it to the numbered (第…章, 卷三), named (序章,
 * 番外) or Latin (Chapter, Part, Prologue) matchers, each of which checks what follows with
 * TitleFits. ChooseHeadings keeps a rule only if the median gap between its candidates is wide
 * enough, and CurrentHeading, NextHeading and PreviousHeading search a list ordered by offset.
 * ParagraphHeadings::Add feeds candidates paragraph by paragraph, and HeadingLeads works out, for
 * one encoding, which first bytes may start a heading so that only those lines need decoding.
 */
#include "document/TextHeadings.h"

#include "base/Encodings.h"

#include <QStringEncoder>
#include <algorithm>
#include <cstring>

namespace lirabo {
namespace {

// The ideographic space U+3000 counts as a blank along with space and tab, both when trimming a
// line and when skipping its indent.
bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\u3000';
}

// What may stand between a heading word and its title.
bool IsSeparator(QChar c) {
    static constexpr char16_t kSeparators[] = u" \t\u3000:：、,，.．·・-－—–_(（《「【\"“'‘~～|";
    // The end - 1 leaves out the literal's terminating NUL, so U+0000 is never taken as a
    // separator; the same is done for kChinese below.
    return std::find(std::begin(kSeparators), std::end(kSeparators) - 1, c.unicode()) !=
           std::end(kSeparators) - 1;
}

bool IsNumberChar(QChar c) {
    static constexpr char16_t kChinese[] =
        u"〇零一二两三四五六七八九十百千万壹贰叁肆伍陆柒捌玖拾佰仟廿卅";
    const char16_t u = c.unicode();
    // ASCII digits, fullwidth digits and Chinese numerals may be mixed in one run, e.g. "1十"
    // counts as two number characters.
    return (u >= u'0' && u <= u'9') || (u >= u'０' && u <= u'９') ||
           std::find(std::begin(kChinese), std::end(kChinese) - 1, u) != std::end(kChinese) - 1;
}

bool IsRoman(QChar c) {
    // No order or case is checked, so "xiv" and "ivx" both pass as roman numerals.
    return QStringView(u"IVXLCDMivxlcdm").contains(c);
}

// A few numbers written out, as Latin chapters have them.
bool IsNumberWord(QStringView w) {
    static constexpr const char16_t* kWords[] = {
        u"one",     u"two",     u"three",     u"four",     u"five",     u"six",      u"seven",
        u"eight",   u"nine",    u"ten",       u"eleven",   u"twelve",   u"thirteen", u"fourteen",
        u"fifteen", u"sixteen", u"seventeen", u"eighteen", u"nineteen", u"twenty",   u"thirty",
        u"forty",   u"fifty",   u"sixty",     u"seventy",  u"eighty",   u"ninety",   u"hundred",
    };
    // Whole-word, case-insensitive match against the table; a dashed word is split at its first
    // dash and both halves must be number words, so "Twenty-One" passes, and so does "one-two".
    for (const char16_t* word : kWords) {
        if (w.compare(QStringView(word), Qt::CaseInsensitive) == 0)
            return true;
    }
    // twenty-one and the like
    if (const qsizetype dash = w.indexOf(u'-'); dash > 0)
        return IsNumberWord(w.left(dash)) && IsNumberWord(w.mid(dash + 1));
    return false;
}

// A word directly after a chapter unit that makes it an ordinary word: 第三节课,
// 第二集合, 第一部分, 第五回合.
bool FormsWord(QChar unit, QChar next) {
    // Only these units have exclusion lists: 章 has none, so a line such as 第三章节 is not turned down
    // here.
    switch (unit.unicode()) {
    case u'节':
        return QStringView(u"课目日点").contains(next);
    case u'集':
        return QStringView(u"合团体中市训会结").contains(next);
    case u'回':
        return QStringView(u"合家来去到头答复应忆").contains(next);
    case u'部':
        return QStringView(u"分门队长下位件").contains(next);
    case u'篇':
        return QStringView(u"幅").contains(next);
    case u'卷':
        return QStringView(u"入起").contains(next);
    default:
        return false;
    }
}

// What follows a heading word: nothing, or a title of at most kMaxTitleChars.
// `needsTitle` for 卷 and 部, which alone are too often ordinary words;
// `needsSeparator` where the word would run on into ordinary text.
bool TitleFits(QStringView tail, bool needsTitle, bool needsSeparator) {
    // A tail longer than kMaxTitleChars, or one holding 。 or ；, reads as a sentence rather than a
    // title.
    if (tail.size() > kMaxTitleChars || tail.contains(u'。') || tail.contains(u'；'))
        return false;
    if (tail.isEmpty())
        return !needsTitle;
    if (needsSeparator && !IsSeparator(tail.front()))
        return false;
    if (needsTitle) {
        // Skip the separators and require something after them, so "：" alone is no title while
        // "：风起" is.
        qsizetype i = 0;
        while (i < tail.size() && IsSeparator(tail[i]))
            ++i;
        return i < tail.size();
    }
    return true;
}

// The number at the start of `s`: its length, 0 for none.
qsizetype NumberLength(QStringView s) {
    // Counts leading number characters only; the value is never worked out.
    qsizetype i = 0;
    while (i < s.size() && IsNumberChar(s[i]))
        ++i;
    return i;
}

std::optional<HeadingLine> MatchWord(QStringView s);

// 第 + number + unit; `s` starts after 第.
std::optional<HeadingLine> MatchNumbered(QStringView s) {
    // One optional space is allowed on each side of the number: "第 12 章" reads the space, "12",
    // the space, then the unit 章. A number of more than 12 characters is refused.
    qsizetype i = 0;
    if (i < s.size() && s[i] == u' ')
        ++i;
    const qsizetype digits = NumberLength(s.mid(i));
    if (digits == 0 || digits > 12)
        return std::nullopt;
    i += digits;
    if (i < s.size() && s[i] == u' ')
        ++i;
    // With no unit after the number, as in "第三", the line is no heading.
    if (i >= s.size())
        return std::nullopt;
    const QChar unit = s[i];
    const QStringView tail = s.mid(i + 1);
    // The excluded pairs come from FormsWord, e.g. 第一部分 stops here because 分 follows 部.
    if (!tail.isEmpty() && FormsWord(unit, tail.front()))
        return std::nullopt;
    HeadingLine line;
    switch (unit.unicode()) {
    case u'章':
        line.rule = HeadingRule::NumberedChapter;
        break;
    case u'回':
        line.rule = HeadingRule::NumberedHui;
        break;
    case u'节':
        line.rule = HeadingRule::NumberedSection;
        break;
    case u'集':
        line.rule = HeadingRule::NumberedEpisode;
        break;
    case u'篇':
        line.rule = HeadingRule::NumberedPiece;
        break;
    case u'卷':
    case u'部':
        line.rule = HeadingRule::NumberedVolume;
        line.level = 0;
        break;
    default:
        return std::nullopt;
    }
    // A level of 0 makes TitleFits demand a separator and then a title: 第二卷 alone fails, 第二卷：风起
    // passes.
    const bool volume = line.level == 0;
    if (!TitleFits(tail, volume, volume))
        return std::nullopt;
    return line;
}

bool StartsWithWord(QStringView s, QStringView word, Qt::CaseSensitivity cs = Qt::CaseSensitive) {
    return s.startsWith(word, cs);
}

// The first listed name that starts the line decides: if its title does not fit, no shorter name
// is tried.
std::optional<HeadingLine> MatchNamed(QStringView s) {
    // Longest first: 番外篇 before 番外.
    static constexpr const char16_t* kNames[] = {u"番外篇", u"序章", u"序言", u"楔子", u"引子",
                                                 u"前言",   u"后记", u"尾声", u"终章", u"番外"};
    for (const char16_t* name : kNames) {
        const QStringView word(name);
        if (!StartsWithWord(s, word))
            continue;
        QStringView tail = s.mid(word.size());
        // Both 番外 and 番外篇 may carry a number before the title, so "番外二：归来" leaves "：归来" to check.
        if (word.startsWith(u"番外"))
            tail = tail.mid(NumberLength(tail)); // 番外一, 番外2
        // A separator must follow the name, so "序言中" fails while "前言" alone and "序章 初遇" pass.
        if (!TitleFits(tail, false, true))
            return std::nullopt;
        return HeadingLine{HeadingRule::Named, 1, {}};
    }
    return std::nullopt;
}

std::optional<HeadingLine> MatchLatin(QStringView s) {
    for (const auto& [word, rule, level] :
         {std::tuple{QStringView(u"chapter"), HeadingRule::LatinChapter, 1},
          std::tuple{QStringView(u"part"), HeadingRule::LatinPart, 0}}) {
        // The word must be followed by exactly one space, so "Chapter12" and "Chapter" alone fail.
        if (!StartsWithWord(s, word, Qt::CaseInsensitive) || s.size() <= word.size() ||
            s[word.size()] != u' ')
            continue;
        QStringView rest = s.mid(word.size() + 1);
        qsizetype n = 0;
        // The number runs to the next space or to a separator other than '-', checked from its
        // second character: "Chapter 12: Title" gives "12", and "Chapter Twenty-One" keeps the
        // dash inside the word.
        while (n < rest.size() && rest[n] != u' ' &&
               !(n > 0 && IsSeparator(rest[n]) && rest[n] != u'-'))
            ++n;
        const QStringView number = rest.left(n);
        const bool digits = !number.isEmpty() && std::all_of(number.begin(), number.end(),
                                                             [](QChar c) { return c.isDigit(); });
        const bool roman = !number.isEmpty() && std::all_of(number.begin(), number.end(), IsRoman);
        // The number may be digits (any Unicode digit), roman letters or a number word; "Part II"
        // matches as LatinPart at level 0.
        if (!digits && !roman && !IsNumberWord(number))
            return std::nullopt;
        if (!TitleFits(rest.mid(n), false, true))
            return std::nullopt;
        return HeadingLine{rule, static_cast<std::uint8_t>(level), {}};
    }
    // "Prologue" alone or "Epilogue: Home" passes, but "Prologues" fails because 's' is no
    // separator.
    for (const QStringView word : {QStringView(u"prologue"), QStringView(u"epilogue")}) {
        if (StartsWithWord(s, word, Qt::CaseInsensitive) &&
            TitleFits(s.mid(word.size()), false, true))
            return HeadingLine{HeadingRule::LatinNamed, 1, {}};
    }
    return std::nullopt;
}

// `s` starts with the heading word (no blanks before it).
std::optional<HeadingLine> MatchWord(QStringView s) {
    if (s.isEmpty())
        return std::nullopt;
    switch (s.front().unicode()) {
    case u'第':
        return MatchNumbered(s.mid(1));
    // The number must follow 卷 directly, with no space, and a separator and a title are both
    // required: "卷三 长安" passes, "卷三" fails.
    case u'卷': {
        // 卷三 with a title; 卷 alone starts many an ordinary line.
        const qsizetype digits = NumberLength(s.mid(1));
        if (digits == 0 || digits > 12 || !TitleFits(s.mid(1 + digits), true, true))
            return std::nullopt;
        return HeadingLine{HeadingRule::NumberedVolume, 0, {}};
    }
    default:
        break;
    }
    // Named words are tried before Latin ones; a line beginning with neither gives nothing.
    if (auto named = MatchNamed(s))
        return named;
    return MatchLatin(s);
}

// The closing bracket of an opening one, or 0.
char16_t Closing(QChar open) {
    // Only these four opening brackets are unwrapped; other bracket kinds fall through to matching
    // the whole text.
    switch (open.unicode()) {
    case u'【':
        return u'】';
    case u'[':
        return u']';
    case u'〖':
        return u'〗';
    case u'「':
        return u'」';
    default:
        return 0;
    }
}

} // namespace

std::optional<HeadingLine> MatchHeadingLine(QStringView line) {
    qsizetype end = line.size();
    // Trailing '\r' is trimmed with the blanks, so a line still carrying its '\r\n' separator
    // matches the same way.
    while (end > 0 && (IsBlank(line[end - 1]) || line[end - 1] == u'\r'))
        --end;
    qsizetype start = 0;
    while (start < end && IsBlank(line[start]))
        ++start;
    // The length limit is checked on `end`, which still counts the leading blanks.
    if (start > kMaxLeadingBlanks || start == end || end > kMaxHeadingLineChars)
        return std::nullopt;
    const QStringView text = line.mid(start, end - start);
    std::optional<HeadingLine> found;
    if (const char16_t close = Closing(text.front())) {
        // 【第一章】 初见, [楔子]: the word inside the brackets, the title inside or after.
        const qsizetype at = text.indexOf(QChar(close));
        // A missing closing bracket gives -1 and an empty pair gives 1; both are refused.
        if (at < 2)
            return std::nullopt;
        // The text after the bracket is joined with one space, so "【第一章】 初见" is matched as "第一章
        // 初见" and "[楔子]" as "楔子".
        QString inner = text.mid(1, at - 1).trimmed().toString();
        const QStringView after = text.mid(at + 1).trimmed();
        if (!after.isEmpty())
            inner += u' ' + after.toString();
        found = MatchWord(inner);
    } else {
        found = MatchWord(text);
    }
    // The stored text is the trimmed line as written, brackets included.
    if (found)
        found->text = text.toString();
    return found;
}

Headings ChooseHeadings(Headings candidates) {
    std::array<std::vector<qint64>, kHeadingRules> offsets;
    // Offsets are grouped by rule in the candidates' order, and gaps are taken between neighbours
    // in that order.
    for (const Heading& h : candidates)
        offsets[static_cast<std::size_t>(h.rule)].push_back(h.offset);
    const auto spaced = [&](HeadingRule rule) {
        const std::vector<qint64>& at = offsets[static_cast<std::size_t>(rule)];
        if (at.size() < 2)
            return false;
        std::vector<qint64> gaps;
        gaps.reserve(at.size() - 1);
        for (std::size_t i = 1; i < at.size(); ++i)
            gaps.push_back(at[i] - at[i - 1]);
        // The element at index size / 2 is the median, or for an even count the upper of the two
        // middles: offsets 0, 100, 5000 and 10000 give gaps 100, 4900 and 5000, and 4900 is
        // compared with kMinChapterUnits.
        const auto middle = gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2);
        std::nth_element(gaps.begin(), middle, gaps.end());
        return *middle >= kMinChapterUnits;
    };
    std::array<bool, kHeadingRules> keep{};
    bool anyChapterRule = false;
    for (const HeadingRule rule :
         {HeadingRule::NumberedChapter, HeadingRule::NumberedHui, HeadingRule::NumberedSection,
          HeadingRule::NumberedEpisode, HeadingRule::NumberedPiece, HeadingRule::LatinChapter}) {
        keep[static_cast<std::size_t>(rule)] = spaced(rule);
        anyChapterRule = anyChapterRule || keep[static_cast<std::size_t>(rule)];
    }
    // Volumes and front and back matter go with the chapters; alone, they must
    // be spaced like chapters themselves.
    for (const HeadingRule rule : {HeadingRule::NumberedVolume, HeadingRule::Named,
                                   HeadingRule::LatinPart, HeadingRule::LatinNamed}) {
        const std::size_t r = static_cast<std::size_t>(rule);
        // A rule with no candidates is never kept; with a chapter rule kept, every present volume
        // or named rule goes along.
        keep[r] = !offsets[r].empty() && (anyChapterRule || spaced(rule));
    }
    // When no rule passes, every candidate is returned unfiltered rather than none.
    if (std::none_of(keep.begin(), keep.end(), [](bool k) { return k; }))
        return candidates;
    // erase_if keeps the order of the remaining candidates.
    std::erase_if(candidates,
                  [&](const Heading& h) { return !keep[static_cast<std::size_t>(h.rule)]; });
    return candidates;
}

// The last heading at or before `top`, in a list sorted by offset: offsets {0, 500, 900} with top
// 600 give index 1, and a top before the first heading gives none.
std::optional<std::size_t> CurrentHeading(const Headings& headings, qint64 top) {
    const auto after = std::upper_bound(headings.begin(), headings.end(), top,
                                        [](qint64 at, const Heading& h) { return at < h.offset; });
    if (after == headings.begin())
        return std::nullopt;
    return static_cast<std::size_t>(after - headings.begin()) - 1;
}

std::optional<std::size_t> NextHeading(const Headings& headings, qint64 top) {
    const std::optional<std::size_t> current = CurrentHeading(headings, top);
    // With no current heading, the first one is next; with `top` exactly on a heading, the one
    // after it is next.
    const std::size_t next = current ? *current + 1 : 0;
    if (next >= headings.size())
        return std::nullopt;
    return next;
}

std::optional<std::size_t> PreviousHeading(const Headings& headings, qint64 top) {
    // Offsets {0, 500, 500} with top 500 step back from 2 to 1 to 0; with top 600 the result is 2,
    // the start of the current chapter.
    std::optional<std::size_t> current = CurrentHeading(headings, top);
    // Headings at one offset (a run of empty ones) are one place: go before them all.
    while (current && headings[*current].offset == top)
        current = *current == 0 ? std::nullopt : std::optional<std::size_t>(*current - 1);
    return current;
}

void ParagraphHeadings::Add(qint64 offset, QStringView paragraph) {
    // A quick reject before any matching; MatchHeadingLine still checks the length once blanks and
    // '\r' are trimmed.
    if (paragraph.size() > kMaxHeadingLineChars + 8)
        return;
    if (std::optional<HeadingLine> line = MatchHeadingLine(paragraph))
        candidates_.push_back(Heading{offset, line->rule, line->level, std::move(line->text)});
}

HeadingLeads::HeadingLeads(const QString& encoding) {
    // The encoding's row supplies the name given to Qt; an unknown name is handed to Qt as it is.
    const Encoding* row = FindEncoding(encoding.toLatin1().toStdString());
    const QByteArray name =
        row != nullptr ? QByteArray(row->qtName.data(), static_cast<qsizetype>(row->qtName.size()))
                       : encoding.toLatin1();
    const auto encode = [&](QStringView s) -> QByteArray {
        // A fresh stateless encoder for each string means no state carries over between the
        // encoded pieces; an invalid encoder or any encoding error gives an empty result.
        QStringEncoder encoder(name.constData(), QStringEncoder::Flag::Stateless);
        if (!encoder.isValid())
            return {};
        QByteArray bytes = encoder.encode(s);
        return encoder.hasError() ? QByteArray() : bytes;
    };
    lineFeed_ = encode(u"\n");
    const qsizetype at = lineFeed_.indexOf('\n');
    // One code unit holding the one 0x0A byte, the rest NULs (UTF-16, UTF-32).
    if (at < 0 || lineFeed_.count('\n') != 1 ||
        (lineFeed_.size() > 1 && lineFeed_.count('\0') != lineFeed_.size() - 1))
        return;
    // The position of the 0x0A byte inside a code unit: 0 for UTF-8 and UTF-16LE, 1 for UTF-16BE,
    // 3 for UTF-32BE.
    lineFeedByte_ = static_cast<int>(at);
    const auto encoded = [&](QStringView c) -> std::optional<Encoded> {
        const QByteArray b = encode(c);
        // Only encodings of 1 to 8 bytes are kept; a character that does not encode is skipped
        // without error.
        if (b.isEmpty() || b.size() > 8)
            return std::nullopt;
        Encoded e;
        std::copy(b.begin(), b.end(), e.bytes.begin());
        e.size = static_cast<int>(b.size());
        return e;
    };
    for (const QChar c : QStringView(u" \t\u3000")) {
        if (const std::optional<Encoded> e = encoded(QStringView(&c, 1))) {
            blankFirst_[e->bytes[0]] = true;
            blanks_.push_back(*e);
        }
    }
    // Leads are filed under their first byte, so a line's first byte picks the few candidates to
    // compare against.
    const auto lead = [&](const QString& word) {
        if (const std::optional<Encoded> e = encoded(word))
            leads_[e->bytes[0]].push_back(*e);
    };
    static constexpr char16_t kNumbers[] = u"0123456789０１２３４５６７８９〇零一二两三四五六七八九"
                                           u"十百千万壹贰叁肆伍陆柒捌玖拾佰仟廿卅";
    // Each numeral gives two-character leads, 第 or 卷 followed by it; "第 " below covers a space
    // before the number.
    for (const char16_t* n = kNumbers; *n != 0; ++n) {
        lead(QString(u'第') + QChar(*n));
        lead(QString(u'卷') + QChar(*n));
    }
    lead(QStringLiteral("第 "));
    // For the Latin words only the first two letters in three casings serve as leads.
    for (const char16_t* word :
         {u"序章", u"序言", u"楔子", u"引子", u"前言", u"后记", u"尾声", u"终章", u"番外",
          u"【",   u"[",    u"〖",   u"「",   u"Ch",   u"CH",   u"ch",   u"Pa",   u"PA",
          u"pa",   u"Pr",   u"PR",   u"pr",   u"Ep",   u"EP",   u"ep"})
        lead(QString::fromUtf16(word));
    for (const std::vector<Encoded>& words : leads_) {
        for (const Encoded& e : words) {
            for (int second = 0; second < 256; ++second) {
                // A bit per (first byte, second byte) pair; a one-byte lead sets all 256 pairs
                // under its byte, e.g. '[' in UTF-8 sets every pair starting 0x5B.
                if (e.size == 1 || e.bytes[1] == second)
                    leadPairs_.set(std::size_t{e.bytes[0]} << 8 | static_cast<std::size_t>(second));
            }
            for (const Encoded& blank : blanks_) {
                const int common = std::min(blank.size, e.size);
                // True when some blank's bytes and some lead's bytes agree over the shorter of the
                // two, so that a line's first bytes could begin either one.
                blankMayLead_ =
                    blankMayLead_ ||
                    std::equal(blank.bytes.begin(), blank.bytes.begin() + common, e.bytes.begin());
            }
        }
    }
    // The code unit is as wide as the encoded line feed: 1 byte for UTF-8 and byte-based
    // encodings, 2 for UTF-16, 4 for UTF-32.
    unit_ = static_cast<int>(lineFeed_.size());
}

} // namespace lirabo
