#include "layout/ReadingEditor.h"

#include "document/PlainTextDecoder.h"

#include <algorithm>
#include <atomic>

namespace lirabo {

namespace {

const std::shared_ptr<const TextDocument>& EmptyDocument() {
    static const auto empty = std::make_shared<const TextDocument>();
    return empty;
}

} // namespace

ReadingEditor::ReadingEditor(ReadingCursor& cursor) : cursor_(cursor), doc_(EmptyDocument()) {
    cursor_.SetDocument(doc_.get());
}

void ReadingEditor::SetDocument(std::shared_ptr<const TextDocument> document) {
    if (document)
        doc_ = std::move(document);
    else
        doc_ = EmptyDocument();
    owned_.reset();
    cursor_.SetDocument(doc_.get());
    history_.Clear();
}

void ReadingEditor::Grow(std::shared_ptr<const TextDocument> longer) {
    const std::size_t paragraphs = doc_->ParagraphCount();
    const qsizetype size = doc_->Size();
    if (!owned_) {
        doc_ = std::move(longer);
    } else {
        if (!Editable().text.AppendBlocks(longer->text.Source()))
            return;
        if (owned_->Size() > kMaxDocumentUnits) {
            // What was typed would take the text past what an offset names: the
            // document as counted replaces the copy, at the same place.
            const qsizetype top = doc_->OriginalOffset(cursor_.ReadingPosition());
            SetDocument(std::move(longer));
            cursor_.SetReadingPosition(top);
            return;
        }
        owned_->headings = longer->headings;
        history_.Grown(*owned_, paragraphs, size);
    }
    cursor_.DocumentCopied(doc_.get());
    if (onChange && doc_->Size() > size)
        onChange({size, 0, doc_->Size() - size, {}});
}

TextDocument& ReadingEditor::Editable() {
    // Held by doc_ and owned_ alone, or also by a search (Shared). Only this
    // thread hands it out, so a count read while a holder lets go is at worst
    // one too many: a copy more, never a write under a reader.
    constexpr long kOwnHolders = 2;
    if (!owned_ || owned_.use_count() > kOwnHolders) {
        owned_ = std::make_shared<TextDocument>(*doc_); // the text is shared until written
        doc_ = owned_;
        cursor_.DocumentCopied(owned_.get());
    } else {
        // What a holder read before letting go comes before what is written now.
        std::atomic_thread_fence(std::memory_order_acquire);
    }
    return *owned_;
}

bool ReadingEditor::Edit(bool typed, qsizetype adds,
                         const std::function<EditResult(TextDocument&, qsizetype)>& op) {
    const qsizetype lo = cursor_.SelectionStart();
    const qsizetype hi = cursor_.SelectionEnd();
    if (doc_->Size() - (hi - lo) > kMaxDocumentUnits - adds)
        return false;
    TextDocument& d = Editable();
    const qsizetype oldSize = d.Size();
    const qsizetype top = cursor_.ReadingPosition();
    history_.Begin(d, lo, hi, cursor_.Caret(), typed && lo == hi);
    EditResult total;
    TextChange change{lo, 0, 0, {}};
    qsizetype caret = cursor_.Caret();
    qsizetype at = lo;
    if (lo != hi) {
        change.removedText = d.Mid(lo, std::min(hi - lo, TextChange::kMaxChangeText));
        const EditResult cut = DeleteRange(d, lo, hi);
        cursor_.ParagraphsReplaced(cut);
        total = cut;
        caret = at = cut.caret;
    }
    change.removed = oldSize - d.Size();
    if (op) {
        // An operation either inserts or removes a character or two beside the caret.
        constexpr qsizetype kAround = 4;
        const qsizetype beforeFrom = std::max<qsizetype>(0, caret - kAround);
        const QString before = d.Mid(beforeFrom, caret - beforeFrom);
        const QString after = d.Mid(caret, std::min(kAround, d.Size() - caret));
        const qsizetype sizeBefore = d.Size();
        const EditResult r = op(d, caret);
        cursor_.ParagraphsReplaced(r);
        if (r.changed) {
            const qsizetype delta = d.Size() - sizeBefore;
            if (delta < 0) {
                change.removed += -delta;
                change.removedText += r.caret < caret ? before.right(-delta) : after.left(-delta);
            } else {
                change.inserted = delta;
            }
            total.removed += r.removed;
            total.inserted += r.inserted;
            total.changed = true;
            caret = r.caret;
            at = std::min(at, r.caret); // the first offset the edit changed
        }
    }
    history_.End(total, caret);
    if (total.changed) {
        cursor_.AfterEdit(caret, oldSize, at, top);
        change.at = at;
        if (onChange && (change.removed > 0 || change.inserted > 0))
            onChange(change);
    }
    return true;
}

bool ReadingEditor::Insert(bool typed, const QString& text) {
    // InsertText adds the text, and in a rich document a line break that may
    // part it from a picture.
    return Edit(typed, text.size() + (doc_->IsRich() ? 1 : 0),
                [&text](TextDocument& d, qsizetype at) { return InsertText(d, at, text); });
}

void ReadingEditor::ReplaceRange(qsizetype from, qsizetype to, const QString& text, bool typed) {
    const qsizetype anchor = cursor_.SelectionAnchor();
    const qsizetype caret = cursor_.Caret();
    cursor_.Mark(from, to);
    if (!Insert(typed, text))
        cursor_.Mark(anchor, caret); // not made: the reader's selection stays
}

void ReadingEditor::Type(const QString& text) {
    Insert(true, text);
}

void ReadingEditor::Backspace() {
    if (cursor_.HasSelection())
        Edit(false, 0, nullptr);
    else
        Edit(true, 0, DeleteBackward);
}

void ReadingEditor::Delete() {
    if (cursor_.HasSelection())
        Edit(false, 0, nullptr);
    else
        Edit(true, 0, DeleteForward);
}

void ReadingEditor::NewParagraph() {
    history_.Seal();
    Edit(true, 1, SplitParagraph);
    history_.Seal();
}

void ReadingEditor::Paste(const QString& text) {
    if (text.isEmpty())
        return;
    history_.Seal();
    Insert(false, text);
    history_.Seal();
}

void ReadingEditor::Cut() {
    if (cursor_.HasSelection())
        Edit(false, 0, nullptr);
}

void ReadingEditor::Replace(qsizetype from, qsizetype to, const QString& text) {
    const qsizetype size = doc_->Size();
    ReplaceRange(std::clamp<qsizetype>(std::min(from, to), 0, size),
                 std::clamp<qsizetype>(std::max(from, to), 0, size), text, false);
}

void ReadingEditor::Undo() {
    StepHistory(false);
}

void ReadingEditor::Redo() {
    StepHistory(true);
}

// One step back (or forward again) through the edits of the private copy.
void ReadingEditor::StepHistory(bool forward) {
    if (!owned_ || !(forward ? history_.CanRedo() : history_.CanUndo()))
        return;
    const qsizetype oldSize = doc_->Size();
    // The text as it was, for what the step changed (a copy shares the text).
    const TextDocument old = onChange ? *owned_ : TextDocument();
    TextDocument& d = Editable();
    const auto r = forward ? history_.Redo(d) : history_.Undo(d);
    cursor_.ParagraphsReplaced(*r);
    cursor_.AfterEdit(r->caret, oldSize, doc_->ParagraphStart(r->first), -1);
    if (onChange) {
        const TextDocument& now = *doc_;
        // The step put back whole paragraphs: what changed is where they differ.
        qsizetype from = now.ParagraphStart(r->first);
        qsizetype oldEnd = oldSize;
        qsizetype newEnd = now.Size();
        constexpr qsizetype kChunk = 4096;
        while (from < oldEnd && from < newEnd) {
            const qsizetype n = std::min({kChunk, oldEnd - from, newEnd - from});
            const QString a = old.Mid(from, n);
            const QString b = now.Mid(from, n);
            qsizetype same = 0;
            while (same < n && a[same] == b[same])
                ++same;
            from += same;
            if (same < n)
                break;
        }
        while (oldEnd > from && newEnd > from) {
            const qsizetype n = std::min({kChunk, oldEnd - from, newEnd - from});
            const QString a = old.Mid(oldEnd - n, n);
            const QString b = now.Mid(newEnd - n, n);
            qsizetype same = 0;
            while (same < n && a[n - 1 - same] == b[n - 1 - same])
                ++same;
            oldEnd -= same;
            newEnd -= same;
            if (same < n)
                break;
        }
        TextChange change{from, oldEnd - from, newEnd - from,
                          old.Mid(from, std::min(oldEnd - from, TextChange::kMaxChangeText))};
        if (change.removed > 0 || change.inserted > 0)
            onChange(change);
    }
}

void ReadingEditor::InputMethod(const QString& preedit, int preeditCursor,
                                const QList<QTextLayout::FormatRange>& preeditFormats,
                                const QString& commit, qsizetype start, qsizetype length) {
    // The new pre-edit first, so that the layout after the commit already shows it.
    cursor_.SetPreedit(preedit, preeditCursor, preeditFormats);
    if (length <= 0 && commit.isEmpty()) {
        cursor_.EnsureCaretVisible();
        return;
    }
    // Surrounding text the input method replaces lies inside the caret's paragraph.
    const TextDocument& d = *doc_;
    const qsizetype caret = cursor_.Caret();
    const std::size_t para = d.ParagraphAt(caret);
    const qsizetype from =
        std::clamp<qsizetype>(caret + start, d.ParagraphStart(para), d.ParagraphEnd(para));
    const qsizetype to = std::clamp<qsizetype>(from + length, from, d.ParagraphEnd(para));
    if (to > from || cursor_.HasSelection())
        ReplaceRange(std::min(from, cursor_.SelectionStart()), std::max(to, cursor_.SelectionEnd()),
                     commit, false);
    else
        Type(commit);
}

} // namespace lirabo
