/*
 * Lays out a TextDocument's paragraphs for the reading view in pieces of about kPieceLength
 * characters, each built on demand as a QTextLayout with its rows positioned, and kept in a cache
 * that evicts the least recently used pieces. Where one piece ends and the next begins (a cut) is
 * found lazily and remembered per paragraph: inside a stretch each cut is a line start laid out
 * from the previous cut, and at a stretch's end it is a break opportunity near the nominal place,
 * preferably after a sentence. A LinePos (paragraph, piece, row) names a line, and every line,
 * page and caret query reaches the text through Piece(). The pre-edit goes into the one piece
 * holding its position, and a kept split makes one paragraph start a line at a chosen offset. A
 * new width, font, device or document clears everything, while replaced paragraphs only drop and
 * renumber what they touch.
 */
#include "layout/ReadingLayout.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <QTextLine>
#include <QTextOption>
#include <algorithm>

namespace lirabo {

namespace {

constexpr qsizetype kBreakLookAhead = 64; // context after a cut for the break rules
constexpr qreal kOutOfSight = 1e7;        // below any clip QTextLayout::draw is given

// Qt's layout positions are int; this is a plain cast with no range check.
int ToInt(qsizetype v) {
    return static_cast<int>(v);
}

} // namespace

// Only positions strictly after the insertion point shift, so the boundary at the pre-edit itself
// stays before it: with preeditAt 5 and length 3, 5 stays 5 and 6 becomes 9.
int LaidPiece::LayoutPosition(qsizetype rel) const {
    return ToInt(preeditAt >= 0 && rel > preeditAt ? rel + preeditLength : rel);
}

// Positions inside the pre-edit fold onto its insertion point: with preeditAt 5 and length 3,
// layout 7 gives 5 and layout 9 gives 6.
qsizetype LaidPiece::DocumentPosition(int layoutPos) const {
    if (preeditAt < 0 || layoutPos <= preeditAt)
        return layoutPos;
    return std::max<qsizetype>(preeditAt, layoutPos - preeditLength);
}

void ReadingLayout::SetDocument(const TextDocument* doc) {
    doc_ = doc;
    // A new document drops the pre-edit, and Clear below drops the split as well as every cut and
    // piece.
    preeditPos_ = -1;
    preedit_.clear();
    preeditFormats_.clear();
    Clear();
}

void ReadingLayout::SetWidth(qreal width) {
    // At least one pixel, so every line width computed from it stays positive.
    width = std::max<qreal>(width, 1);
    if (width == width_)
        return;
    width_ = width;
    Clear();
}

void ReadingLayout::SetFont(const QFont& font) {
    // A font equal in its attributes but with a different resolve mask still counts as a change
    // and clears the cache.
    if (font == font_ && font.resolveMask() == font_.resolveMask())
        return;
    font_ = font;
    Clear();
}

void ReadingLayout::SetPaintDevice(const QPaintDevice* device) {
    if (device == device_)
        return;
    device_ = device;
    Clear();
}

void ReadingLayout::SetPreedit(qsizetype pos, const QString& text,
                               const QList<QTextLayout::FormatRange>& formats) {
    // An empty pre-edit is stored as none at all (position -1), so clearing it twice is a no-op.
    if (text.isEmpty())
        pos = -1;
    if (pos == preeditPos_ && text == preedit_)
        return;
    // Only pieces are dropped, not cuts: LineCut lays text out without the pre-edit, so remembered
    // cuts stay valid while it changes.
    auto dropParagraphOf = [this](qsizetype at) {
        if (at < 0 || !doc_)
            return;
        const std::size_t para = doc_->ParagraphAt(at);
        std::erase_if(cache_, [&](const Entry& e) {
            if (e.piece->paragraph != para)
                return false;
            cachedChars_ -= e.piece->end - e.piece->start;
            return true;
        });
    };
    // Both the old and the new pre-edit's paragraphs are rebuilt, since the old one must lose it
    // and the new one gain it.
    dropParagraphOf(preeditPos_);
    dropParagraphOf(pos);
    preeditPos_ = pos;
    preedit_ = text;
    preeditFormats_ = formats;
}

void ReadingLayout::Clear() {
    cache_.clear();
    cuts_.clear();
    cachedChars_ = 0;
    split_.reset();
}

void ReadingLayout::ForgetParagraph(std::size_t para) {
    // Cuts go too, unlike for a pre-edit change: the split renumbers a paragraph's pieces, so its
    // cuts must be found again.
    cuts_.erase(para);
    std::erase_if(cache_, [&](const Entry& e) {
        if (e.piece->paragraph != para)
            return false;
        cachedChars_ -= e.piece->end - e.piece->start;
        return true;
    });
}

void ReadingLayout::StartLineAt(qsizetype offset) {
    // Only one split is kept at a time; naming the same offset again changes nothing, while any
    // other offset first undoes the old split.
    if (split_) {
        if (offset == KeptLineStart())
            return;
        ForgetParagraph(split_->paragraph);
        split_.reset();
    }
    // No split at the document's ends, at a paragraph's start or end, in a picture, or where a
    // line already starts. The split was reset above, so LineAt sees the paragraph's ordinary
    // lines.
    if (!doc_ || offset <= 0 || offset >= doc_->Size())
        return;
    const std::size_t para = doc_->ParagraphAt(offset);
    const qsizetype pStart = doc_->ParagraphStart(para);
    if (offset <= pStart || offset >= doc_->ParagraphEnd(para) || doc_->styles.Picture(para) ||
        LineStart(LineAt(offset)) == offset)
        return;
    // The paragraph's pieces and cuts were found without the split and are laid out again around
    // it.
    ForgetParagraph(para);
    split_ = Split{para, offset - pStart};
}

qsizetype ReadingLayout::KeptLineStart() const {
    // Absolute offset of the split, or -1 when there is none.
    return split_ ? doc_->ParagraphStart(split_->paragraph) + split_->at : -1;
}

// Paragraphs [first, first + removed) were replaced by `inserted` new ones. Their cuts and pieces
// go, and later paragraphs are renumbered: with first 3, removed 1 and inserted 2, paragraph 5
// becomes 6. Pieces keep offsets relative to their paragraph, so renumbering is enough for them.
void ReadingLayout::ParagraphsReplaced(std::size_t first, std::size_t removed,
                                       std::size_t inserted) {
    std::map<std::size_t, std::map<int, qsizetype>> cuts;
    for (auto& [p, c] : cuts_) {
        if (p >= first + removed)
            cuts[p + inserted - removed] = std::move(c);
        else if (p < first)
            cuts[p] = std::move(c);
    }
    cuts_ = std::move(cuts);
    std::erase_if(cache_, [&](const Entry& e) {
        const std::size_t p = e.piece->paragraph;
        if (p < first || p >= first + removed)
            return false;
        cachedChars_ -= e.piece->end - e.piece->start;
        return true;
    });
    for (auto& e : cache_) {
        if (e.piece->paragraph >= first + removed)
            e.piece->paragraph = e.piece->paragraph + inserted - removed;
    }
    // The kept line start goes with its paragraph, and with it when it is replaced.
    if (split_ && split_->paragraph >= first + removed)
        split_->paragraph = split_->paragraph + inserted - removed;
    else if (split_ && split_->paragraph >= first)
        split_.reset();
}

int ReadingLayout::PiecesOf(qsizetype length) {
    // Ceiling division with at least one piece, even for an empty paragraph: a length of 2 *
    // kPieceLength + 1 gives 3.
    return length <= kPieceLength ? 1 : ToInt((length - 1) / kPieceLength + 1);
}

// A paragraph is one part, or two at the split: the second part's pieces are numbered after the
// first part's, and each part is cut on its own.
ReadingLayout::Part ReadingLayout::PartOf(std::size_t para, int piece) const {
    const qsizetype pStart = doc_->ParagraphStart(para);
    const qsizetype pEnd = doc_->ParagraphEnd(para);
    if (!split_ || split_->paragraph != para)
        return {pStart, pEnd, 0, PiecesOf(pEnd - pStart)};
    const qsizetype at = pStart + split_->at;
    const int before = PiecesOf(at - pStart);
    if (piece < before)
        return {pStart, at, 0, before};
    return {at, pEnd, before, PiecesOf(pEnd - at)};
}

ReadingLayout::Part ReadingLayout::PartAt(std::size_t para, qsizetype offset) const {
    const Part first = PartOf(para, 0);
    // An offset exactly at the split belongs to the second part.
    return offset < first.end ? first : PartOf(para, first.pieces);
}

int ReadingLayout::PieceCount(std::size_t para) const {
    const Part first = PartOf(para, 0);
    if (first.end == doc_->ParagraphEnd(para))
        return first.pieces;
    return first.pieces + PartOf(para, first.pieces).pieces;
}

// Absolute end of `piece`. The last piece of a part ends at the part's end, and cuts already found
// come from cuts_, kept relative to the paragraph's start.
qsizetype ReadingLayout::CutAfter(std::size_t para, int piece) {
    const Part part = PartOf(para, piece);
    const int local = piece - part.firstPiece;
    if (local + 1 >= part.pieces)
        return part.end;
    const qsizetype pStart = doc_->ParagraphStart(para);
    // The recursive CutAfter below adds entries to cuts_, and std::map keeps this reference valid
    // across insertions.
    std::map<int, qsizetype>& cuts = cuts_[para];
    if (const auto it = cuts.find(piece); it != cuts.end())
        return pStart + it->second;
    // A restart cut is found from the text around its nominal place alone, so later stretches
    // never need the paragraph laid out from its start.
    if (IsRestart(local)) {
        const qsizetype cut = BreakNear(part, local, true);
        cuts[piece] = cut - pStart;
        return cut;
    }
    // Laid out from the start of the stretch, a piece at a time.
    const int first = local / kRestartPieces * kRestartPieces;
    qsizetype from = first == 0 ? part.start : CutAfter(para, part.firstPiece + first - 1);
    for (int j = first; j <= local; ++j) {
        if (const auto it = cuts.find(part.firstPiece + j); it != cuts.end()) {
            from = pStart + it->second;
        } else {
            from = LineCut(para, part, j, from);
            cuts[part.firstPiece + j] = from - pStart;
        }
    }
    return from;
}

std::size_t ReadingLayout::KeptCuts() const {
    std::size_t n = 0;
    for (const auto& [para, cuts] : cuts_)
        n += cuts.size();
    return n;
}

// The piece after this one starts laying out afresh: a restart cut or the end of a part. Build
// gives such a piece no trailing context.
bool ReadingLayout::EndsStretch(std::size_t para, int piece) const {
    const Part part = PartOf(para, piece);
    const int local = piece - part.firstPiece;
    return IsRestart(local) || local + 1 >= part.pieces;
}

// Lays out from `from` up to kLineLookAhead past the nominal place, without the pre-edit, and
// returns the start of the last line that begins at or before it. Only the first line of the
// paragraph gets the first-line indent, matching Build.
qsizetype ReadingLayout::LineCut(std::size_t para, const Part& part, int j, qsizetype from) const {
    constexpr qsizetype kLineLookAhead = 1024; // more than a line holds
    const qsizetype pStart = doc_->ParagraphStart(para);
    const qsizetype nominal = part.start + (j + 1) * kPieceLength;
    const qsizetype to = std::min(part.end, nominal + kLineLookAhead);
    const auto layout = TextLayout(para, from, to, LaidPiece{});
    qsizetype lineStart = 0;
    layout->beginLayout();
    for (int li = 0;; ++li) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        SetLineWidth(line, para, from == pStart && li == 0);
        if (from + line.textStart() > nominal)
            break;
        lineStart = line.textStart();
    }
    layout->endLayout();
    if (lineStart == 0) // one line longer than a piece: no line start to cut at
        return BreakNear(part, j, false);
    return from + lineStart;
}

