#pragma once
// Edits of a TextDocument in place, keeping its paragraphs and, for rich
// documents, the per-paragraph styles and runs consistent. The reading view
// applies them to its private copy; nothing here is ever saved.

#include "document/TextDocument.h"

#include <QString>
#include <QStringView>
#include <cstddef>

namespace lirabo {

// What an edit changed: paragraphs [first, first + removed) of the old document
// became [first, first + inserted) of the new one; `caret` is where the caret goes.
struct EditResult {
    bool changed = false;
    qsizetype caret = 0;
    std::size_t first = 0;
    std::size_t removed = 0;
    std::size_t inserted = 0;
};

// Inserts `text` at `pos`; '\n', '\r\n' and '\r' in it split paragraphs. Typed text
// takes the character format of the text before it (at a paragraph start: after it).
// Text typed beside a picture goes into a new paragraph of its own.
EditResult InsertText(TextDocument& doc, qsizetype pos, QStringView text);

// Splits the paragraph at `pos` (Return). Both halves keep the paragraph format.
EditResult SplitParagraph(TextDocument& doc, qsizetype pos);

// Backspace: removes the character before `pos`, or at a paragraph start merges the
// paragraph into the previous one. Deleting a picture's character removes the picture;
// a picture is never merged with text (nothing happens).
EditResult DeleteBackward(TextDocument& doc, qsizetype pos);

// Delete: removes the character at `pos`, or at a paragraph end merges the next one.
EditResult DeleteForward(TextDocument& doc, qsizetype pos);

// Removes [from, to), which may span paragraphs (the ends are clamped to their
// paragraphs' text). Paragraphs a picture would join with text stay apart.
EditResult DeleteRange(TextDocument& doc, qsizetype from, qsizetype to);

// Whole paragraphs taken out of a document, formats included: what undo puts back.
struct ParagraphSpan {
    TextPieces text;        // the paragraphs' text with their inner separators
    ParagraphStyles styles; // none for plain text
    [[nodiscard]] qsizetype Size() const { return text.Size(); }
    [[nodiscard]] std::size_t ParagraphCount() const {
        return static_cast<std::size_t>(text.Newlines()) + 1;
    }
};

// Paragraphs [first, first + count) of `doc` (clamped to the document).
ParagraphSpan CopyParagraphs(const TextDocument& doc, std::size_t first, std::size_t count);

// Puts `span` in place of paragraphs [first, first + count).
EditResult ReplaceParagraphs(TextDocument& doc, std::size_t first, std::size_t count,
                             const ParagraphSpan& span);

} // namespace lirabo
