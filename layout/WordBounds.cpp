#include "layout/WordBounds.h"

#include <algorithm>
#include <memory>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

namespace lirabo {

namespace {

// Made once: loading the dictionaries takes a while. The view uses it from
// the window's thread alone.
icu::BreakIterator* WordBreaks() {
    static const std::unique_ptr<icu::BreakIterator> breaks = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createWordInstance(icu::Locale("zh"), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return breaks.get();
}

} // namespace

std::pair<qsizetype, qsizetype> WordAt(const TextDocument& doc, qsizetype offset) {
    offset = std::clamp<qsizetype>(offset, 0, doc.Size());
    const std::size_t para = doc.ParagraphAt(offset);
    const qsizetype start = doc.ParagraphStart(para);
    const qsizetype end = doc.ParagraphEnd(para);
    offset = std::clamp(offset, start, end);
    if (start == end)
        return {offset, offset};
    if (offset == end)
        --offset; // past the last character: the word that ends there
    const qsizetype from = std::max(start, offset - kWordContext);
    const qsizetype to = std::min(end, offset + kWordContext + 1);
    const QString text = doc.Mid(from, to - from);
    icu::BreakIterator* breaks = WordBreaks();
    if (breaks == nullptr) // no ICU data: the character alone
        return {offset, std::min(end, offset + (text[offset - from].isHighSurrogate() ? 2 : 1))};
    const icu::UnicodeString alias(false, reinterpret_cast<const char16_t*>(text.utf16()),
                                   static_cast<int32_t>(text.size()));
    breaks->setText(alias);
    const auto rel = static_cast<int32_t>(offset - from);
    const int32_t wordEnd = breaks->following(rel);
    const int32_t wordStart = breaks->preceding(wordEnd);
    static const icu::UnicodeString kNothing;
    breaks->setText(kNothing); // the alias dies with `text`
    const auto last = static_cast<int32_t>(text.size());
    return {from + std::clamp(wordStart, 0, rel),
            from + (wordEnd == icu::BreakIterator::DONE ? last : std::clamp(wordEnd, rel, last))};
}

} // namespace lirabo
