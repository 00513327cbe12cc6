/*
 * Implements the piece list: each piece is either a block of the encoded source, decoded on demand
 * through EncodedText::Decode, or a QString of its own with its '\n' offsets found once and shared
 * by copies. unitStarts_ and newlineStarts_ are prefix sums over the pieces that every lookup
 * binary-searches, so each change to pieces_ must be followed by Reindex from the first changed
 * piece. Every edit ends in Replace(from, to, TextPieces): it cuts the pieces at the ends with
 * PartOf, draws in neighbouring own pieces, and Normalise joins and cuts own text into pieces of
 * at most 2 * kPieceUnits. Each piece also carries an origin in the text as built, and the lineage
 * decides whether the pieces put in keep theirs or become inserted text.
 */
#include "document/TextPieces.h"

#include <algorithm>
#include <atomic>

namespace lirabo {

namespace {

// Only uniqueness matters, so relaxed order suffices; starting at 1 means no built text gets
// lineage 0.
quint64 NewLineage() {
    static std::atomic<quint64> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

// Each prefix table starts with one 0, so Size() and Newlines() read back() as 0 for an empty
// list.
TextPieces::TextPieces() : lineage_(NewLineage()), unitStarts_{0}, newlineStarts_{0} {}

TextPieces::TextPieces(QStringView text) : TextPieces() {
    Append(text);
}

// Empty blocks get no piece, so a piece's index need not equal its block's; origins continue from
// builtSize_. For blocks of 100, 0 and 50 units this adds block 0 at origin 0 and block 2 at
// origin 100, leaving builtSize_ 150. The caller must Reindex.
void TextPieces::AddBlocks(const std::vector<TextBlock>& blocks, std::size_t first) {
    for (std::size_t b = first; b < blocks.size(); ++b) {
        if (blocks[b].units == 0)
            continue;
        Piece p;
        p.block = static_cast<qsizetype>(b);
        p.units = static_cast<qsizetype>(blocks[b].units);
        p.newlines = static_cast<qsizetype>(blocks[b].newlines);
        p.origin = builtSize_;
        builtSize_ += p.units;
        pieces_.push_back(std::move(p));
    }
}

TextPieces::TextPieces(std::shared_ptr<const EncodedText> source) : TextPieces() {
    source_ = std::move(source);
    const auto& blocks = source_->Blocks();
    pieces_.reserve(blocks.size());
    AddBlocks(blocks, 0);
    Reindex(0);
}

bool TextPieces::AppendBlocks(std::shared_ptr<const EncodedText> longer) {
    if (!source_ || !longer || longer == source_)
        return longer == source_ && longer != nullptr;
    const auto& had = source_->Blocks();
    const auto& blocks = longer->Blocks();
    // Checked at the ends only: the pass gives every text of a file from one count.
    if (&longer->Source() != &source_->Source() || longer->Encoding() != source_->Encoding() ||
        blocks.size() < had.size() || (!had.empty() && blocks[had.size() - 1] != had.back()))
        return false;
    // Pieces before `from` keep their prefix sums, so Reindex resumes there.
    const std::size_t from = pieces_.size();
    AddBlocks(blocks, had.size());
    source_ = std::move(longer);
    Reindex(from);
    return true;
}

// Walks the pieces and the non-empty blocks in step; an own piece (block -1), a split block or a
// block left over makes the match fail.
bool TextPieces::IsWholeSource() const {
    if (!source_)
        return false;
    const auto& blocks = source_->Blocks();
    std::size_t b = 0;
    const auto skipEmpty = [&] {
        while (b < blocks.size() && blocks[b].units == 0)
            ++b;
    };
    for (const Piece& p : pieces_) {
        skipEmpty();
        if (b == blocks.size() || p.block != static_cast<qsizetype>(b) ||
            p.units != blocks[b].units)
            return false;
        ++b;
    }
    skipEmpty();
    return b == blocks.size();
}

// The offsets sit behind a shared_ptr so that copies of the piece share them rather than scanning
// again.
TextPieces::Piece TextPieces::OwnPiece(QString text, qsizetype origin, bool inserted) {
    auto newlines = std::make_shared<std::vector<qint32>>();
    const QStringView view(text);
    newlines->reserve(static_cast<std::size_t>(view.count(u'\n'))); // held for as long as the piece
    for (qsizetype nl = view.indexOf(u'\n'); nl >= 0; nl = view.indexOf(u'\n', nl + 1))
        newlines->push_back(static_cast<qint32>(nl));
    Piece p;
    p.units = text.size();
    p.newlines = static_cast<qsizetype>(newlines->size());
    p.own = std::move(text);
    p.ownNewlines = std::move(newlines);
    p.origin = origin;
    p.inserted = inserted;
    return p;
}

// For a block, the returned View owns the decoded text; its `text` and `newlines` are only valid
// while that View lives.
TextPieces::View TextPieces::PieceView(const Piece& p) const {
    if (p.block < 0)
        return {nullptr, QStringView(p.own), p.ownNewlines.get()};
    auto decoded = source_->Decode(static_cast<std::size_t>(p.block));
    const QStringView text(decoded->text);
    const std::vector<qint32>* newlines = &decoded->newlines;
    return {std::move(decoded), text, newlines};
}

// The last piece whose start is at most `pos`: with unitStarts_ {0, 100, 150}, pos 99 gives piece
// 0 and pos 100 gives piece 1. Zero-unit pieces never exist (AddBlocks and Normalise drop them),
// so starts are strictly increasing.
std::size_t TextPieces::PieceAt(qsizetype pos) const {
    const auto end = unitStarts_.end() - 1;
    const auto it = std::upper_bound(unitStarts_.begin(), end, pos);
    return static_cast<std::size_t>(it - unitStarts_.begin()) - 1;
}

QChar TextPieces::At(qsizetype pos) const {
    const std::size_t k = PieceAt(pos);
    return PieceView(pieces_[k]).text[pos - unitStarts_[k]];
}

// With Size() 20, from -5 and n 10 give to = 5 and from = 0, so the units [0, 5).
QString TextPieces::Mid(qsizetype from, qsizetype n) const {
    // As QString::mid: the stretch [from, from + n) within the text.
    const qsizetype to = std::clamp<qsizetype>(from + std::max<qsizetype>(n, 0), 0, Size());
    from = std::clamp<qsizetype>(from, 0, to);
    QString out;
    if (to == from)
        return out;
    out.reserve(to - from);
    // a and b are the bounds local to piece k, trimmed to [from, to) at the first and last piece
    // touched.
    for (std::size_t k = PieceAt(from); k < pieces_.size() && unitStarts_[k] < to; ++k) {
        const View v = PieceView(pieces_[k]);
        const qsizetype a = std::max(from, unitStarts_[k]) - unitStarts_[k];
        const qsizetype b = std::min(to, unitStarts_[k + 1]) - unitStarts_[k];
        out.append(v.text.mid(a, b - a));
    }
    return out;
}

// Pieces without a '\n' share their start with the next one; upper_bound minus one lands on the
// last of them, the one that holds the j-th. With newlineStarts_ {0, 0, 3}, j 0 gives piece 1.
qsizetype TextPieces::NewlineOffset(qsizetype j) const {
    const auto end = newlineStarts_.end() - 1;
    const auto it = std::upper_bound(newlineStarts_.begin(), end, j);
    const auto k = static_cast<std::size_t>(it - newlineStarts_.begin()) - 1;
    const View v = PieceView(pieces_[k]);
    return unitStarts_[k] + (*v.newlines)[static_cast<std::size_t>(j - newlineStarts_[k])];
}

qsizetype TextPieces::NewlinesBefore(qsizetype pos) const {
    if (pos <= 0)
        return 0;
    if (pos >= Size())
        return Newlines();
    const std::size_t k = PieceAt(pos);
    const View v = PieceView(pieces_[k]);
    const auto local = static_cast<qint32>(pos - unitStarts_[k]);
    // lower_bound counts only the '\n's strictly before `local`, so one at `pos` itself is not
    // counted.
    const auto below = std::lower_bound(v.newlines->begin(), v.newlines->end(), local);
    return newlineStarts_[k] + (below - v.newlines->begin());
}

qsizetype TextPieces::OriginalOffset(qsizetype pos) const {
    if (pieces_.empty())
        return 0;
    if (pos >= Size())
        return pieces_.back().OriginalEnd();
    // A negative pos counts as 0; every unit of an inserted piece maps to its single insertion
    // point.
    const std::size_t k = PieceAt(std::max<qsizetype>(pos, 0));
    const Piece& p = pieces_[k];
    return p.inserted ? p.origin : p.origin + (std::max<qsizetype>(pos, 0) - unitStarts_[k]);
}

qsizetype TextPieces::OffsetOfOriginal(qsizetype original) const {
    // The first piece of the document's own text that holds the unit; none
    // does once it is deleted: then the first that follows it in the text as
    // built (the edits keep that order along the text).
    qsizetype after = -1;
    for (std::size_t k = 0; k < pieces_.size(); ++k) {
        const Piece& p = pieces_[k];
        if (p.inserted)
            continue;
        if (original >= p.origin && original < p.origin + p.units)
            return unitStarts_[k] + (original - p.origin);
        if (after < 0 && p.origin > original)
            after = unitStarts_[k];
    }
    return after < 0 ? Size() : after;
}

// An own piece shifts its origin by `from`; an inserted one keeps its one point. The text is
// copied, so the part no longer needs the block.
TextPieces::Piece TextPieces::PartOf(std::size_t k, qsizetype from, qsizetype to) const {
    const Piece& p = pieces_[k];
    return OwnPiece(PieceView(p).text.mid(from, to - from).toString(),
                    p.inserted ? p.origin : p.origin + from, p.inserted);
}

// Sharing source_, lineage_ and builtSize_ lets the slice be put back by Replace with its origins
// kept. Whole pieces are copied as they are (their QString and newline vector shared); only the
// two ends are cut. With from == to the loop starts past the end and the slice is empty.
TextPieces TextPieces::Slice(qsizetype from, qsizetype to) const {
    from = std::clamp<qsizetype>(from, 0, Size());
    to = std::clamp<qsizetype>(to, from, Size());
    TextPieces out;
    out.source_ = source_;
    out.lineage_ = lineage_;
    out.builtSize_ = builtSize_;
    std::vector<Piece> pieces;
    for (std::size_t k = from < to ? PieceAt(from) : pieces_.size();
         k < pieces_.size() && unitStarts_[k] < to; ++k) {
        const qsizetype a = std::max(from, unitStarts_[k]) - unitStarts_[k];
        const qsizetype b = std::min(to, unitStarts_[k + 1]) - unitStarts_[k];
        if (a == 0 && b == pieces_[k].units)
            pieces.push_back(pieces_[k]);
        else
            pieces.push_back(PartOf(k, a, b));
    }
    Normalise(pieces);
    out.pieces_ = std::move(pieces);
    out.Reindex(0);
    return out;
}

// `text` has a new lineage, so the other Replace marks its every unit as inserted at
// OriginalOffset(from).
void TextPieces::Replace(qsizetype from, qsizetype to, QStringView with) {
    // Cut as it is copied: a long text is never held twice whole. Text of
    // another lineage: inserted where it goes.
    TextPieces text;
    for (qsizetype at = 0; at < with.size(); at += 2 * kPieceUnits)
        text.pieces_.push_back(OwnPiece(with.mid(at, 2 * kPieceUnits).toString(), 0, true));
    text.Reindex(0);
    Replace(from, to, text);
}

// Same lineage, so Replace keeps these origins, which continue from builtSize_.
void TextPieces::Append(QStringView text) {
    TextPieces own;
    own.lineage_ = lineage_;
    for (qsizetype at = 0; at < text.size(); at += 2 * kPieceUnits)
        own.pieces_.push_back(
            OwnPiece(text.mid(at, 2 * kPieceUnits).toString(), builtSize_ + at, false));
    own.Reindex(0);
    builtSize_ += text.size();
    Replace(Size(), Size(), own);
}

// One piece however long; the first Normalise that reaches it (an edit touching it or its
// neighbour) cuts it into ordinary pieces.
void TextPieces::AppendWhole(QString text) {
    if (text.isEmpty())
        return;
    const qsizetype units = text.size();
    pieces_.push_back(OwnPiece(std::move(text), builtSize_, false));
    builtSize_ += units;
    Reindex(pieces_.size() - 1);
}

void TextPieces::Replace(qsizetype from, qsizetype to, const TextPieces& with) {
    from = std::clamp<qsizetype>(from, 0, Size());
    to = std::clamp<qsizetype>(to, from, Size());
    if (from == to && with.IsEmpty())
        return; // nothing changes: the pieces around stay as they are
    const std::size_t n = pieces_.size();
    // A slice of this text keeps its original offsets; anything else has none
    // and maps to where it goes.
    const bool ours = with.lineage_ == lineage_;
    // Only foreign text needs an insertion point: its units all map to the original offset where
    // it lands.
    const qsizetype insertedAt = ours ? 0 : OriginalOffset(from);
    // The pieces [first, last) are touched: split by the ends, or next to the edit.
    std::size_t first = from < Size() ? PieceAt(from) : n;
    std::size_t last = first;
    std::vector<Piece> region;
    if (first < n && unitStarts_[first] < from)
        region.push_back(PartOf(first, 0, from - unitStarts_[first]));
    // Within a lineage a source only grows (AppendBlocks): the longer one names
    // the blocks of both.
    if (ours && with.source_ && source_ && with.source_->Blocks().size() > source_->Blocks().size())
        source_ = with.source_;
    // Block pieces are kept as blocks only when their indexes mean the same blocks here; otherwise
    // they are decoded into own text.
    const bool sameBlocks = with.source_ == source_ || (ours && with.source_ && source_);
    for (const Piece& p : with.pieces_) {
        if (p.block >= 0 && !sameBlocks)
            region.push_back(OwnPiece(with.PieceView(p).text.toString(), p.origin, p.inserted));
        else
            region.push_back(p);
        if (!ours) {
            region.back().origin = insertedAt;
            region.back().inserted = true;
        }
    }
    // Pieces [first, last) are replaced. With unitStarts_ {0, 100, 150}, Replace(40, 120, "xy")
    // keeps [0, 40) of piece 0, puts "xy", sets last to 2 and keeps [20, 50) of piece 1.
    if (to > from) {
        last = PieceAt(to - 1) + 1;
    } else if (first < n && unitStarts_[first] < from) {
        last = first + 1; // an insertion inside a piece splits it
    }
    if (last > first && to < unitStarts_[last])
        region.push_back(PartOf(last - 1, to - unitStarts_[last - 1], pieces_[last - 1].units));
    // Own neighbours join in, so that typing at a piece's edge grows one piece.
    if (first > 0 && pieces_[first - 1].block < 0) {
        region.insert(region.begin(), pieces_[first - 1]);
        --first;
    }
    if (last < n && pieces_[last].block < 0) {
        region.push_back(pieces_[last]);
        ++last;
    }
    if (!source_ && with.source_)
        source_ = with.source_;
    Normalise(region);
    const auto at = pieces_.erase(pieces_.begin() + static_cast<std::ptrdiff_t>(first),
                                  pieces_.begin() + static_cast<std::ptrdiff_t>(last));
    pieces_.insert(at, std::make_move_iterator(region.begin()),
                   std::make_move_iterator(region.end()));
    // Pieces before `first` are unchanged, so unitStarts_[first] is still right.
    Reindex(first);
}

// Own pieces gather in `pending` while their origins follow on; a block piece, a break in the
// origins or reaching 2 * kPieceUnits flushes them. A lone unjoined piece within the limit is
// moved out untouched. A longer run is cut into pieces of kPieceUnits, the last taking whatever is
// left up to 2 * kPieceUnits: 70000 units become 32768 and 37232.
void TextPieces::Normalise(std::vector<Piece>& pieces) {
    std::vector<Piece> out;
    out.reserve(pieces.size());
    // Consecutive own text whose original offsets follow on (or inserted text
    // inserted at one place), joined, and the original offset of its start.
    QString pending;
    qsizetype origin = 0;
    bool inserted = false;
    bool joined = false;
    Piece* single = nullptr; // the one piece `pending` holds, while it holds one
    auto flush = [&] {
        if (pending.isEmpty())
            return;
        if (!joined && pending.size() <= 2 * kPieceUnits) {
            out.push_back(std::move(*single)); // needs no change, nor its line breaks found again
        } else {
            for (qsizetype at = 0; at < pending.size();) {
                const qsizetype rest = pending.size() - at;
                const qsizetype n = rest <= 2 * kPieceUnits ? rest : kPieceUnits;
                out.push_back(
                    OwnPiece(pending.mid(at, n), inserted ? origin : origin + at, inserted));
                at += n;
            }
        }
        pending.clear();
        joined = false;
    };
    for (Piece& p : pieces) {
        if (p.units == 0)
            continue;
        if (p.block >= 0) {
            flush();
            out.push_back(std::move(p));
            continue;
        }
        // Inserted text follows on when it shares its insertion point; own text when its origin
        // continues right where pending ends.
        const bool followsOn =
            p.inserted == inserted && p.origin == (inserted ? origin : origin + pending.size());
        if (!pending.isEmpty() && (!followsOn || pending.size() + p.units > 2 * kPieceUnits))
            flush();
        if (pending.isEmpty()) {
            pending = p.own;
            single = &p;
            origin = p.origin;
            inserted = p.inserted;
        } else {
            pending += p.own;
            joined = true;
        }
    }
    flush();
    pieces = std::move(out);
}

// Entries up to `from` must already be right; each later one is its predecessor plus the piece's
// counts.
void TextPieces::Reindex(std::size_t from) {
    unitStarts_.resize(pieces_.size() + 1);
    newlineStarts_.resize(pieces_.size() + 1);
    for (std::size_t k = from; k < pieces_.size(); ++k) {
        unitStarts_[k + 1] = unitStarts_[k] + pieces_[k].units;
        newlineStarts_[k + 1] = newlineStarts_[k] + pieces_[k].newlines;
    }
}

} // namespace lirabo
