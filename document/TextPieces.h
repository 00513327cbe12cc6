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
// document's paragraphs are made of.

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

    // [from, to) as pieces of their own, sharing what they can.
    [[nodiscard]] TextPieces Slice(qsizetype from, qsizetype to) const;
    // Puts `with` in place of [from, to).
    void Replace(qsizetype from, qsizetype to, const TextPieces& with);
    void Replace(qsizetype from, qsizetype to, QStringView with);
    void Append(QStringView text) { Replace(Size(), Size(), text); }
    // Appends `text` as one piece, without copying it: for a long paragraph as a
    // document is built (an edit inside it later cuts it into pieces).
    void AppendWhole(QString text);

    // The encoded text the blocks come from; null for text of its own only.
    [[nodiscard]] const std::shared_ptr<const EncodedText>& Source() const { return source_; }
    // True when a block of the file could not be read as it was when it was opened.
    [[nodiscard]] bool SourceFailed() const { return source_ && source_->Failed(); }
    [[nodiscard]] std::size_t PieceCount() const { return pieces_.size(); }

private:
    struct Piece {
        // Text of its own; for a block of the source, empty with `block` ≥ 0.
        QString own;
        std::shared_ptr<const std::vector<qint32>> ownNewlines;
        qsizetype block = -1;
        qsizetype units = 0;
        qsizetype newlines = 0;
    };
    // The text of a piece and its '\n' offsets, for as long as the holder lives.
    struct View {
        std::shared_ptr<const EncodedText::Decoded> decoded; // keeps a block's text alive
        QStringView text;
        const std::vector<qint32>* newlines = nullptr;
    };

    static Piece OwnPiece(QString text);
    [[nodiscard]] View PieceView(const Piece& p) const;
    [[nodiscard]] std::size_t PieceAt(qsizetype pos) const; // the piece holding pos (< Size())
    // Own text of [from, to) within piece k (offsets relative to the piece).
    [[nodiscard]] QString PartOf(std::size_t k, qsizetype from, qsizetype to) const;
    void Reindex(std::size_t from);
    // Coalesces small own pieces and cuts large ones in [first, last).
    void Normalise(std::vector<Piece>& pieces) const;

    std::shared_ptr<const EncodedText> source_;
    std::vector<Piece> pieces_;
    std::vector<qsizetype> unitStarts_;    // unit offset of each piece, then the size
    std::vector<qsizetype> newlineStarts_; // '\n's before each piece, then the count
};

} // namespace lirabo
