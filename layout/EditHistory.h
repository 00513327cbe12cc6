#pragma once
// Undo and redo for the reading view's private copy. Each step keeps the whole
// paragraphs an edit touched as they were (formats included), so undoing puts
// back exactly what was there, in plain text and RTF alike. A run of typed
// characters is one step. Nothing here is ever saved.

#include "document/TextDocument.h"
#include "layout/DocumentEditing.h"

#include <cstddef>
#include <deque>
#include <optional>

namespace lirabo {

class EditHistory {
public:
    // Steps are dropped, oldest first, while they keep more text than this.
    static constexpr qsizetype kMaxKeptChars = 64 * 1024 * 1024;

    // Before an edit of `doc` that touches offsets [from, to]: keeps what it may change.
    // A typed edit at the end of the previous typed one continues its step.
    void Begin(const TextDocument& doc, qsizetype from, qsizetype to, qsizetype caret, bool typed);
    // After the edit: `result` is what it did (nothing: the begun step is dropped).
    void End(const EditResult& result, qsizetype caretAfter);
    // A step ends here: the next typed character starts a new one.
    void Seal();

    // `doc` grew at its end (a document shown while it is still counted), from
    // `oldParagraphs` paragraphs and `oldSize` units: what grew onto its last
    // paragraph belongs to that paragraph in every step's text too.
    void Grown(const TextDocument& doc, std::size_t oldParagraphs, qsizetype oldSize);

    [[nodiscard]] bool CanUndo() const { return !undo_.empty(); }
    [[nodiscard]] bool CanRedo() const { return !redo_.empty(); }
    // Undoes / redoes one step on `doc`; the result's caret is where the caret goes.
    std::optional<EditResult> Undo(TextDocument& doc);
    std::optional<EditResult> Redo(TextDocument& doc);
    void Clear();

private:
    struct Step {
        std::size_t first = 0;
        std::size_t count = 0; // paragraphs in the document now in place of `before`
        ParagraphSpan before;
        ParagraphSpan after; // filled when undone
        qsizetype caretBefore = 0;
        qsizetype caretAfter = 0;
        bool typed = false;
        bool open = false; // typed characters may still join it
    };
    void Trim();

    std::deque<Step> undo_;
    std::deque<Step> redo_;
    std::optional<Step> pending_;
    bool continuing_ = false;
    qsizetype keptChars_ = 0;
};

} // namespace lirabo
