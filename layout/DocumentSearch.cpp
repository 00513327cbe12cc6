/*
 * Finds and counts a needle in a TextDocument after folding both by the search options. Scan reads
 * the text in windows of kWindowUnits, folding each with an overlap past its end, and keeps a
 * match only in the window where it starts. Finder uses Scan directly or, for a plain document
 * still backed wholly by an encoded source, first scans the source's bytes and folds only the
 * stretches around byte hits, confirming them with the same Scan. FindInDocument searches from a
 * position and wraps around, and CountInDocument counts in two halves around a split.
 * DocumentSearch runs these on a thread pool, shares a cancel flag and progress with each task,
 * and uses a generation number to drop results of superseded runs.
 */
#include "layout/DocumentSearch.h"

#include "document/EncodedSearch.h"
#include "layout/EncodedNeedle.h"

#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <mutex>

namespace lirabo {
namespace {

// Units of text read at a time: the cancel flag is checked once a window.
constexpr qsizetype kWindowUnits = 64 * 1024;

using TextOf = std::function<QString(qsizetype from, qsizetype n)>;

// The folded search of a text, window by window.
struct Scan {
    // Returns n units of source text starting at `from`; Finder swaps in a reader of already
    // decoded blocks.
    TextOf mid;
    qsizetype size = 0;
    QString needle; // folded
    SearchOptions options;
    // Both places that build a Scan set this to twice the folded needle's length.
    qsizetype overlap = 0; // source units a match may reach past a window's starts
    // Null means the scan cannot be cancelled.
    const std::atomic<bool>* cancel = nullptr;
    std::atomic<qint64>* done = nullptr; // units scanned, for progress

    [[nodiscard]] bool Cancelled() const {
        return cancel != nullptr && cancel->load(std::memory_order_relaxed);
    }

    // Calls `each` with every match starting in [ws, we), in order, until it returns false.
    template <typename Each> void ForEachMatch(qsizetype ws, qsizetype we, Each each) const {
        // The window is read on past we by the overlap, clamped to the text's size, so a match
        // starting before we but ending after it is still whole. Matches are kept only by where
        // they start, so the next window does not report it again.
        const qsizetype end = std::min(size, we + overlap);
        // FoldText is given ws, so sourceStart and sourceEnd hold positions in the whole text
        // rather than in the window; they are compared with we and returned as such.
        const FoldedText folded = FoldText(mid(ws, end - ws), options, ws);
        // Progress counts only the window proper, so the overlaps are not counted twice.
        if (done != nullptr)
            done->fetch_add(we - ws, std::memory_order_relaxed);
        // Searching again from i + 1 finds overlapping matches: "aa" in "aaa" matches at 0 and 1.
        for (qsizetype i = folded.text.indexOf(needle); i >= 0;
             i = folded.text.indexOf(needle, i + 1)) {
            const auto u = static_cast<std::size_t>(i);
            const qsizetype start = folded.sourceStart[u];
            // Matches from here on belong to the next window, which reads them again.
            if (start >= we)
                break;
            // A match starting inside a character's folded form starts with it.
            if (i > 0 && folded.sourceStart[u - 1] == start)
                continue;
            // The match ends where the source of its last folded unit ends, so its length is in
            // source units even when folding changed lengths.
            const qsizetype stop =
                folded.sourceEnd[u + static_cast<std::size_t>(needle.size()) - 1];
            if (!each(SearchMatch{start, stop - start, false}))
                break;
        }
    }

    // Matches whose start lies in [ws, we): the first or the last of them.
    [[nodiscard]] SearchMatch InWindow(qsizetype ws, qsizetype we, bool last) const {
        SearchMatch found;
        // The callback returns `last`: false stops at the first match, while true lets every match
        // through so that the last one stays in `found`.
        ForEachMatch(ws, we, [&](const SearchMatch& m) {
            found = m;
            return last;
        });
        return found;
    }

    // Adds the matches starting in [ws, we) to `count`.
    void CountWindow(qsizetype ws, qsizetype we, qsizetype before, SearchCount& count) const {
        ForEachMatch(ws, we, [&](const SearchMatch& m) {
            ++count.total;
            // `before` separates the matches counted as preceding a position from the rest; the
            // total includes both.
            if (m.start < before)
                ++count.before;
            return true;
        });
    }

