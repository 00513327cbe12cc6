#pragma once
// The text of a document as a sequence of pieces: blocks of the file's bytes,
// decoded only when asked for, and stretches of text of its own (what was typed
// or pasted, what RTF was made into). Offsets are UTF-16 code units throughout.
//
// An edit replaces only the pieces it touches: the block it lands in becomes
// text of its own, every other block stays bytes on disk. Copies share their
// pieces, so a copy of a document (the view's private copy, an undo step, a
// copied selection) costs its piece list, never its text.
//
// Besides the text, the pieces know where every '\n' is, which is what the
// document's paragraphs are made of, and where each of their units was in the
// text as it was built (the document as opened): an edited copy's offset maps
// back to the document's own, in the time of a lookup, so that what was typed
// never moves a stored place.

#include "document/EncodedText.h"

#include <QString>
#include <QStringView>
#include <cstddef>
#include <memory>
#include <vector>

namespace lirabo {

class TextPieces {
public:
    // Own text is kept in pieces of at most twice this.
    static constexpr qsizetype kPieceUnits = 32 * 1024;

    TextPieces();
    // The document's own text (as Append).
    explicit TextPieces(QStringView text);
    // The whole of an encoded text, a piece per block.
    explicit TextPieces(std::shared_ptr<const EncodedText> source);

    [[nodiscard]] qsizetype Size() const { return unitStarts_.back(); }
    [[nodiscard]] bool IsEmpty() const { return Size() == 0; }
    [[nodiscard]] qsizetype Newlines() const { return newlineStarts_.back(); }
    // The unit at `pos` (0 ≤ pos < Size()).
    [[nodiscard]] QChar At(qsizetype pos) const;
    // [from, from + n) within the text, as QString::mid.
    [[nodiscard]] QString Mid(qsizetype from, qsizetype n) const;
    [[nodiscard]] QString ToString() const { return Mid(0, Size()); }
    // Offset of the j-th '\n' (0 ≤ j < Newlines()).
    [[nodiscard]] qsizetype NewlineOffset(qsizetype j) const;
    // How many '\n's lie before `pos`.
    [[nodiscard]] qsizetype NewlinesBefore(qsizetype pos) const;

    // The offset in the text as built (the document as opened, before any
    // edit) of the unit at `pos`; Size() gives the end. A unit inserted since
    // maps to where it was inserted; text deleted since has no image, so the
    // offsets around it map to its two ends.
    [[nodiscard]] qsizetype OriginalOffset(qsizetype pos) const;
    // Back the other way: where the unit at `original` in the text as built is
    // now (after any text inserted just before it), or, deleted since, where
    // the first unit after it that is left is; Size() past the end. In the
    // time of a walk over the pieces.
    [[nodiscard]] qsizetype OffsetOfOriginal(qsizetype original) const;

    // [from, to) as pieces of their own, sharing what they can (the units keep
    // their original offsets).
    [[nodiscard]] TextPieces Slice(qsizetype from, qsizetype to) const;
    // Puts `with` in place of [from, to). A slice of this text or of a copy of
    // it keeps its original offsets (what undo puts back is the document's own
    // again); any other text is inserted text.
    void Replace(qsizetype from, qsizetype to, const TextPieces& with);
    // Inserted text (typed, pasted) in place of [from, to).
    void Replace(qsizetype from, qsizetype to, QStringView with);
    // The document's own text at its end, as it is built.
    void Append(QStringView text);
    // Appends `text` as one piece of the document's own, without copying it: for
    // a long paragraph as a document is built (an edit inside it later cuts it
    // into pieces).
    void AppendWhole(QString text);

    // The same encoded text counted further: `longer` holds this one's blocks
    // and more after them (the same source, encoding and counts). The blocks
    // past this one's become pieces at the end of the text, as built: they take
    // the original offsets that follow, whatever was edited before them. Slices
    // taken before keep the shorter source, whose blocks mean the same. False
    // (nothing changes) when `longer` does not continue this text's source.
    bool AppendBlocks(std::shared_ptr<const EncodedText> longer);

    // The encoded text the blocks come from; null for text of its own only.
    [[nodiscard]] const std::shared_ptr<const EncodedText>& Source() const { return source_; }
    // True when a block of the file could not be read as it was when it was opened.
    [[nodiscard]] bool SourceFailed() const { return source_ && source_->Failed(); }
    [[nodiscard]] std::size_t PieceCount() const { return pieces_.size(); }
    // True when the text is the encoded text's blocks in order and nothing else
    // (not edited), so its bytes may stand for it.
    [[nodiscard]] bool IsWholeSource() const;

private:
    struct Piece {
        // Text of its own; for a block of the source, empty with `block` ≥ 0.
        QString own;
        std::shared_ptr<const std::vector<qint32>> ownNewlines;
        qsizetype block = -1;
        qsizetype units = 0;
        qsizetype newlines = 0;
        // The original offset of the first unit, the others following it; for
        // inserted text, where it was inserted, for every unit.
        qsizetype origin = 0;
        bool inserted = false;
        [[nodiscard]] qsizetype OriginalEnd() const { return inserted ? origin : origin + units; }
    };
    // The text of a piece and its '\n' offsets, for as long as the holder lives.
    struct View {
        std::shared_ptr<const EncodedText::Decoded> decoded; // keeps a block's text alive
        QStringView text;
        const std::vector<qint32>* newlines = nullptr;
    };

    static Piece OwnPiece(QString text, qsizetype origin, bool inserted);
    [[nodiscard]] View PieceView(const Piece& p) const;
    [[nodiscard]] std::size_t PieceAt(qsizetype pos) const; // the piece holding pos (< Size())
    // [from, to) of piece k (offsets relative to the piece) as text of its own,
    // with its original offsets.
    [[nodiscard]] Piece PartOf(std::size_t k, qsizetype from, qsizetype to) const;
    // Appends a piece for each block from `first` on that holds text, at the end.
    void AddBlocks(const std::vector<TextBlock>& blocks, std::size_t first);
    void Reindex(std::size_t from);
    // Coalesces small own pieces whose original offsets follow on, and cuts large ones.
    static void Normalise(std::vector<Piece>& pieces);

    std::shared_ptr<const EncodedText> source_;
    // Shared by copies and slices of one built text: their pieces' original
    // offsets mean the same document.
    quint64 lineage_;
    qsizetype builtSize_ = 0; // the text as built: where Append continues it
    std::vector<Piece> pieces_;
    std::vector<qsizetype> unitStarts_;    // unit offset of each piece, then the size
    std::vector<qsizetype> newlineStarts_; // '\n's before each piece, then the count
};

} // namespace lirabo