// Laid out for [from, to), wrapping at word boundaries or anywhere inside over-long words, with
// the paragraph's alignment and, when `place` has one, the pre-edit inserted.
std::unique_ptr<QTextLayout> ReadingLayout::TextLayout(std::size_t para, qsizetype from,
                                                       qsizetype to, const LaidPiece& place) const {
    auto layout = std::make_unique<QTextLayout>(doc_->Mid(from, to - from), font_, device_);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(doc_->styles.Format(para).alignment);
    layout->setTextOption(option);
    if (place.preeditAt >= 0)
        layout->setPreeditArea(ToInt(place.preeditAt), preedit_);
    // Formats are positioned in the layout's text, pre-edit included.
    QList<QTextLayout::FormatRange> formats = Runs(para, from, to);
    for (QTextLayout::FormatRange& r : formats) {
        // The end is mapped on its own, so a run spanning the pre-edit grows by the pre-edit's
        // length.
        const int end = place.LayoutPosition(r.start + r.length);
        r.start = place.LayoutPosition(r.start);
        r.length = end - r.start;
    }
    if (place.preeditAt >= 0) {
        for (auto f : preeditFormats_) {
            // Pre-edit formats are relative to the pre-edit's text and move to where it sits in
            // the layout.
            f.start += ToInt(place.preeditAt);
            formats.append(f);
        }
    }
    if (!formats.isEmpty())
        layout->setFormats(formats);
    return layout;
}

