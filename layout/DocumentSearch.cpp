#include "layout/DocumentSearch.h"

#include <QMetaObject>
#include <QPointer>
#include <algorithm>

namespace lirabo {
namespace {

// Units of text read at a time: the cancel flag is checked once a window.
constexpr qsizetype kWindowUnits = 64 * 1024;

struct Scan {
    const TextDocument& document;
    QString needle; // folded
    SearchOptions options;
    qsizetype overlap; // source units a match may reach past a window's starts
    const std::atomic<bool>* cancel;

    [[nodiscard]] bool Cancelled() const {
        return cancel != nullptr && cancel->load(std::memory_order_relaxed);
    }

    // Calls `each` with every match starting in [ws, we), in order, until it returns false.
    template <typename Each> void ForEachMatch(qsizetype ws, qsizetype we, Each each) const {
        const qsizetype end = std::min(document.Size(), we + overlap);
        const FoldedText folded = FoldText(document.Mid(ws, end - ws), options, ws);
        for (qsizetype i = folded.text.indexOf(needle); i >= 0;
             i = folded.text.indexOf(needle, i + 1)) {
            const auto u = static_cast<std::size_t>(i);
            const qsizetype start = folded.sourceStart[u];
            if (start >= we)
                break;
            // A match starting inside a character's folded form starts with it.
            if (i > 0 && folded.sourceStart[u - 1] == start)
                continue;
            const qsizetype stop =
                folded.sourceEnd[u + static_cast<std::size_t>(needle.size()) - 1];
            if (!each(SearchMatch{start, stop - start, false}))
                break;
        }
    }

    // Matches whose start lies in [ws, we): the first or the last of them.
    [[nodiscard]] SearchMatch InWindow(qsizetype ws, qsizetype we, bool last) const {
        SearchMatch found;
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
            if (m.start < before)
                ++count.before;
            return true;
        });
    }

    [[nodiscard]] SearchMatch First(qsizetype a, qsizetype b) const {
        for (qsizetype ws = a; ws < b && !Cancelled(); ws += kWindowUnits) {
            const SearchMatch m = InWindow(ws, std::min(b, ws + kWindowUnits), false);
            if (m.Found())
                return m;
        }
        return {};
    }

    [[nodiscard]] SearchMatch Last(qsizetype a, qsizetype b) const {
        for (qsizetype we = b; we > a && !Cancelled(); we -= kWindowUnits) {
            const SearchMatch m = InWindow(std::max(a, we - kWindowUnits), we, true);
            if (m.Found())
                return m;
        }
        return {};
    }
};

} // namespace

SearchMatch FindInDocument(const TextDocument& document, QStringView needle,
                           const SearchOptions& options, qsizetype from, SearchDirection direction,
                           const std::atomic<bool>* cancel) {
    QString plain = needle.toString();
    plain.remove(u'\n');
    plain.remove(u'\r');
    const QString folded = FoldedString(plain, options);
    if (folded.isEmpty())
        return {};
    // A source character folds to at least one unit and is at most two.
    const Scan scan{document, folded, options, 2 * folded.size(), cancel};
    const qsizetype size = document.Size();
    from = std::clamp<qsizetype>(from, 0, size);
    SearchMatch m;
    if (direction == SearchDirection::Forward) {
        m = scan.First(from, size);
        if (!m.Found() && !scan.Cancelled()) {
            m = scan.First(0, from);
            m.wrapped = m.Found();
        }
    } else {
        m = scan.Last(0, from);
        if (!m.Found() && !scan.Cancelled()) {
            m = scan.Last(from, size);
            m.wrapped = m.Found();
        }
    }
    if (scan.Cancelled())
        return {};
    return m;
}

std::vector<SearchMatch> MatchesIn(const TextDocument& document, QStringView needle,
                                   const SearchOptions& options, qsizetype from, qsizetype to) {
    QString plain = needle.toString();
    plain.remove(u'\n');
    plain.remove(u'\r');
    const QString folded = FoldedString(plain, options);
    std::vector<SearchMatch> out;
    if (folded.isEmpty())
        return out;
    const Scan scan{document, folded, options, 2 * folded.size(), nullptr};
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
    pool_.setMaxThreadCount(2);
}

DocumentSearch::~DocumentSearch() {
    Cancel();
    pool_.waitForDone();
}

void DocumentSearch::Cancel() {
    if (cancel_)
        cancel_->store(true);
    cancel_.reset();
    ++generation_;
    running_ = false;
}

SearchCount CountInDocument(const TextDocument& document, QStringView needle,
                            const SearchOptions& options, qsizetype before,
                            const std::atomic<bool>* cancel,
                            const std::function<void(qsizetype)>& indexed) {
    QString plain = needle.toString();
    plain.remove(u'\n');
    plain.remove(u'\r');
    const QString folded = FoldedString(plain, options);
    SearchCount count;
    if (folded.isEmpty())
        return count;
    const Scan scan{document, folded, options, 2 * folded.size(), cancel};
    const qsizetype size = document.Size();
    const qsizetype split = std::clamp<qsizetype>(before, 0, size);
    // The windows before the split first: that count is the selected match's index.
    for (qsizetype ws = 0; ws < split && !scan.Cancelled(); ws += kWindowUnits)
        scan.CountWindow(ws, std::min(split, ws + kWindowUnits), before, count);
    if (scan.Cancelled())
        return {};
    if (indexed)
        indexed(count.before);
    for (qsizetype ws = split; ws < size && !scan.Cancelled(); ws += kWindowUnits)
        scan.CountWindow(ws, std::min(size, ws + kWindowUnits), before, count);
    return scan.Cancelled() ? SearchCount{} : count;
}

template <typename Work, typename Report> void DocumentSearch::Run(Work work, Report report) {
    Cancel();
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    cancel_ = cancel;
    running_ = true;
    const quint64 generation = generation_;
    QPointer<DocumentSearch> self(this);
    pool_.start([self, cancel, generation, work = std::move(work), report = std::move(report)] {
        // The object outlives this task (its destructor waits for the pool), and Post only queues.
        const auto post = [owner = self.data(),
                           generation](std::function<void(DocumentSearch&)> call) {
            owner->Post(generation, std::move(call));
        };
        auto result = work(cancel.get(), post);
        if (cancel->load())
            return;
        // The object outlives this task: its destructor waits for the pool.
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation, result, report] {
                if (self == nullptr || self->generation_ != generation)
                    return;
                self->running_ = false;
                report(*self, result);
            },
            Qt::QueuedConnection);
    });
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

void DocumentSearch::Start(const TextDocument& document, const QString& needle,
                           const SearchOptions& options, qsizetype from,
                           SearchDirection direction) {
    Run(
        [document, needle, options, from, direction](const std::atomic<bool>* cancel,
                                                     const auto& /*post*/) {
            return FindInDocument(document, needle, options, from, direction, cancel);
        },
        [](DocumentSearch& self, const SearchMatch& m) { emit self.Finished(m); });
}

void DocumentSearch::StartCount(const TextDocument& document, const QString& needle,
                                const SearchOptions& options, qsizetype before) {
    Run(
        [document, needle, options, before](const std::atomic<bool>* cancel, const auto& post) {
            return CountInDocument(
                document, needle, options, before, cancel, [&post](qsizetype index) {
                    post([index](DocumentSearch& self) { emit self.Indexed(index); });
                });
        },
        [](DocumentSearch& self, const SearchCount& c) { emit self.Counted(c); });
}

} // namespace lirabo
