/*
 * Records undo steps as copies of the whole paragraphs an edit may touch: Begin copies them before
 * the edit, and End completes the step after it with the caret and the new paragraph count, so the
 * two come in pairs around each edit. Undo puts a step's kept paragraphs back and moves the step
 * to the redo list with what it replaced, and Redo swaps that back again. keptChars_ sums the
 * `before` text of the undo steps, and Trim bounds that sum. Grown keeps every step in line with
 * text appended to the document's last paragraph.
 */
#include "layout/EditHistory.h"

#include <algorithm>

namespace lirabo {

void EditHistory::Begin(const TextDocument& doc, qsizetype from, qsizetype to, qsizetype caret,
                        bool typed) {
    pending_.reset();
    // The paragraphs around the edit are kept too: Backspace and Delete can merge with them.
    const std::size_t last = doc.ParagraphCount() - 1;
    // A typed insertion continues the open step only where that step left the caret. The step must
    // also still hold a paragraph on each side of the caret's paragraph, unless that paragraph is
    // the document's first or last, since Backspace or Delete may merge it with that neighbour.
    if (typed && from == to && !undo_.empty() && undo_.back().open &&
        undo_.back().caretAfter == caret) {
        const Step& s = undo_.back();
        const std::size_t p = doc.ParagraphAt(caret);
        continuing_ = p >= s.first && p < s.first + s.count && (p == 0 || p > s.first) &&
                      (p == last || p + 1 < s.first + s.count);
    } else {
        continuing_ = false;
    }
    if (continuing_)
        return;
    const std::size_t pf = doc.ParagraphAt(std::min(from, to));
    const std::size_t pl = doc.ParagraphAt(std::max(from, to));
    // The step covers one paragraph before and one after the edited ones, clipped to the document:
    // editing paragraphs 5 to 7 with last 20 keeps 4 to 8, so first is 4 and count is min(8, 20) -
    // 4 + 1 = 5.
    const std::size_t first = pf > 0 ? pf - 1 : 0;
    const std::size_t count = std::min(pl + 1, last) - first + 1;
    Step step;
    step.first = first;
    step.count = count;
    step.before = CopyParagraphs(doc, first, count);
    step.caretBefore = caret;
    step.typed = typed;
    // Only typed steps start open, so an edit of any other kind is never continued.
    step.open = typed;
    pending_ = std::move(step);
}

void EditHistory::End(const EditResult& result, qsizetype caretAfter) {
    if (!result.changed) {
        pending_.reset();
        continuing_ = false;
        return;
    }
    // Any change makes the redo list stale, whether it opened a step or continued one.
    redo_.clear();
    if (continuing_) {
        Step& s = undo_.back();
        // inserted and removed count paragraphs, so count keeps naming the paragraphs that now
        // stand for `before`: a 3-paragraph step in which a line break is typed grows to 4.
        s.count = s.count + result.inserted - result.removed;
        s.caretAfter = caretAfter;
        continuing_ = false;
        return;
    }
    // An End with no begun step records nothing.
    if (!pending_)
        return;
    // A new step closes the previous one, so typing after it starts a step of its own.
    if (!undo_.empty())
        undo_.back().open = false;
    Step s = std::move(*pending_);
    pending_.reset();
    s.count = s.count + result.inserted - result.removed;
    s.caretAfter = caretAfter;
    keptChars_ += s.before.Size();
    undo_.push_back(std::move(s));
    Trim();
}

void EditHistory::Seal() {
    if (!undo_.empty())
        undo_.back().open = false;
}

std::optional<EditResult> EditHistory::Undo(TextDocument& doc) {
    if (undo_.empty())
        return std::nullopt;
    Step s = std::move(undo_.back());
    undo_.pop_back();
    keptChars_ -= s.before.Size();
    // A step once undone is never continued after it is redone.
    s.open = false;
    // The paragraphs standing there now are kept for Redo before they are replaced.
    s.after = CopyParagraphs(doc, s.first, s.count);
    EditResult r = ReplaceParagraphs(doc, s.first, s.count, s.before);
    r.caret = s.caretBefore;
    redo_.push_back(std::move(s));
    return r;
}

std::optional<EditResult> EditHistory::Redo(TextDocument& doc) {
    if (redo_.empty())
        return std::nullopt;
    Step s = std::move(redo_.back());
    redo_.pop_back();
    // After Undo the document holds before's paragraphs at `first`, so that many paragraphs are
    // replaced.
    EditResult r = ReplaceParagraphs(doc, s.first, s.before.ParagraphCount(), s.after);
    r.caret = s.caretAfter;
    // `after` is dropped until the next Undo fills it again; keptChars_ counts only `before` text.
    s.after = {};
    keptChars_ += s.before.Size();
    undo_.push_back(std::move(s));
    return r;
}

void EditHistory::Grown(const TextDocument& doc, std::size_t oldParagraphs, qsizetype oldSize) {
    // The new text up to its first line break went onto the old last paragraph.
    const auto lastBreak = static_cast<qsizetype>(oldParagraphs) - 1;
    const qsizetype tailEnd =
        doc.text.Newlines() > lastBreak ? doc.text.NewlineOffset(lastBreak) : doc.Size();
    if (tailEnd <= oldSize)
        return;
    const TextPieces tail = doc.text.Slice(oldSize, tailEnd);
    const auto extend = [&tail](ParagraphSpan& span) {
        span.text.Replace(span.Size(), span.Size(), tail);
    };
    // Each step's paragraphs reach the end of its text when nothing follows
    // them there; the steps are walked from the text as it is now.
    std::size_t paragraphs = oldParagraphs; // in the text after the step
    // Walking newest to oldest turns `paragraphs` from the count after each step into the count
    // before it. With 10 paragraphs now, a newest step at first 8 with count 2 reaches the end,
    // and its 1-paragraph `before` leaves 9 for the older step.
    for (auto s = undo_.rbegin(); s != undo_.rend(); ++s) {
        const bool atEnd = s->first + s->count == paragraphs;
        paragraphs = paragraphs - s->count + s->before.ParagraphCount();
        if (atEnd) {
            keptChars_ += tail.Size();
            extend(s->before);
        }
    }
    paragraphs = oldParagraphs; // in the text before the step
    // The newest redo step applies to the text as it is now, so its `before` is what lies there;
    // both of its sides gain the tail when they reach the end.
    for (auto s = redo_.rbegin(); s != redo_.rend(); ++s) {
        const bool atEnd = s->first + s->before.ParagraphCount() == paragraphs;
        paragraphs = paragraphs - s->before.ParagraphCount() + s->after.ParagraphCount();
        if (atEnd) {
            extend(s->before);
            extend(s->after);
        }
    }
}

void EditHistory::Clear() {
    undo_.clear();
    redo_.clear();
    pending_.reset();
    continuing_ = false;
    keptChars_ = 0;
}

void EditHistory::Trim() {
    // The newest step is always kept, however large it is.
    while (undo_.size() > 1 && keptChars_ > kMaxKeptChars) {
        keptChars_ -= undo_.front().before.Size();
        undo_.pop_front();
    }
}

} // namespace lirabo