// Returns the line's left indent, the first-line indent added only for a paragraph's first line,
// for the caller to place the line.
qreal ReadingLayout::SetLineWidth(QTextLine& line, std::size_t para, bool paragraphFirst) const {
    const ParagraphFormatPixels& fmt = doc_->styles.Format(para);
    const qreal indent = fmt.leftIndent + (paragraphFirst ? fmt.firstLineIndent : 0);
    line.setLineWidth(std::max<qreal>(1, width_ - indent - fmt.rightIndent));
    return indent;
}

// The paragraph's runs over [from, to), relative to `from`.
QList<QTextLayout::FormatRange> ReadingLayout::Runs(std::size_t para, qsizetype from,
                                                    qsizetype to) const {
    QList<QTextLayout::FormatRange> out;
    const ParagraphStyles::RunRange runs = doc_->styles.Runs(para);
    const qsizetype pStart = doc_->ParagraphStart(para);
    // Runs are in order and apart: the first that reaches past `from` starts the stretch.
    auto r = std::partition_point(runs.begin(), runs.end(), [&](const StyledRun& run) {
        // Runs ending at or before `from` are skipped; runs are then clipped to [from, to), and
        // clips left empty are dropped.
        return pStart + run.start + run.length <= from;
    });
    for (; r != runs.end() && pStart + r->start < to; ++r) {
        const qsizetype s = std::max<qsizetype>(pStart + r->start, from);
        const qsizetype e = std::min<qsizetype>(pStart + r->start + r->length, to);
        if (e <= s)
            continue;
        QTextLayout::FormatRange range;
        range.start = ToInt(s - from);
        range.length = ToInt(e - s);
        range.format = doc_->styles.CharFormat(*r);
        out.append(range);
    }
    return out;
}

