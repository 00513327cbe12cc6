#pragma once
// The reading view's editing commands, without the widget: typing over the
// selection, Backspace and Delete, Return, pasting and cutting as plain text,
// the input method's pre-edit and commit, and undo and redo. They edit a private
// copy of the shown document, made at the first edit and never saved; the caret,
// the selection and the top line are the ReadingCursor's.
//
// The copy never grows past kMaxDocumentUnits, the most a 32-bit offset can
// name (the view's scroll bar, its caret and reading positions): an edit that
// could take it past is quietly not made.

#include "document/TextDocument.h"
#include "layout/DocumentEditing.h"
#include "layout/EditHistory.h"
#include "layout/ReadingCursor.h"

#include <QList>
#include <QString>
#include <QTextLayout>
#include <functional>
#include <memory>

namespace lirabo {

// What one edit (or undo, or redo) changed: at `at`, `removed` went (its text
// in `removedText`, at most kMaxChangeText of it) and `inserted` units came in.
// The view tells screen readers of it.
struct TextChange {
    static constexpr qsizetype kMaxChangeText = 64 * 1024;
    qsizetype at = 0;
    qsizetype removed = 0;
    qsizetype inserted = 0;
    QString removedText;
};

class ReadingEditor {
public:
    // Called after each edit that changed the text, the cursor already moved.
    std::function<void(const TextChange&)> onChange;

    // Shows an empty document in `cursor`, which must outlive the editor.
    explicit ReadingEditor(ReadingCursor& cursor);

    // Shows `document` (shared, not copied) from its start with nothing to undo;
    // null shows an empty one.
    void SetDocument(std::shared_ptr<const TextDocument> document);
    // What is shown, edits included.
    [[nodiscard]] const TextDocument& Document() const { return *doc_; }
    // The same, shared: for a search on another thread, which reads it while
    // the reader goes on. It never changes while it is held: the document as
    // given is only ever replaced, and the next edit of the private copy goes
    // to a copy of its own while another holder keeps this one.
    [[nodiscard]] std::shared_ptr<const TextDocument> Shared() const { return doc_; }
    // The document shown, counted further: `longer` is the document first
    // given with more of the file's blocks at its end (TextPieces::AppendBlocks),
    // and its headings. What was typed stays, with its undo history; the caret,
    // the selection and the top line stay where they are (unless what was typed
    // would take the text past kMaxDocumentUnits: the document then replaces
    // the copy, at the same place). Tells onChange of the text that came.
    void Grow(std::shared_ptr<const TextDocument> longer);

    // Typed text replaces the selection; a run of typed characters is one undo step.
    void Type(const QString& text);
    // Backspace and Delete: the selection, or the character before / at the caret.
    void Backspace();
    void Delete();
    // Return: splits the paragraph at the caret, a step of its own.
    void NewParagraph();
    // Inserts `text` (plain; line breaks split paragraphs) in place of the selection.
    void Paste(const QString& text);
    // Removes the selection (the view has put it on the clipboard).
    void Cut();
    // Replaces [from, to) (either order, clamped) with `text`: an edit that undo takes back.
    void Replace(qsizetype from, qsizetype to, const QString& text);
    void Undo();
    void Redo();
    [[nodiscard]] bool CanUndo() const { return history_.CanUndo(); }
    [[nodiscard]] bool CanRedo() const { return history_.CanRedo(); }

    // An input method's event: the new pre-edit (its cursor and formats as for
    // ReadingCursor::SetPreedit) and the text it commits in place of `length`
    // characters from `start` (relative to the caret, within the caret's paragraph)
    // and of the selection.
    void InputMethod(const QString& preedit, int preeditCursor,
                     const QList<QTextLayout::FormatRange>& preeditFormats, const QString& commit,
                     qsizetype start, qsizetype length);

private:
    // The private copy, to be written: made at the first edit, and again while
    // what Shared gave is still held elsewhere.
    TextDocument& Editable();
    // One undoable edit: removes the selection, then runs `op` (if any) at the caret,
    // which adds at most `adds` units. `typed` edits at the end of the previous
    // typed one join its undo step. False when it is not made (past the limit).
    bool Edit(bool typed, qsizetype adds,
              const std::function<EditResult(TextDocument&, qsizetype)>& op);
    // Edit by InsertText.
    bool Insert(bool typed, const QString& text);
    void ReplaceRange(qsizetype from, qsizetype to, const QString& text, bool typed);
    void StepHistory(bool forward);

    ReadingCursor& cursor_;
    std::shared_ptr<const TextDocument> doc_;
    std::shared_ptr<TextDocument> owned_; // the private copy, once edited
    EditHistory history_;
};

} // namespace lirabo
