/*
 * Keeps one format index per paragraph, a deque of runs sorted by paragraph then start, and a
 * vector of pictures sorted by paragraph. The format tables sit behind a shared_ptr that copies
 * and slices share until one of them adds a format. Lookups binary-search runs and pictures by
 * paragraph. Edits keep that order by renumbering everything after the edit through
 * ShiftParagraphs, so any method that adds or removes paragraphs must change formats_, runs_ and
 * pictures_ together. Slice and Replace move spans of paragraphs between instances, remapping
 * format indexes when their tables differ.
 */
#include "document/ParagraphStyles.h"

#include <algorithm>
#include <iterator>
#include <map>

namespace lirabo {

namespace {

// Comparator for lower_bound: a run sorts before para when it belongs to an earlier paragraph.
bool BeforeParagraph(const StyledRun& r, std::size_t para) {
    return r.paragraph < para;
}

qint32 ToInt32(qsizetype v) {
    return static_cast<qint32>(v);
}

} // namespace

// Every instance starts with a default paragraph format at index 0, which Format falls back to.
ParagraphStyles::ParagraphStyles() : tables_(std::make_shared<Tables>()) {
    tables_->paragraph.emplace_back(); // index 0: the default format
}

// Copy on write: while a copy or slice still holds these tables, they are copied before any
// change, so adding a format never alters what the other sees.
ParagraphStyles::Tables& ParagraphStyles::OwnTables() {
    if (tables_.use_count() > 1)
        tables_ = std::make_shared<Tables>(*tables_);
    return *tables_;
}

// Any index past formats_, including every index of plain text where formats_ is empty, gets entry
// 0.
const ParagraphFormatPixels& ParagraphStyles::Format(std::size_t para) const {
    return tables_->paragraph[para < formats_.size() ? formats_[para] : 0];
}

// Two binary searches give [lo, hi) in runs_. For a paragraph without runs, both are where its
// runs would go: runs in paragraphs 0, 0, 2 give {2, 2} for paragraph 1.
std::pair<std::size_t, std::size_t> ParagraphStyles::RunIndexes(std::size_t para) const {
    const auto lo = std::lower_bound(runs_.begin(), runs_.end(), para, BeforeParagraph);
    const auto hi = std::upper_bound(
        lo, runs_.end(), para, [](std::size_t p, const StyledRun& r) { return p < r.paragraph; });
    return {static_cast<std::size_t>(lo - runs_.begin()),
            static_cast<std::size_t>(hi - runs_.begin())};
}

ParagraphStyles::RunRange ParagraphStyles::Runs(std::size_t para) const {
    const auto [lo, hi] = RunIndexes(para);
    return {runs_.begin() + static_cast<std::ptrdiff_t>(lo),
            runs_.begin() + static_cast<std::ptrdiff_t>(hi)};
}

const QTextCharFormat& ParagraphStyles::CharFormat(const StyledRun& run) const {
    return tables_->character[run.format];
}

QList<QTextLayout::FormatRange> ParagraphStyles::FormatRanges(std::size_t para) const {
    QList<QTextLayout::FormatRange> out;
    const RunRange runs = Runs(para);
    out.reserve(static_cast<qsizetype>(runs.size()));
    for (const StyledRun& r : runs) {
        QTextLayout::FormatRange range;
        range.start = r.start;
        range.length = r.length;
        range.format = CharFormat(r);
        out.append(range);
    }
    return out;
}

// The first picture at or after para, or pictures_.size() when there is none.
std::size_t ParagraphStyles::PictureIndex(std::size_t para) const {
    const auto it = std::lower_bound(pictures_.begin(), pictures_.end(), para,
                                     [](const auto& p, std::size_t v) { return p.first < v; });
    return static_cast<std::size_t>(it - pictures_.begin());
}

const DocumentPicture* ParagraphStyles::Picture(std::size_t para) const {
    const std::size_t i = PictureIndex(para);
    return i < pictures_.size() && pictures_[i].first == para ? pictures_[i].second.get() : nullptr;
}

// Appends without looking for an equal format, so one format may sit in the table more than once.
quint32 ParagraphStyles::AddParagraphFormat(const ParagraphFormatPixels& format) {
    Tables& t = OwnTables();
    t.paragraph.push_back(format);
    return static_cast<quint32>(t.paragraph.size() - 1);
}

quint32 ParagraphStyles::AddCharFormat(const QTextCharFormat& format) {
    Tables& t = OwnTables();
    t.character.push_back(format);
    return static_cast<quint32>(t.character.size() - 1);
}

void ParagraphStyles::AppendParagraph(quint32 paragraphFormat) {
    formats_.push_back(paragraphFormat);
}

// The run belongs to the paragraph appended last, so AppendParagraph must come first.
void ParagraphStyles::AppendRun(qint32 start, qint32 length, quint32 charFormat) {
    runs_.push_back(
        StyledRun{static_cast<quint32>(formats_.size() - 1), start, length, charFormat});
}

void ParagraphStyles::SetPicture(std::shared_ptr<const DocumentPicture> picture) {
    pictures_.emplace_back(static_cast<quint32>(formats_.size() - 1), std::move(picture));
}

// Reuses an equal format already in a table, found by a linear scan, and adds the format only when
// none matches.
void ParagraphStyles::Append(const ParagraphFormatPixels& format,
                             const QList<QTextLayout::FormatRange>& runs, const QImage& picture) {
    const auto& paragraph = tables_->paragraph;
    const auto p = std::find(paragraph.begin(), paragraph.end(), format);
    AppendParagraph(p != paragraph.end() ? static_cast<quint32>(p - paragraph.begin())
                                         : AddParagraphFormat(format));
    for (const QTextLayout::FormatRange& r : runs) {
        const auto& character = tables_->character;
        const auto c = std::find(character.begin(), character.end(), r.format);
        AppendRun(r.start, r.length,
                  c != character.end() ? static_cast<quint32>(c - character.begin())
                                       : AddCharFormat(r.format));
    }
    if (!picture.isNull())
        SetPicture(std::make_shared<const DocumentPicture>(picture));
}

// Relies on the runs from fromRun on and the pictures from fromPara on being exactly those of
// later paragraphs; delta is negative when paragraphs go.
void ParagraphStyles::ShiftParagraphs(std::size_t fromRun, std::size_t fromPara, qsizetype delta) {
    for (auto it = runs_.begin() + static_cast<std::ptrdiff_t>(fromRun); it != runs_.end(); ++it)
        it->paragraph = static_cast<quint32>(it->paragraph + delta);
    for (std::size_t i = PictureIndex(fromPara); i < pictures_.size(); ++i)
        pictures_[i].first = static_cast<quint32>(pictures_[i].first + delta);
}

// A run holding or ending at `at` grows by n; at offset 0 the run starting there grows instead;
// runs starting at or after `at` move right. Inserting 2 at 5 into runs [0,5) and [5,9) gives
// [0,7) and [7,11).
void ParagraphStyles::InsertIntoRuns(std::size_t para, qsizetype at, qsizetype n) {
    const auto [lo, hi] = RunIndexes(para);
    for (std::size_t i = lo; i < hi; ++i) {
        StyledRun& r = runs_[i];
        const qsizetype end = qsizetype{r.start} + r.length;
        if (at == 0 ? r.start == 0 : (r.start < at && end >= at))
            r.length = ToInt32(r.length + n);
        else if (r.start >= at)
            r.start = ToInt32(r.start + n);
    }
}

void ParagraphStyles::RemoveFromRuns(std::size_t para, qsizetype at, qsizetype n) {
    const auto [lo, hi] = RunIndexes(para);
    // Where an offset lands once [at, at + n) is gone: before it unchanged, after it moved back by
    // n, inside it pinned to at.
    const auto clip = [&](qsizetype x) { return x <= at ? x : (x >= at + n ? x - n : at); };
    std::size_t kept = lo;
    // Compacts in place, dropping runs left empty; removing [3,6) turns run [2,8) into [2,5) and
    // drops [4,5).
    for (std::size_t i = lo; i < hi; ++i) {
        StyledRun r = runs_[i];
        const qsizetype s = clip(r.start);
        const qsizetype e = clip(qsizetype{r.start} + r.length);
        if (e > s) {
            r.start = ToInt32(s);
            r.length = ToInt32(e - s);
            runs_[kept++] = r;
        }
    }
    // Erases only the slots freed by the compaction.
    runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(kept),
                runs_.begin() + static_cast<std::ptrdiff_t>(hi));
}