namespace {

// True when the break at `at` follows a sentence's end (spaces and closing
// quotes or brackets after it aside).
bool EndsSentence(const QString& text, qsizetype at) {
    // Trailing spaces are skipped, then closing brackets and quotes. For `Hi!" ` with `at` 5 the
    // walk stops at 3, and '!' before it ends a sentence.
    while (at > 0 && text[at - 1].isSpace())
        --at;
    while (at > 0 && (text[at - 1].category() == QChar::Punctuation_Close ||
                      text[at - 1].category() == QChar::Punctuation_FinalQuote ||
                      text[at - 1] == u'"' || text[at - 1] == u'\''))
        --at;
    return at > 0 && QStringView(u"。！？.!?…").contains(text[at - 1]);
}

} // namespace

// Searches the text from kBreakSearch before the nominal place to kBreakLookAhead past it, clipped
// to the part's end, for a line-break boundary at or before the nominal place.
qsizetype ReadingLayout::BreakNear(const Part& part, int j, bool afterSentence) const {
    const qsizetype nominal = part.start + (j + 1) * kPieceLength;
    const qsizetype lo = nominal - kBreakSearch;
    const qsizetype hi = std::min(part.end, nominal + kBreakLookAhead);
    const QString around = doc_->Mid(lo, hi - lo);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, around.constData(), around.size());
    finder.setPosition(nominal - lo);
    qsizetype found = finder.isAtBoundary() ? finder.position() : finder.toPreviousBoundary();
    qsizetype nearest = found;
    // With `afterSentence`, the walk goes back through earlier boundaries for one that follows a
    // sentence's end, falling back to the nearest boundary when none does.
    for (; afterSentence && found > 0; found = finder.toPreviousBoundary()) {
        if (EndsSentence(around, found))
            return lo + found;
    }
    // A boundary at the window's very start is not taken; the cut then falls at the nominal place.
    if (nearest > 0)
        return lo + nearest;
    // No break opportunity nearby (e.g. one endless word): cut anyway, not inside a pair.
    if (around[nominal - lo].isLowSurrogate() && around[nominal - lo - 1].isHighSurrogate())
        return nominal - 1;
    return nominal;
}

