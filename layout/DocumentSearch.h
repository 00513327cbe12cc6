#pragma once
// Finding a word in a TextDocument: the next match at or after an offset, or
// the previous one before it, going on from the other end when there is none
// (and saying so). The text is read a window at a time through the document's
// own access, never whole, and folded as SearchOptions ask. A match never runs
// across paragraphs (the needle holds no line break) but may run across the
// formatting runs of a rich document, which are not in its text.
//
// Plain text as it was opened (not edited) is searched in its bytes where its
// encoding allows (see EncodedSearch and EncodedNeedle): only the blocks where
// a form of the needle's anchor is found are decoded, on every core, and the
// text around each such place is searched as above, so both ways find the same.
//
// FindInDocument runs where it is called and stops early when `cancel` is set;
// DocumentSearch runs it on a thread pool and reports the latest search only,
// through a queued signal, on the thread it lives in, with how far it has got
// once it has run for a while.

#include "document/TextDocument.h"
#include "layout/TextFolding.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace lirabo {

enum class SearchDirection { Forward, Backward };

struct SearchMatch {
    qsizetype start = -1;
    qsizetype length = 0;
    bool wrapped = false; // found only past the end (forward) or the start (backward)
    [[nodiscard]] bool Found() const { return start >= 0; }
};

// How far a search has got: `done` of `total` (bytes or units), written as it runs.
struct SearchProgress {
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};
};

// Forward: the first match starting at or after `from`, else the first of the
// document. Backward: the last match starting before `from`, else the last of
// the document. Not found (or cancelled, or an empty needle): start -1.
[[nodiscard]] SearchMatch FindInDocument(const TextDocument& document, QStringView needle,
                                         const SearchOptions& options, qsizetype from,
                                         SearchDirection direction,
                                         const std::atomic<bool>* cancel = nullptr,
                                         SearchProgress* progress = nullptr);

// Every match starting in [from, to), in order: for marking the matches on a
// page, read where it is called.
[[nodiscard]] std::vector<SearchMatch> MatchesIn(const TextDocument& document, QStringView needle,
                                                 const SearchOptions& options, qsizetype from,
                                                 qsizetype to);

struct SearchCount {
    qsizetype total = 0;  // matches in the document
    qsizetype before = 0; // of them, those starting before the offset asked for
};

// Every match of the document counted, a window at a time; zeros when cancelled.
// Those before `before` are counted first and handed to `indexed` (when given)
// as soon as they are known, so a caller can tell which match is the selected
// one before the total is known.
[[nodiscard]] SearchCount CountInDocument(const TextDocument& document, QStringView needle,
                                          const SearchOptions& options, qsizetype before,
                                          const std::atomic<bool>* cancel = nullptr,
                                          const std::function<void(qsizetype)>& indexed = {},
                                          SearchProgress* progress = nullptr);

// Whether FindInDocument and CountInDocument search `document`'s bytes for `needle`.
[[nodiscard]] bool SearchesEncodedBytes(const TextDocument& document, QStringView needle,
                                        const SearchOptions& options);

class DocumentSearch : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kProgressAfter{300};
    static constexpr std::chrono::milliseconds kProgressInterval{100};

    explicit DocumentSearch(QObject* parent = nullptr);
    ~DocumentSearch() override;

    // Cancels the search running, if any, and starts this one on `document`
    // (never null), shared, not copied: starting costs nothing however large
    // the document. It must not change while the search holds it: a document
    // shown is replaced, not changed, and an edited one is shared through
    // ReadingEditor::Shared, whose next edit goes to a copy of its own.
    void Start(std::shared_ptr<const TextDocument> document, const QString& needle,
               const SearchOptions& options, qsizetype from, SearchDirection direction);
    // Cancels what runs and counts the matches of `document` (as Start takes
    // it), those before `before` apart.
    void StartCount(std::shared_ptr<const TextDocument> document, const QString& needle,
                    const SearchOptions& options, qsizetype before);
    void Cancel();
    [[nodiscard]] bool IsRunning() const { return running_; }
    // Builds on the pool, ahead of the first search with `options`, what a
    // search of a file's bytes needs (the table of forms), so that the first
    // keystroke is answered as fast as the next.
    void Prepare(const SearchOptions& options);

signals:
    // The latest search ended; a cancelled one never reports.
    void Finished(lirabo::SearchMatch match);
    // The latest search or count has run for kProgressAfter and got this far.
    void Progress(int percent);
    // The latest count has counted the matches before the offset it was given.
    void Indexed(qsizetype before);
    // The latest count ended.
    void Counted(lirabo::SearchCount count);

private:
    // Runs `work` on the pool; `report` then runs here unless cancelled meanwhile.
    // `work` is given the cancel flag and a way to post a call here for as long
    // as it is the latest.
    template <typename Work, typename Report> void Run(Work work, Report report);
    // Runs `call` here later, unless a later Run or Cancel came meanwhile.
    void Post(quint64 generation, std::function<void(DocumentSearch&)> call);

    QThreadPool pool_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    std::shared_ptr<SearchProgress> progress_;
    QTimer progressTimer_;
    QElapsedTimer sinceStart_;
    quint64 generation_ = 0;
    bool running_ = false;
};

} // namespace lirabo