void ParagraphStyles::Split(std::size_t para, qsizetype at) {
    const auto [lo, hi] = RunIndexes(para);
    // Later paragraphs move down first; only runs past this paragraph and pictures from para + 1
    // are renumbered.
    ShiftParagraphs(hi, para + 1, 1);
    std::size_t cut = hi; // where a run cut in two continues
    StyledRun tail;
    for (std::size_t i = lo; i < hi; ++i) {
        StyledRun& r = runs_[i];
        const qsizetype end = qsizetype{r.start} + r.length;
        // Runs at or past the cut move to the new paragraph and are rebased to its start. A run
        // across the cut is split: [2,10) cut at 6 keeps [2,6) and gives [0,4) to para + 1.
        if (r.start >= at) {
            r.paragraph = static_cast<quint32>(para + 1);
            r.start = ToInt32(r.start - at);
        } else if (end > at) {
            tail = StyledRun{static_cast<quint32>(para + 1), 0, ToInt32(end - at), r.format};
            r.length = ToInt32(at - r.start);
            cut = i + 1;
        }
    }
    // The tail goes right after the run it was cut from, ahead of the runs already moved, so runs_
    // stays ordered.
    if (tail.length > 0)
        runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(cut), tail);
    formats_.insert(formats_.begin() + static_cast<std::ptrdiff_t>(para) + 1, formats_[para]);
    // Cutting at 0 leaves all the text, its U+FFFC included, in the second half, so the picture
    // moves there.
    if (at == 0) {
        const std::size_t i = PictureIndex(para);
        if (i < pictures_.size() && pictures_[i].first == para)
            pictures_[i].first = static_cast<quint32>(para + 1);
    }
}