qsizetype ReadingLayout::PieceStart(std::size_t para, int piece) {
    return piece == 0 ? doc_->ParagraphStart(para) : CutAfter(para, piece - 1);
}

qsizetype ReadingLayout::PieceEnd(std::size_t para, int piece) {
    return CutAfter(para, piece);
}

int ReadingLayout::PieceAt(std::size_t para, qsizetype offset) {
    const int count = PieceCount(para);
    if (count == 1)
        return 0;
    // A cut never lies after its nominal place, so the piece is the nominal one or the next.
    const Part part = PartAt(para, offset);
    // The nominal piece, capped at the part's last piece: an offset 2.5 kPieceLength past the
    // part's start gives k = 2. Piece 2's cut lies at or before 3 kPieceLength, so when it is at
    // or before the offset the piece is 3.
    int k = ToInt(std::min<qsizetype>((offset - part.start) / kPieceLength, part.pieces - 1));
    if (k + 1 < part.pieces && offset >= PieceStart(para, part.firstPiece + k + 1))
        ++k;
    return part.firstPiece + k;
}

// Lays out one piece and stacks its rows from 0: a first piece starts below the paragraph's space
// before, and a last piece's height ends with its space after.
std::shared_ptr<LaidPiece> ReadingLayout::Build(std::size_t para, int k) {
    auto pc = std::make_shared<LaidPiece>();
    pc->paragraph = para;
    pc->index = k;
    const qsizetype pStart = doc_->ParagraphStart(para);
    const qsizetype absStart = PieceStart(para, k);
    const qsizetype absEnd = PieceEnd(para, k);
    pc->start = absStart - pStart;
    pc->end = absEnd - pStart;
    const bool first = k == 0;
    const bool last = k + 1 == PieceCount(para);
    const ParagraphFormatPixels& fmt = doc_->styles.Format(para);
    qreal y = first ? fmt.spaceBefore : 0;
    const qreal avail = std::max<qreal>(1, width_ - fmt.leftIndent - fmt.rightIndent);

    // A picture is one row, scaled down to the width between the indents and never enlarged: 800
    // px wide in 400 available becomes half its size. It is then aligned.
    if (const DocumentPicture* picture = doc_->styles.Picture(para)) {
        QSizeF size = picture->Size();
        if (size.width() > avail)
            size *= avail / size.width();
        qreal x = fmt.leftIndent;
        if (fmt.alignment & Qt::AlignHCenter)
            x += (avail - size.width()) / 2;
        else if (fmt.alignment & Qt::AlignRight)
            x += avail - size.width();
        pc->pictureRect = QRectF(QPointF(x, y), size);
        const qreal h = std::max<qreal>(1, size.height());
        pc->rows.push_back({y, h, 0, pc->end - pc->start, 0});
        y += h;
    } else {
        // A little of the text after the cut comes along, laid out out of sight, so that the
        // piece's last line breaks and justifies as it does inside the whole paragraph.
        // At a stretch's end the lines start afresh: no text comes along.
        const qsizetype context =
            EndsStretch(para, k) ? 0 : std::min(kBreakLookAhead, PartOf(para, k).end - absEnd);
        // The pre-edit's position is clamped into the paragraph before its piece is looked up;
        // preeditAt is then relative to the piece's start.
        if (preeditPos_ >= 0 && doc_->ParagraphAt(preeditPos_) == para &&
            PieceAt(para, std::clamp(preeditPos_, pStart, doc_->ParagraphEnd(para))) == k) {
            pc->preeditAt = std::clamp(preeditPos_ - absStart, qsizetype{0}, absEnd - absStart);
            pc->preeditLength = preedit_.size();
        }
        pc->layout = TextLayout(para, absStart, absEnd + context, *pc);
        QTextLayout& layout = *pc->layout;
        layout.setCacheEnabled(true);

        // Where the piece's own text ends in the layout, pre-edit included; lines starting there
        // or later are the context's.
        const qsizetype ownEnd = pc->end - pc->start + (pc->preeditAt >= 0 ? pc->preeditLength : 0);
        layout.beginLayout();
        for (int li = 0;; ++li) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            // The first line is always the piece's own, so an empty piece still gets one row.
            if (li > 0 && line.textStart() >= ownEnd) {
                SetLineWidth(line, para, false);
                // The next piece's, or the empty line after a final line break: never
                // drawn. Below every line, since QTextLayout::draw
                // takes the lines to be in order of y, skipping those above the clip and
                // stopping at the first below it.
                line.setPosition(QPointF(0, kOutOfSight));
                continue;
            }
            line.setLeadingIncluded(true);
            const qreal indent = SetLineWidth(line, para, first && li == 0);
            const qreal natural = line.height();
            qreal h = natural;
            // A positive spacing is a minimum line height and a negative one an exact height:
            // natural 20 with spacing 24 gives a row of 24, the text placed 4 px down; spacing -18
            // gives 18, the text raised 2 px.
            if (fmt.lineSpacing > 0)
                h = std::max(natural, fmt.lineSpacing);
            else if (fmt.lineSpacing < 0)
                h = -fmt.lineSpacing;
            // Extra spacing goes above the text, as word processors do.
            line.setPosition(QPointF(indent, y + (h - natural)));
            // Rows keep offsets relative to the piece's start, with pre-edit positions folded back
            // onto the document's.
            pc->rows.push_back({y, h, pc->DocumentPosition(line.textStart()),
                                pc->DocumentPosition(line.textStart() + line.textLength()), li});
            y += h;
        }
        layout.endLayout();
        if (pc->rows.empty()) { // not expected: an empty layout still has one line
            const qreal h = QFontMetricsF(font_).height();
            pc->rows.push_back({y, h, 0, pc->end - pc->start, 0});
            y += h;
        }
    }
    if (last)
        y += fmt.spaceAfter;
    pc->height = y;
    return pc;
}

