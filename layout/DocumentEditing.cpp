#include "layout/DocumentEditing.h"

#include <QChar>
#include <algorithm>

namespace lirabo {

namespace {

using Runs = QList<QTextLayout::FormatRange>;

void Remove(TextDocument& doc, qsizetype pos, qsizetype n) {
    doc.text.Replace(pos, pos + n, QStringView());
}

bool IsPicture(const TextDocument& doc, std::size_t para) {
    return para < doc.styles.size() && !doc.styles[para].image.isNull();
}

// Typed text joins the run it continues: the one ending at `at`, or the one starting
// at the paragraph start when typing there.
void InsertIntoRuns(Runs& runs, qsizetype at, qsizetype n) {
    for (auto& r : runs) {
        const qsizetype end = r.start + r.length;
        if (at == 0 ? r.start == 0 : (r.start < at && end >= at))
            r.length += static_cast<int>(n);
        else if (r.start >= at)
            r.start += static_cast<int>(n);
    }
}

void RemoveFromRuns(Runs& runs, qsizetype at, qsizetype n) {
    auto clip = [&](qsizetype x) { return x <= at ? x : (x >= at + n ? x - n : at); };
    Runs kept;
    for (auto r : runs) {
        const qsizetype s = clip(r.start);
        const qsizetype e = clip(r.start + r.length);
        if (e > s) {
            r.start = static_cast<int>(s);
            r.length = static_cast<int>(e - s);
            kept.append(r);
        }
    }
    runs = kept;
}

// Runs of [0, at) stay; runs of [at, …) move to the second half, rebased.
// `runs` is a copy: `before` may be the list it came from.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void SplitRuns(const Runs runs, qsizetype at, Runs& before, Runs& after) {
    before.clear();
    after.clear();
    for (const auto& r : runs) {
        const qsizetype end = r.start + r.length;
        if (r.start < at) {
            auto b = r;
            b.length = static_cast<int>(std::min(end, at) - r.start);
            before.append(b);
        }
        if (end > at) {
            auto a = r;
            const qsizetype s = std::max<qsizetype>(r.start, at);
            a.start = static_cast<int>(s - at);
            a.length = static_cast<int>(end - s);
            after.append(a);
        }
    }
}

qsizetype ClampToParagraph(const TextDocument& doc, std::size_t para, qsizetype pos) {
    return std::clamp(pos, doc.ParagraphStart(para), doc.ParagraphEnd(para));
}

// Inserts text without line breaks into one paragraph.
void InsertPlain(TextDocument& doc, std::size_t para, qsizetype pos, QStringView s) {
    const qsizetype n = s.size();
    doc.text.Replace(pos, pos, s);
    if (para < doc.styles.size())
        InsertIntoRuns(doc.styles[para].runs, pos - doc.ParagraphStart(para), n);
}

void Split(TextDocument& doc, std::size_t para, qsizetype pos) {
    const qsizetype at = pos - doc.ParagraphStart(para);
    doc.text.Replace(pos, pos, u"\n");
    if (para < doc.styles.size()) {
        ParagraphStyle second = doc.styles[para];
        SplitRuns(doc.styles[para].runs, at, doc.styles[para].runs, second.runs);
        // The picture stays with the half that holds its character.
        if (!second.image.isNull()) {
            if (at == 0)
                doc.styles[para].image = QImage();
            else
                second.image = QImage();
        }
        doc.styles.insert(doc.styles.begin() + static_cast<std::ptrdiff_t>(para) + 1,
                          std::move(second));
    }
}

// Merges paragraph `para` with the next. False when a picture would meet text.
bool Merge(TextDocument& doc, std::size_t para) {
    if (para + 1 >= doc.ParagraphCount())
        return false;
    const qsizetype lenA = doc.ParagraphEnd(para) - doc.ParagraphStart(para);
    const qsizetype lenB = doc.ParagraphEnd(para + 1) - doc.ParagraphStart(para + 1);
    const bool picA = IsPicture(doc, para);
    const bool picB = IsPicture(doc, para + 1);
    if ((picA && lenB > 0) || (picB && lenA > 0))
        return false;
    const qsizetype sepStart = doc.ParagraphEnd(para);
    const qsizetype sepLen = doc.ParagraphStart(para + 1) - sepStart;
    Remove(doc, sepStart, sepLen);
    if (para + 1 < doc.styles.size()) {
        ParagraphStyle& a = doc.styles[para];
        ParagraphStyle& b = doc.styles[para + 1];
        if (lenA == 0) {
            a = std::move(b); // an empty paragraph takes on the one merged into it
        } else {
            for (auto r : b.runs) {
                r.start += static_cast<int>(lenA);
                // Rejoin a run that a split had cut in two.
                if (r.start == lenA && !a.runs.isEmpty() &&
                    a.runs.back().start + a.runs.back().length == lenA &&
                    a.runs.back().format == r.format)
                    a.runs.back().length += r.length;
                else
                    a.runs.append(r);
            }
        }
        doc.styles.erase(doc.styles.begin() + static_cast<std::ptrdiff_t>(para) + 1);
    }
    return true;
}

// Removes [pos, pos + n) inside one paragraph.
void RemoveInside(TextDocument& doc, std::size_t para, qsizetype pos, qsizetype n) {
    Remove(doc, pos, n);
    if (para < doc.styles.size()) {
        ParagraphStyle& st = doc.styles[para];
        RemoveFromRuns(st.runs, pos - doc.ParagraphStart(para), n);
        if (!st.image.isNull() && doc.ParagraphStart(para) == doc.ParagraphEnd(para))
            st.image = QImage();
    }
}

} // namespace