    [[nodiscard]] SearchMatch First(qsizetype a, qsizetype b) const {
        // Cancellation is checked once per window, and a cancelled scan ends with no match.
        for (qsizetype ws = a; ws < b && !Cancelled(); ws += kWindowUnits) {
            const SearchMatch m = InWindow(ws, std::min(b, ws + kWindowUnits), false);
            if (m.Found())
                return m;
        }
        return {};
    }

    [[nodiscard]] SearchMatch Last(qsizetype a, qsizetype b) const {
        // Windows are taken from b downward, with the lowest one cut at a; the first window that
        // holds a match gives its last match.
        for (qsizetype we = b; we > a && !Cancelled(); we -= kWindowUnits) {
            const SearchMatch m = InWindow(std::max(a, we - kWindowUnits), we, true);
            if (m.Found())
                return m;
        }
        return {};
    }

    void Count(qsizetype a, qsizetype b, qsizetype before, SearchCount& count) const {
        for (qsizetype ws = a; ws < b && !Cancelled(); ws += kWindowUnits)
            CountWindow(ws, std::min(b, ws + kWindowUnits), before, count);
    }
};

QString FoldedNeedle(QStringView needle, const SearchOptions& options) {
    // Line breaks are dropped from the needle before folding, so "a\nb" is searched as "ab"
    // folded.
    QString plain = needle.toString();
    plain.remove(u'\n');
    plain.remove(u'\r');
    return FoldedString(plain, options);
}

// Finds in a document, through its text, or through its bytes where they can
// stand for it (plain text as opened, in an encoding whose bytes can be
// searched): there only the text around a candidate is decoded and folded, and
// the text search of that stretch tells whether it is a match, so both ways
// find the same.
class Finder {
public:
    Finder(const TextDocument& document, const QString& folded, const SearchOptions& options,
           const std::atomic<bool>* cancel, SearchProgress* progress)
        : document_(document), cancel_(cancel), progress_(progress) {
        // The reader captures the document by reference, like document_, so the document must
        // outlive this Finder.
        scan_ = Scan{[&document](qsizetype a, qsizetype n) { return document.Mid(a, n); },
                     document.Size(),
                     folded,
                     options,
                     2 * folded.size(),
                     cancel,
                     nullptr};
        // The byte path needs a source, a plain document whose text is still the whole source, and
        // an encoding that EncodedSearchAlignment accepts; otherwise plan_ stays empty and the
        // text scan is used.
        const auto& source = document.text.Source();
        if (source && !document.IsRich() && document.text.IsWholeSource() &&
            EncodedSearchAlignment(source->Encoding()))
            plan_ = PlanEncodedNeedle(folded, options, source->Encoding());
        // On the byte path progress counts bytes, from the first block's start to the last block's
        // end, and is fed by the byte scan; on the text path it counts text units and is fed by
        // the scan's done counter.
        if (progress_ != nullptr) {
            if (plan_) {
                const auto& blocks = source->Blocks();
                progress_->total = blocks.empty()
                                       ? 0
                                       : blocks.back().byteStart + blocks.back().byteLength -
                                             blocks.front().byteStart;
            } else {
                progress_->total = document.Size();
                scan_.done = &progress_->done;
            }
        }
    }

    [[nodiscard]] bool Cancelled() const { return scan_.Cancelled(); }
    [[nodiscard]] bool ThroughBytes() const { return plan_.has_value(); }

    [[nodiscard]] SearchMatch First(qsizetype a, qsizetype b) const {
        if (!plan_)
            return scan_.First(a, b);
        // Keeps the earliest match over all runs: best changes under the lock and only to an
        // earlier start, so the order in which runs report does not matter. Ranges arrive sorted,
        // so a run's first match is its earliest.
        std::mutex lock;
        SearchMatch best;
        Bytes(a, b, false, [&](const EncodedHits& hits, const Scan& scan, const auto& ranges) {
            for (const auto& [ws, we] : ranges) {
                const SearchMatch m = scan.InWindow(ws, we, false);
                if (m.Found()) {
                    const std::lock_guard<std::mutex> guard(lock);
                    if (!best.Found() || m.start < best.start)
                        best = m;
                    return true;
                }
            }
            (void)hits;
            return false;
        });
        return best;
    }