// A linear search over the cache; a hit is stamped as most recently used. A miss builds the piece,
// counts its characters and evicts. The returned pointer keeps a piece alive for its caller even
// after eviction.
std::shared_ptr<const LaidPiece> ReadingLayout::Piece(std::size_t para, int k) {
    for (auto& e : cache_) {
        if (e.piece->paragraph == para && e.piece->index == k) {
            e.used = ++clock_;
            return e.piece;
        }
    }
    auto pc = Build(para, k);
    cachedChars_ += pc->end - pc->start;
    cache_.push_back({pc, ++clock_});
    Evict();
    return pc;
}

void ReadingLayout::Evict() {
    // The newest entry always stays, however large.
    while (cache_.size() > 1 && (cache_.size() > kCachePieces || cachedChars_ > kCacheChars)) {
        auto oldest =
            std::min_element(cache_.begin(), cache_.end(),
                             [](const Entry& a, const Entry& b) { return a.used < b.used; });
        cachedChars_ -= oldest->piece->end - oldest->piece->start;
        cache_.erase(oldest);
    }
}

// Steps to the next piece, crossing into the next paragraph; at the document's end it returns
// false and leaves `para` and `k` as they were.
bool ReadingLayout::NextPiece(std::size_t& para, int& k) const {
    if (k + 1 < PieceCount(para)) {
        ++k;
        return true;
    }
    if (para + 1 < doc_->ParagraphCount()) {
        ++para;
        k = 0;
        return true;
    }
    return false;
}

bool ReadingLayout::PreviousPiece(std::size_t& para, int& k) const {
    if (k > 0) {
        --k;
        return true;
    }
    if (para > 0) {
        --para;
        k = PieceCount(para) - 1;
        return true;
    }
    return false;
}