EditResult InsertText(TextDocument& doc, qsizetype pos, QStringView text) {
    EditResult res;
    if (text.isEmpty())
        return res;
    std::size_t para = doc.ParagraphAt(pos);
    pos = ClampToParagraph(doc, para, pos);
    res = {true, pos, para, 1, 1};
    if (IsPicture(doc, para)) {
        const bool before = pos == doc.ParagraphStart(para);
        Split(doc, para, pos);
        ++res.inserted;
        if (!before) {
            ++para;
            pos = doc.ParagraphStart(para);
        }
    }
    qsizetype i = 0;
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
        if (pos - 2 >= start && doc.At(pos - 1).isLowSurrogate() &&
            doc.At(pos - 2).isHighSurrogate())
            n = 2;
        RemoveInside(doc, para, pos - n, n);
        return {true, pos - n, para, 1, 1};
    }
    if (para == 0)
        return {false, pos, 0, 0, 0};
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
    if (pl > pf + 1) {
        const qsizetype a = doc.ParagraphStart(pf + 1);
        const qsizetype n = doc.ParagraphStart(pl) - a;
        Remove(doc, a, n);
        const auto b = static_cast<std::ptrdiff_t>(pf) + 1;
        const auto e = static_cast<std::ptrdiff_t>(pl);
        if (doc.IsRich())
            doc.styles.erase(doc.styles.begin() + b, doc.styles.begin() + e);
    }
    if (doc.ParagraphEnd(pf) > from)
        RemoveInside(doc, pf, from, doc.ParagraphEnd(pf) - from);
    const bool merged = Merge(doc, pf);
    return {true, from, pf, pl - pf + 1, merged ? 1u : 2u};
}

ParagraphSpan CopyParagraphs(const TextDocument& doc, std::size_t first, std::size_t count) {
    ParagraphSpan span;
    first = std::min(first, doc.ParagraphCount() - 1);
    count = std::min(count, doc.ParagraphCount() - first);
    if (count == 0)
        return span;
    const qsizetype from = doc.ParagraphStart(first);
    span.text = doc.text.Slice(from, doc.ParagraphEnd(first + count - 1));
    if (doc.IsRich()) {
        const auto b = doc.styles.begin() + static_cast<std::ptrdiff_t>(first);
        span.styles.assign(b, b + static_cast<std::ptrdiff_t>(count));
    }
    return span;
}

EditResult ReplaceParagraphs(TextDocument& doc, std::size_t first, std::size_t count,
                             const ParagraphSpan& span) {
    const qsizetype from = doc.ParagraphStart(first);
    const qsizetype to = doc.ParagraphEnd(first + count - 1);
    doc.text.Replace(from, to, span.text);
    if (doc.IsRich() || !span.styles.empty()) {
        const auto sb = doc.styles.begin() + static_cast<std::ptrdiff_t>(first);
        const auto sat = doc.styles.erase(sb, sb + static_cast<std::ptrdiff_t>(count));
        doc.styles.insert(sat, span.styles.begin(), span.styles.end());
    }
    return {true, from, first, count, span.ParagraphCount()};
}

} // namespace lirabo