    [[nodiscard]] SearchMatch Last(qsizetype a, qsizetype b) const {
        if (!plan_)
            return scan_.Last(a, b);
        std::mutex lock;
        SearchMatch best;
        Bytes(a, b, true, [&](const EncodedHits& hits, const Scan& scan, const auto& ranges) {
            // Mirrors First: ranges are tried from the end, and the latest start wins.
            for (auto r = ranges.rbegin(); r != ranges.rend(); ++r) {
                const SearchMatch m = scan.InWindow(r->first, r->second, true);
                if (m.Found()) {
                    const std::lock_guard<std::mutex> guard(lock);
                    if (!best.Found() || m.start > best.start)
                        best = m;
                    return true;
                }
            }
            (void)hits;
            return false;
        });
        return best;
    }

    void Count(qsizetype a, qsizetype b, qsizetype before, SearchCount& count) const {
        if (!plan_)
            return scan_.Count(a, b, before, count);
        // Each run counts into its own SearchCount and adds it to these atomic totals, which go
        // into `count` once the scan has finished.
        std::atomic<qsizetype> total{0};
        std::atomic<qsizetype> under{0};
        Bytes(a, b, false, [&](const EncodedHits& hits, const Scan& scan, const auto& ranges) {
            SearchCount mine;
            for (const auto& [ws, we] : ranges)
                scan.CountWindow(ws, we, before, mine);
            total += mine.total;
            under += mine.before;
            (void)hits;
            return false;
        });
        count.total += total;
        count.before += under;
    }

private:
    using Ranges = std::vector<std::pair<qsizetype, qsizetype>>;

    // Runs the byte scan over [a, b) and hands `confirm` each run's hits, a
    // text search over the run's decoded blocks, and the stretches where its
    // matches may start, merged and in order.
    template <typename Confirm>
    void Bytes(qsizetype a, qsizetype b, bool backward, Confirm confirm) const {
        if (plan_->patterns.empty())
            return; // no form of the needle can be written in this encoding
        EncodedScan scan;
        scan.patterns = plan_->patterns;
        scan.from = a;
        scan.to = b;
        scan.backward = backward;
        scan.tailBytes = plan_->tailBytes;
        scan.cancel = cancel_;
        scan.bytesDone = progress_ != nullptr ? &progress_->done : nullptr;
        // Subtracted from each candidate position: how far before a candidate a match may start.
        const qsizetype reach = plan_->reachBefore;
        ScanEncodedText(*document_.text.Source(), scan, [&](const EncodedHits& hits) {
            // Every stretch is clamped to both the range asked for and this run's own units.
            const qsizetype lo = std::max(a, hits.unitStart);
            const qsizetype hi = std::min(b, hits.unitEnd);
            Ranges ranges;
            const auto add = [&](qsizetype from, qsizetype to) {
                from = std::max(from, lo);
                to = std::min(to, hi);
                if (from < to)
                    ranges.emplace_back(from, to);
            };
            // Each candidate c adds [c - reach, c + 1); wholeRanges go in as given; nearEnd adds
            // the run's last reach units. With reach 10, candidates 100 and 105 give [90, 101) and
            // [95, 106).
            for (qsizetype c : hits.candidates)
                add(c - reach, c + 1);
            for (const auto& [from, to] : hits.wholeRanges)
                add(from, to);
            if (hits.nearEnd)
                add(hits.unitEnd - reach, hits.unitEnd);
            // A run with no stretch to check is not searched in text.
            if (ranges.empty())
                return false;
            // Sorting lets overlapping or touching stretches be joined in one pass: the example
            // above becomes [90, 106).
            std::sort(ranges.begin(), ranges.end());
            Ranges merged;
            for (const auto& r : ranges) {
                if (!merged.empty() && r.first <= merged.back().second)
                    merged.back().second = std::max(merged.back().second, r.second);
                else
                    merged.push_back(r);
            }
            // A copy for each run, its progress counter cleared because this path counts bytes; it
            // reads from the run's decoded blocks when a request lies wholly inside one, and from
            // the document otherwise.
            Scan local = scan_;
            local.done = nullptr;
            local.mid = [&hits, this](qsizetype from, qsizetype n) {
                for (const auto& [start, text] : hits.texts) {
                    if (from >= start && from + n <= start + text.size())
                        return text.mid(from - start, n);
                }
                return document_.Mid(from, n);
            };
            return confirm(hits, local, merged);
        });
    }