LinePos ReadingLayout::LineAt(qsizetype offset) {
    if (!doc_)
        return {};
    // Clamped first to the document and then to the paragraph, so a break between paragraphs still
    // names a line.
    offset = std::clamp(offset, qsizetype{0}, doc_->Size());
    const std::size_t para = doc_->ParagraphAt(offset);
    offset = std::clamp(offset, doc_->ParagraphStart(para), doc_->ParagraphEnd(para));
    const int k = PieceAt(para, offset);
    const auto pc = Piece(para, k);
    const qsizetype rel = offset - doc_->ParagraphStart(para) - pc->start;
    // The row is the last one starting at or before the offset. A wrapped line's end equals the
    // next row's start, so it lands on the next line.
    auto it = std::upper_bound(pc->rows.begin(), pc->rows.end(), rel,
                               [](qsizetype v, const LaidRow& r) { return v < r.start; });
    const int row = it == pc->rows.begin() ? 0 : ToInt(it - pc->rows.begin()) - 1;
    return {para, k, row};
}

LinePos ReadingLayout::LastLine() {
    if (!doc_)
        return {};
    const std::size_t para = doc_->ParagraphCount() - 1;
    const int k = PieceCount(para) - 1;
    return {para, k, ToInt(std::ssize(Piece(para, k)->rows)) - 1};
}

bool ReadingLayout::NextLine(LinePos& line) {
    if (!doc_)
        return false;
    if (line.row + 1 < ToInt(std::ssize(Piece(line.paragraph, line.piece)->rows))) {
        ++line.row;
        return true;
    }
    std::size_t para = line.paragraph;
    int k = line.piece;
    if (!NextPiece(para, k))
        return false;
    line = {para, k, 0};
    return true;
}

bool ReadingLayout::PreviousLine(LinePos& line) {
    if (!doc_)
        return false;
    if (line.row > 0) {
        --line.row;
        return true;
    }
    std::size_t para = line.paragraph;
    int k = line.piece;
    if (!PreviousPiece(para, k))
        return false;
    line = {para, k, ToInt(std::ssize(Piece(para, k)->rows)) - 1};
    return true;
}

// Returns the signed count of lines actually moved, which stops at either end: asking for 5 with 2
// lines left moves 2.
int ReadingLayout::MoveLines(LinePos& line, int n) {
    int moved = 0;
    for (; n > 0 && NextLine(line); --n)
        ++moved;
    for (; n < 0 && PreviousLine(line); ++n)
        --moved;
    return moved;
}

qsizetype ReadingLayout::LineStart(const LinePos& line) {
    if (!doc_)
        return 0;
    const auto pc = Piece(line.paragraph, line.piece);
    return doc_->ParagraphStart(line.paragraph) + pc->start +
           pc->rows[static_cast<std::size_t>(line.row)].start;
}

qsizetype ReadingLayout::LineEnd(const LinePos& line) {
    if (!doc_)
        return 0;
    const auto pc = Piece(line.paragraph, line.piece);
    return doc_->ParagraphStart(line.paragraph) + pc->start +
           pc->rows[static_cast<std::size_t>(line.row)].end;
}

qreal ReadingLayout::LineHeight(const LinePos& line) {
    if (!doc_)
        return 0;
    return Piece(line.paragraph, line.piece)->rows[static_cast<std::size_t>(line.row)].height;
}

// Distance from this line's top to the next line's top. Within a piece it is the difference in row
// y. After a piece's last row it is the rest of the piece, including any space after, plus the
// next piece's first row y, its space before. Row y 100, piece height 130 and next space before 6
// give 36.
qreal ReadingLayout::Advance(const LinePos& line) {
    if (!doc_)
        return 0;
    const auto pc = Piece(line.paragraph, line.piece);
    const auto r = static_cast<std::size_t>(line.row);
    if (r + 1 < pc->rows.size())
        return pc->rows[r + 1].y - pc->rows[r].y;
    qreal gap = pc->height - pc->rows[r].y;
    std::size_t para = line.paragraph;
    int k = line.piece;
    if (NextPiece(para, k))
        gap += Piece(para, k)->rows.front().y;
    return gap;
}

