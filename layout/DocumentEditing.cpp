/*
 * Applies edits to a TextDocument's text and, where a paragraph has a style entry, the matching
 * change to its styles and runs. The unnamed helpers each do one step (remove, insert within a
 * paragraph, split, merge, remove within a paragraph), changing the text first and then the
 * styles. The public edits clamp positions to a paragraph's text, combine those steps, and report
 * in an EditResult which old paragraphs were replaced by how many new ones. Style updates are
 * skipped for paragraphs past the styles' count, so a plain document only changes its text.
 */
#include "layout/DocumentEditing.h"

#include <QChar>
#include <algorithm>

namespace lirabo {

namespace {

void Remove(TextDocument& doc, qsizetype pos, qsizetype n) {
    doc.text.Replace(pos, pos + n, QStringView());
}

qsizetype ClampToParagraph(const TextDocument& doc, std::size_t para, qsizetype pos) {
    // Pulls pos into the paragraph's [start, end], so a position lying on its separator becomes
    // the paragraph's end.
    return std::clamp(pos, doc.ParagraphStart(para), doc.ParagraphEnd(para));
}

// Inserts text without line breaks into one paragraph.
void InsertPlain(TextDocument& doc, std::size_t para, qsizetype pos, QStringView s) {
    const qsizetype n = s.size();
    doc.text.Replace(pos, pos, s);
    // Runs are shifted at the offset inside the paragraph; inserting at pos leaves this
    // paragraph's start where it was, so reading it after the text change gives the same offset.
    if (para < doc.styles.Count())
        doc.styles.InsertIntoRuns(para, pos - doc.ParagraphStart(para), n);
}

void Split(TextDocument& doc, std::size_t para, qsizetype pos) {
    // The offset is taken before the newline goes in; the styles then split this paragraph's runs
    // at that offset.
    const qsizetype at = pos - doc.ParagraphStart(para);
    doc.text.Replace(pos, pos, u"\n");
    if (para < doc.styles.Count())
        doc.styles.Split(para, at);
}

// Merges paragraph `para` with the next. False when a picture would meet text.
bool Merge(TextDocument& doc, std::size_t para) {
    // The last paragraph has nothing after it to merge with.
    if (para + 1 >= doc.ParagraphCount())
        return false;
    const qsizetype lenA = doc.ParagraphEnd(para) - doc.ParagraphStart(para);
    const qsizetype lenB = doc.ParagraphEnd(para + 1) - doc.ParagraphStart(para + 1);
    const bool picA = doc.styles.IsPicture(para);
    const bool picB = doc.styles.IsPicture(para + 1);
    // A picture paragraph may only join an empty one: a picture followed by an empty paragraph
    // merges, a picture followed by "x" does not.
    if ((picA && lenB > 0) || (picB && lenA > 0))
        return false;
    // The separator is whatever lies between this paragraph's end and the next one's start; lenA,
    // measured before the removal, is where the second paragraph's runs begin in the merged one.
    const qsizetype sepStart = doc.ParagraphEnd(para);
    const qsizetype sepLen = doc.ParagraphStart(para + 1) - sepStart;
    Remove(doc, sepStart, sepLen);
    if (para + 1 < doc.styles.Count())
        doc.styles.MergeWithNext(para, lenA);
    return true;
}

// Removes [pos, pos + n) inside one paragraph.
void RemoveInside(TextDocument& doc, std::size_t para, qsizetype pos, qsizetype n) {
    Remove(doc, pos, n);
    if (para < doc.styles.Count()) {
        doc.styles.RemoveFromRuns(para, pos - doc.ParagraphStart(para), n);
        // A paragraph emptied of its text loses its picture, which is how deleting a picture's
        // character removes the picture.
        if (doc.ParagraphStart(para) == doc.ParagraphEnd(para))
            doc.styles.ClearPicture(para);
    }
}

} // namespace

EditResult InsertText(TextDocument& doc, qsizetype pos, QStringView text) {
    EditResult res;
    if (text.isEmpty())
        return res;
    std::size_t para = doc.ParagraphAt(pos);
    pos = ClampToParagraph(doc, para, pos);
    // One paragraph replaced by one so far; each split below adds one to `inserted`.
    res = {true, pos, para, 1, 1};
    // Text never enters a picture's paragraph: it is split at pos, and the text goes into the
    // empty first half when pos is at its start, otherwise into the second half after the picture.
    if (doc.styles.IsPicture(para)) {
        const bool before = pos == doc.ParagraphStart(para);
        Split(doc, para, pos);
        ++res.inserted;
        if (!before) {
            ++para;
            pos = doc.ParagraphStart(para);
        }
    }
    qsizetype i = 0;
    // Each pass inserts the stretch up to the next line break, then splits. The pass with i ==
    // size still runs, so text ending in a break leaves the caret at the start of the new, empty
    // paragraph. For "a\r\nb": "a" is inserted, one split, both break units skipped, "b" inserted,
    // and inserted ends at 2.
    while (i <= text.size()) {
        qsizetype j = i;
        while (j < text.size() && text[j] != u'\n' && text[j] != u'\r')
            ++j;
        if (j > i) {
            InsertPlain(doc, para, pos, text.mid(i, j - i));
            pos += j - i;
        }
        if (j >= text.size())
            break;
        Split(doc, para, pos);
        ++para;
        ++res.inserted;
        pos = doc.ParagraphStart(para);
        i = j + 1;
        if (text[j] == u'\r' && i < text.size() && text[i] == u'\n')
            ++i;
    }
    res.caret = pos;
    return res;
}

EditResult SplitParagraph(TextDocument& doc, qsizetype pos) {
    const std::size_t para = doc.ParagraphAt(pos);
    pos = ClampToParagraph(doc, para, pos);
    Split(doc, para, pos);
    return {true, pos + 1, para, 1, 2};
}

EditResult DeleteBackward(TextDocument& doc, qsizetype pos) {
    const std::size_t para = doc.ParagraphAt(pos);
    pos = ClampToParagraph(doc, para, pos);
    const qsizetype start = doc.ParagraphStart(para);
    if (pos > start) {
        qsizetype n = 1;
        // A surrogate pair is removed whole, so no lone half is left behind.
        if (pos - 2 >= start && doc.At(pos - 1).isLowSurrogate() &&
            doc.At(pos - 2).isHighSurrogate())
            n = 2;
        RemoveInside(doc, para, pos - n, n);
        return {true, pos - n, para, 1, 1};
    }
    // At the start of the first paragraph there is nothing to delete.
    if (para == 0)
        return {false, pos, 0, 0, 0};
    // Read before merging: the previous paragraph's old end is the point where the two paragraphs
    // join.
    const qsizetype caret = doc.ParagraphEnd(para - 1);
    if (!Merge(doc, para - 1))
        return {false, pos, 0, 0, 0};
    return {true, caret, para - 1, 2, 1};
}

EditResult DeleteForward(TextDocument& doc, qsizetype pos) {
    const std::size_t para = doc.ParagraphAt(pos);
    pos = ClampToParagraph(doc, para, pos);
    const qsizetype end = doc.ParagraphEnd(para);
    if (pos < end) {
        qsizetype n = 1;
        if (pos + 1 < end && doc.At(pos).isHighSurrogate() && doc.At(pos + 1).isLowSurrogate())
            n = 2;
        RemoveInside(doc, para, pos, n);
        return {true, pos, para, 1, 1};
    }
    // At the paragraph end the next paragraph is pulled in; a refusal (a picture meeting text)
    // leaves everything unchanged.
    if (!Merge(doc, para))
        return {false, pos, 0, 0, 0};
    return {true, pos, para, 2, 1};
}

EditResult DeleteRange(TextDocument& doc, qsizetype from, qsizetype to) {
    if (to < from)
        std::swap(from, to);
    const std::size_t pf = doc.ParagraphAt(from);
    const std::size_t pl = doc.ParagraphAt(to);
    from = ClampToParagraph(doc, pf, from);
    to = ClampToParagraph(doc, pl, to);
    if (pf == pl) {
        if (to == from)
            return {false, from, 0, 0, 0};
        RemoveInside(doc, pf, from, to - from);
        return {true, from, pf, 1, 1};
    }
    // The head of the last paragraph, the paragraphs between, the tail of the first.
    if (to > doc.ParagraphStart(pl))
        RemoveInside(doc, pl, doc.ParagraphStart(pl), to - doc.ParagraphStart(pl));
    // The middle paragraphs go whole, separators included, from the first one's start to the last
    // one's start, together with their style entries.
    if (pl > pf + 1) {
        const qsizetype a = doc.ParagraphStart(pf + 1);
        const qsizetype n = doc.ParagraphStart(pl) - a;
        Remove(doc, a, n);
        if (doc.IsRich())
            doc.styles.Erase(pf + 1, pl - pf - 1);
    }
    // The first paragraph's tail goes last, because removing it earlier would shift every later
    // position used above.
    if (doc.ParagraphEnd(pf) > from)
        RemoveInside(doc, pf, from, doc.ParagraphEnd(pf) - from);
    // If a picture keeps the two remaining paragraphs apart, two paragraphs replace the old ones
    // instead of one.
    const bool merged = Merge(doc, pf);
    return {true, from, pf, pl - pf + 1, merged ? 1u : 2u};
}

ParagraphSpan CopyParagraphs(const TextDocument& doc, std::size_t first, std::size_t count) {
    ParagraphSpan span;
    // first is clamped to the last paragraph and count to the paragraphs that remain, so a span
    // never reaches past the end.
    first = std::min(first, doc.ParagraphCount() - 1);
    count = std::min(count, doc.ParagraphCount() - first);
    if (count == 0)
        return span;
    const qsizetype from = doc.ParagraphStart(first);
    // The text runs from the first paragraph's start to the last one's end: inner separators are
    // kept, but none follows the last paragraph.
    span.text = doc.text.Slice(from, doc.ParagraphEnd(first + count - 1));
    if (doc.IsRich())
        span.styles = doc.styles.Slice(first, count);
    return span;
}

EditResult ReplaceParagraphs(TextDocument& doc, std::size_t first, std::size_t count,
                             const ParagraphSpan& span) {
    // Nothing is clamped here: count must be at least one and the paragraphs must exist.
    const qsizetype from = doc.ParagraphStart(first);
    const qsizetype to = doc.ParagraphEnd(first + count - 1);
    doc.text.Replace(from, to, span.text);
    // Styles are replaced for a rich document, or when the span brings styles into a plain one.
    if (doc.IsRich() || !span.styles.IsEmpty())
        doc.styles.Replace(first, count, span.styles);
    return {true, from, first, count, span.ParagraphCount()};
}

} // namespace lirabo