    const TextDocument& document_;
    const std::atomic<bool>* cancel_;
    SearchProgress* progress_;
    Scan scan_;
    std::optional<EncodedNeedle> plan_;
};

} // namespace

SearchMatch FindInDocument(const TextDocument& document, QStringView needle,
                           const SearchOptions& options, qsizetype from, SearchDirection direction,
                           const std::atomic<bool>* cancel, SearchProgress* progress) {
    const QString folded = FoldedNeedle(needle, options);
    // An empty needle, or one made only of line breaks, finds nothing.
    if (folded.isEmpty())
        return {};
    const Finder finder(document, folded, options, cancel, progress);
    const qsizetype size = document.Size();
    from = std::clamp<qsizetype>(from, 0, size);
    SearchMatch m;
    // Searches from `from` to one end, then wraps to the other side. With size 1000, from 400 and
    // one match at 100, searching forward finds nothing in [400, 1000), then finds 100 in [0, 400)
    // with wrapped set.
    if (direction == SearchDirection::Forward) {
        m = finder.First(from, size);
        if (!m.Found() && !finder.Cancelled()) {
            m = finder.First(0, from);
            m.wrapped = m.Found();
        }
    } else {
        m = finder.Last(0, from);
        if (!m.Found() && !finder.Cancelled()) {
            m = finder.Last(from, size);
            m.wrapped = m.Found();
        }
    }
    // A cancelled search reports no match, even if one was found before the cancel.
    if (finder.Cancelled())
        return {};
    return m;
}

SearchCount CountInDocument(const TextDocument& document, QStringView needle,
                            const SearchOptions& options, qsizetype before,
                            const std::atomic<bool>* cancel,
                            const std::function<void(qsizetype)>& indexed,
                            SearchProgress* progress) {
    const QString folded = FoldedNeedle(needle, options);
    SearchCount count;
    if (folded.isEmpty())
        return count;
    const Finder finder(document, folded, options, cancel, progress);
    const qsizetype size = document.Size();
    // The split is clamped to the text, while Count compares match starts with `before` as given.
    const qsizetype split = std::clamp<qsizetype>(before, 0, size);
    // The matches before the split first: their count is the selected match's index.
    finder.Count(0, split, before, count);
    if (finder.Cancelled())
        return {};
    // indexed receives the number of matches before `before` ahead of the second half's count, and
    // only if the first half was not cancelled.
    if (indexed)
        indexed(count.before);
    finder.Count(split, size, before, count);
    return finder.Cancelled() ? SearchCount{} : count;
}

bool SearchesEncodedBytes(const TextDocument& document, QStringView needle,
                          const SearchOptions& options) {
    const QString folded = FoldedNeedle(needle, options);
    // A Finder without cancel or progress is built only to learn which path it would take.
    return !folded.isEmpty() && Finder(document, folded, options, nullptr, nullptr).ThroughBytes();
}

std::vector<SearchMatch> MatchesIn(const TextDocument& document, QStringView needle,
                                   const SearchOptions& options, qsizetype from, qsizetype to) {
    const QString folded = FoldedNeedle(needle, options);
    std::vector<SearchMatch> out;
    if (folded.isEmpty())
        return out;
    // Always the text scan, with no cancel flag or progress, over [from, to) clamped to the text
    // with `to` not below `from`; matches come in order of their start.
    const Scan scan{[&document](qsizetype a, qsizetype n) { return document.Mid(a, n); },
                    document.Size(),
                    folded,
                    options,
                    2 * folded.size(),
                    nullptr,
                    nullptr};
    from = std::clamp<qsizetype>(from, 0, document.Size());
    to = std::clamp<qsizetype>(to, from, document.Size());
    for (qsizetype ws = from; ws < to; ws += kWindowUnits)
        scan.ForEachMatch(ws, std::min(to, ws + kWindowUnits), [&out](const SearchMatch& m) {
            out.push_back(m);
            return true;
        });
    return out;
}

DocumentSearch::DocumentSearch(QObject* parent) : QObject(parent) {
    // Searches and Prepare's work share a pool of at most two threads.
    pool_.setMaxThreadCount(2);
    progressTimer_.setInterval(kProgressInterval);
    connect(&progressTimer_, &QTimer::timeout, this, [this] {
        // Progress is sent only while a run is going and once kProgressAfter has passed; done is
        // capped at total so the percentage stays at most 100, and nothing is sent while total is
        // zero.
        if (!running_ || !progress_ || sinceStart_.elapsed() < kProgressAfter.count())
            return;
        const qint64 total = progress_->total.load();
        const qint64 done = std::min(progress_->done.load(), total);
        if (total > 0)
            emit Progress(static_cast<int>(done * 100 / total));
    });
}

DocumentSearch::~DocumentSearch() {
    // Waiting for the pool keeps every task from outliving this object, since a task's post holds
    // a plain pointer to it.
    Cancel();
    pool_.waitForDone();
}

void DocumentSearch::Cancel() {
    // Only the running task's flag is set; the task holds its own shared copies of the flag and
    // progress, so resetting them here does not free them under it.
    if (cancel_)
        cancel_->store(true);
    cancel_.reset();
    progress_.reset();
    progressTimer_.stop();
    // The new generation makes queued results and posts from earlier runs return without doing
    // anything.
    ++generation_;
    running_ = false;
}

template <typename Work, typename Report> void DocumentSearch::Run(Work work, Report report) {
    // Starting a run cancels the previous one first.
    Cancel();
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto progress = std::make_shared<SearchProgress>();
    cancel_ = cancel;
    progress_ = progress;
    running_ = true;
    sinceStart_.start();
    progressTimer_.start();
    const quint64 generation = generation_;
    QPointer<DocumentSearch> self(this);
    pool_.start(
        [self, cancel, progress, generation, work = std::move(work), report = std::move(report)] {
            // The object outlives this task (its destructor waits for the pool), and Post only
            // queues.
            const auto post = [owner = self.data(),
                               generation](std::function<void(DocumentSearch&)> call) {
                owner->Post(generation, std::move(call));
            };
            // work runs on a pool thread; a run cancelled by the time it returns reports nothing.
            auto result = work(cancel.get(), post, progress.get());
            if (cancel->load())
                return;
            QMetaObject::invokeMethod(
                self.data(),
                [self, generation, result, report] {
                    // The report runs on this object's thread and is dropped if the object is gone
                    // or a later run or Cancel has changed the generation; otherwise it stops the
                    // progress timer before reporting.
                    if (self == nullptr || self->generation_ != generation)
                        return;
                    self->running_ = false;
                    self->progressTimer_.stop();
                    report(*self, result);
                },
                Qt::QueuedConnection);
        });
}

void DocumentSearch::Prepare(const SearchOptions& options) {
    // This task has no generation or cancel flag, so it always runs to its end.
    pool_.start([options] { PrepareForms(options); });
}

void DocumentSearch::Post(quint64 generation, std::function<void(DocumentSearch&)> call) {
    // A queued call on this object is dropped if it goes first.
    QMetaObject::invokeMethod(
        this,
        [this, generation, call = std::move(call)] {
            if (generation_ == generation)
                call(*this);
        },
        Qt::QueuedConnection);
}

void DocumentSearch::Start(std::shared_ptr<const TextDocument> document, const QString& needle,
                           const SearchOptions& options, qsizetype from,
                           SearchDirection direction) {
    // The task holds the document's shared pointer, so the document lives until the search ends.
    Run(
        [document = std::move(document), needle, options, from, direction](
            const std::atomic<bool>* cancel, const auto& /*post*/, SearchProgress* progress) {
            return FindInDocument(*document, needle, options, from, direction, cancel, progress);
        },
        [](DocumentSearch& self, const SearchMatch& m) { emit self.Finished(m); });
}

void DocumentSearch::StartCount(std::shared_ptr<const TextDocument> document, const QString& needle,
                                const SearchOptions& options, qsizetype before) {
    // Indexed is posted with the number of matches before `before` as soon as it is known, and
    // Counted follows with the full count.
    Run(
        [document = std::move(document), needle, options,
         before](const std::atomic<bool>* cancel, const auto& post, SearchProgress* progress) {
            return CountInDocument(
                *document, needle, options, before, cancel,
                [&post](qsizetype index) {
                    post([index](DocumentSearch& self) { emit self.Indexed(index); });
                },
                progress);
        },
        [](DocumentSearch& self, const SearchCount& c) { emit self.Counted(c); });
}

} // namespace lirabo