void ParagraphStyles::MergeWithNext(std::size_t para, qsizetype length) {
    if (para + 1 >= formats_.size())
        return;
    // An empty para is erased, so para + 1 moves into its place with its own format.
    if (length == 0) {
        Erase(para, 1);
        return;
    }
    // The joined paragraph loses any picture it had.
    ClearPicture(para + 1);
    const auto [lo, hi] = RunIndexes(para + 1);
    // The first run of the joined paragraph rejoins a run that a split had cut in two.
    std::size_t from = lo;
    if (lo < hi && lo > 0) {
        StyledRun& last = runs_[lo - 1];
        const StyledRun& first = runs_[lo];
        // A last run [2,6) of para and a first run [0,4) of the same format, with length 6, become
        // one run [2,10).
        if (last.paragraph == para && first.start == 0 &&
            qsizetype{last.start} + last.length == length &&
            CharFormat(last) == CharFormat(first)) {
            last.length = ToInt32(last.length + first.length);
            from = lo + 1;
        }
    }
    for (std::size_t i = from; i < hi; ++i) {
        runs_[i].paragraph = static_cast<quint32>(para);
        runs_[i].start = ToInt32(runs_[i].start + length);
    }
    // The absorbed run sits at lo.
    if (from != lo)
        runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(lo));
    // Runs after the joined paragraph now begin at hi less the absorbed run; every paragraph from
    // para + 2 on moves back by one.
    ShiftParagraphs(hi - (from - lo), para + 2, -1);
    formats_.erase(formats_.begin() + static_cast<std::ptrdiff_t>(para) + 1);
}

void ParagraphStyles::Erase(std::size_t first, std::size_t count) {
    // Clamps count to the paragraphs that exist, so a first past the end erases nothing.
    count = std::min(count, formats_.size() - std::min(first, formats_.size()));
    if (count == 0)
        return;
    // The runs of the erased span lie between where paragraph first's runs and where paragraph
    // first + count's runs begin.
    const std::size_t lo = RunIndexes(first).first;
    const std::size_t hi = RunIndexes(first + count).first;
    runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(lo),
                runs_.begin() + static_cast<std::ptrdiff_t>(hi));
    const std::size_t pa = PictureIndex(first);
    const std::size_t pb = PictureIndex(first + count);
    pictures_.erase(pictures_.begin() + static_cast<std::ptrdiff_t>(pa),
                    pictures_.begin() + static_cast<std::ptrdiff_t>(pb));
    ShiftParagraphs(lo, first + count, -static_cast<qsizetype>(count));
    formats_.erase(formats_.begin() + static_cast<std::ptrdiff_t>(first),
                   formats_.begin() + static_cast<std::ptrdiff_t>(first + count));
}