qreal ReadingLayout::CursorX(const LinePos& line, qsizetype offset, int preeditCursor) {
    if (!doc_)
        return 0;
    const auto pc = Piece(line.paragraph, line.piece);
    const LaidRow& row = pc->rows[static_cast<std::size_t>(line.row)];
    const qsizetype rel = offset - doc_->ParagraphStart(line.paragraph) - pc->start;
    // In a picture the caret is at its left edge at the row's start and at its right edge
    // otherwise.
    if (!pc->layout)
        return rel <= row.start ? pc->pictureRect.left() : pc->pictureRect.right();
    int pos = pc->LayoutPosition(rel);
    // A caret at the pre-edit's place is drawn inside it, `preeditCursor` characters along.
    if (rel == pc->preeditAt)
        pos += preeditCursor;
    return pc->layout->lineAt(row.line).cursorToX(pos);
}

qsizetype ReadingLayout::OffsetAtX(const LinePos& line, qreal x, bool onCharacter) {
    if (!doc_)
        return 0;
    const auto pc = Piece(line.paragraph, line.piece);
    const LaidRow& row = pc->rows[static_cast<std::size_t>(line.row)];
    const qsizetype base = doc_->ParagraphStart(line.paragraph) + pc->start;
    qsizetype rel = 0;
    if (!pc->layout) {
        rel = x < pc->pictureRect.center().x() ? row.start : row.end;
    } else {
        const auto edge =
            onCharacter ? QTextLine::CursorOnCharacter : QTextLine::CursorBetweenCharacters;
        rel = pc->DocumentPosition(pc->layout->lineAt(row.line).xToCursor(x, edge));
    }
    rel = std::clamp(rel, row.start, row.end);
    // The end of a wrapped line is the next line's start: stay on this line.
    const bool lastOfParagraph = static_cast<std::size_t>(line.row) + 1 == pc->rows.size() &&
                                 line.piece + 1 == PieceCount(line.paragraph);
    // Off the last line of a paragraph, a row [10, 20) clicked past its end gives 19, not 20. It
    // backs over both halves of a surrogate pair.
    if (!lastOfParagraph && rel == row.end && row.end > row.start) {
        --rel;
        if (rel > row.start && doc_->At(base + rel).isLowSurrogate())
            --rel;
    }
    return base + rel;
}

LinePos ReadingLayout::PageDown(const LinePos& top, qreal height) {
    LinePos line = top;
    qreal y = 0;
    for (;;) {
        if (y + LineHeight(line) > height)
            break;
        y += Advance(line);
        if (!NextLine(line))
            return line; // the rest fits: the last line
    }
    if (line == top)
        NextLine(line);
    return line;
}

LinePos ReadingLayout::PageUp(const LinePos& top, qreal height) {
    LinePos above = top;
    // At the document's start the top stays; otherwise the line just above the page ends up at the
    // bottom of the new one.
    if (!PreviousLine(above))
        return top;
    return TopShowingAtBottom(above, height);
}

// Walks up while everything from the earlier line's top to `line`'s bottom fits. It returns `line`
// itself when it alone is taller than `height`.
LinePos ReadingLayout::TopShowingAtBottom(const LinePos& line, qreal height) {
    LinePos top = line;
    qreal bottom = LineHeight(line);
    for (;;) {
        LinePos prev = top;
        if (!PreviousLine(prev))
            break;
        const qreal b = bottom + Advance(prev);
        if (b > height)
            break;
        top = prev;
        bottom = b;
    }
    return top;
}

bool ReadingLayout::IsWhollyVisible(const LinePos& top, const LinePos& line, qreal height) {
    // The top line counts as visible however tall it is; any other line must start above `height`
    // and end within it.
    if (line < top)
        return false;
    if (line == top)
        return true;
    LinePos at = top;
    qreal y = 0;
    while (at < line) {
        y += Advance(at);
        if (y >= height || !NextLine(at))
            return false;
    }
    return y + LineHeight(line) <= height;
}

// Whether everything from `line` to the document's end fits in `height`; with no document it
// counts as fitting.
bool ReadingLayout::FitsIn(qreal height, LinePos line) {
    if (!doc_)
        return true;
    qreal y = 0;
    for (;;) {
        if (y + LineHeight(line) > height)
            return false;
        y += Advance(line);
        if (!NextLine(line))
            return true;
    }
}

} // namespace lirabo
