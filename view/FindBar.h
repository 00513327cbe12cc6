#pragma once
// The find bar: a strip over the bottom edge of the reading view (the view
// keeps its size and place) with the word sought, the three toggles that tell
// forms apart (all off: every form matches) and what the search found.
//
// The search runs as the word is typed, from the start of the selection (or
// the caret), off the window's thread; a keystroke cancels the search before
// it; one that runs longer than DocumentSearch::kProgressAfter says how far it
// has got ("查找中 45%"), and Escape stops it. A match is selected in the view
// and brought onto the page; a search that
// finds nothing leaves the view as it was and says 找不到. Once a match is
// shown the matches are counted in the background: "…", then "3/…" once the
// matches before it are counted, then "3/120". Return goes to the
// next match, Shift+Return to the previous, Escape closes the bar and gives the
// keys back to the view, the match still selected. While the bar is open every
// match on the page is marked; the marks go when it closes. FindNext and FindPrevious
// repeat the last search with the bar open or not (F3, Shift+F3).

#include "layout/DocumentSearch.h"

#include <QString>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace lirabo {

class TRichEdit;

class FindBar : public QWidget {
    Q_OBJECT
public:
    // A selection at most this long, on one line, starts the field.
    static constexpr qsizetype kSeedUnits = 64;

    FindBar(TRichEdit* view, QWidget* parent);

    // Shows the bar with the keys in its field, which starts with the short
    // selection or else the last search, all selected.
    void Open();
    void Close();
    void FindNext();
    void FindPrevious();

    [[nodiscard]] QString LastSearch() const { return last_; }
    [[nodiscard]] SearchOptions Options() const;

    QLineEdit* Field = nullptr;
    QCheckBox* MatchCase = nullptr;
    QCheckBox* MatchWidth = nullptr;
    QCheckBox* MatchScript = nullptr;
    QLabel* Status = nullptr;

signals:
    // A search ended and what it found is shown (for tests and screen readers).
    void Answered();
    // The matches before the selected one are counted and the bar shows "3/…".
    void IndexShown();
    // The matches are counted and the bar shows "3/120".
    void CountShown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Place();
    void Run(qsizetype from, SearchDirection direction);
    void Show(const SearchMatch& match);
    void ShowIndex(qsizetype before);
    void ShowCount(const SearchCount& count);

    TRichEdit* view_;
    DocumentSearch search_;
    QString last_;
    SearchDirection direction_ = SearchDirection::Forward;
    QString wrapNote_;     // said after the count when the search went on from the other end
    bool finding_ = false; // a search (not a count) runs
};

} // namespace lirabo