void ParagraphStyles::ClearPicture(std::size_t para) {
    const std::size_t i = PictureIndex(para);
    if (i < pictures_.size() && pictures_[i].first == para)
        pictures_.erase(pictures_.begin() + static_cast<std::ptrdiff_t>(i));
}

// The slice shares the tables, so it costs only its index and run records; its paragraphs are
// renumbered from 0.
ParagraphStyles ParagraphStyles::Slice(std::size_t first, std::size_t count) const {
    ParagraphStyles out;
    out.tables_ = tables_;
    first = std::min(first, formats_.size());
    count = std::min(count, formats_.size() - first);
    out.formats_.assign(formats_.begin() + static_cast<std::ptrdiff_t>(first),
                        formats_.begin() + static_cast<std::ptrdiff_t>(first + count));
    const std::size_t lo = RunIndexes(first).first;
    const std::size_t hi = RunIndexes(first + count).first;
    for (std::size_t i = lo; i < hi; ++i) {
        StyledRun r = runs_[i];
        r.paragraph = static_cast<quint32>(r.paragraph - first);
        out.runs_.push_back(r);
    }
    for (std::size_t i = PictureIndex(first); i < PictureIndex(first + count); ++i)
        out.pictures_.emplace_back(static_cast<quint32>(pictures_[i].first - first),
                                   pictures_[i].second);
    return out;
}

// Erases the replaced span, then inserts with's formats, runs and pictures at first, renumbering
// them by first.
void ParagraphStyles::Replace(std::size_t first, std::size_t count, const ParagraphStyles& with) {
    first = std::min(first, formats_.size());
    Erase(first, count);
    // With no paragraphs or runs left to refer to them, with's tables can be taken over whole, and
    // no remapping is needed.
    if (formats_.empty() && runs_.empty())
        tables_ = with.tables_;
    // Formats of another document's tables are added to these, each once.
    const bool foreign = with.tables_ != tables_;
    std::map<quint32, quint32> paragraphIds;
    std::map<quint32, quint32> charIds;
    // With different tables, each of with's format indexes is copied into these tables once and
    // rewritten: char format 3 used by five runs is added once, and all five runs get its new
    // index.
    const auto remap = [&](quint32 f, bool character) {
        if (!foreign)
            return f;
        const auto [it, fresh] = (character ? charIds : paragraphIds).try_emplace(f, 0);
        if (fresh)
            it->second = character ? AddCharFormat(with.tables_->character[f])
                                   : AddParagraphFormat(with.tables_->paragraph[f]);
        return it->second;
    };

    const std::size_t n = with.formats_.size();
    // Found before any shifting, this is where the runs of paragraph first would begin, and where
    // with's runs go.
    const std::size_t at = RunIndexes(first).first;
    ShiftParagraphs(at, first, static_cast<qsizetype>(n));
    std::vector<quint32> formats;
    formats.reserve(n);
    for (const quint32 f : with.formats_)
        formats.push_back(remap(f, false));
    formats_.insert(formats_.begin() + static_cast<std::ptrdiff_t>(first), formats.begin(),
                    formats.end());
    std::vector<StyledRun> runs(with.runs_.begin(), with.runs_.end());
    for (StyledRun& r : runs) {
        r.paragraph = static_cast<quint32>(r.paragraph + first);
        r.format = remap(r.format, true);
    }
    runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(at), runs.begin(), runs.end());
    // Taken after the shift, so the pictures that were at first and beyond already sit past the
    // inserted span.
    const std::size_t pa = PictureIndex(first);
    std::vector<std::pair<quint32, std::shared_ptr<const DocumentPicture>>> pictures;
    for (const auto& [p, picture] : with.pictures_)
        pictures.emplace_back(static_cast<quint32>(p + first), picture);
    pictures_.insert(pictures_.begin() + static_cast<std::ptrdiff_t>(pa), pictures.begin(),
                     pictures.end());
}

} // namespace lirabo
