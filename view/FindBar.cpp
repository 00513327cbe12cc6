/*
 * Drives a DocumentSearch from a strip of controls over the reading view. Typing, a toggle,
 * Return, FindNext and FindPrevious all go through Run. Run records the word, marks it in the view
 * while the bar shows, and starts a search from a place in the view. Finished leads to Show, which
 * selects the match and starts a count; Indexed and Counted then fill in the status. last_ keeps
 * the word between calls, so FindNext works with the bar hidden.
 */
#include "view/FindBar.h"

#include "view/TRichEdit.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace lirabo {

FindBar::FindBar(TRichEdit* view, QWidget* parent) : QWidget(parent), view_(view) {
    setObjectName(QStringLiteral("FindBar"));
    setAutoFillBackground(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    auto* label = new QLabel(QStringLiteral("查找:"), this);
    Field = new QLineEdit(this);
    Field->setObjectName(QStringLiteral("FindField"));
    label->setBuddy(Field);
    MatchCase = new QCheckBox(QStringLiteral("区分大小写"), this);
    MatchWidth = new QCheckBox(QStringLiteral("区分全角半角"), this);
    MatchScript = new QCheckBox(QStringLiteral("区分简繁"), this);
    Status = new QLabel(this);
    Status->setObjectName(QStringLiteral("FindStatus"));
    Status->setMinimumWidth(120);
    row->addWidget(label);
    row->addWidget(Field, 1);
    for (QCheckBox* box : {MatchCase, MatchWidth, MatchScript}) {
        box->setFocusPolicy(Qt::NoFocus); // Tab stays in the field's row of keys
        row->addWidget(box);
        // A changed toggle searches again from the selection's start, so the current match is
        // found again if it still matches.
        connect(box, &QCheckBox::toggled, this,
                [this] { Run(view_->SelectionStart(), SearchDirection::Forward); });
    }
    row->addWidget(Status);
    Field->installEventFilter(this);
    // textEdited fires only for the reader's typing, so the setText calls in Open start no search.
    // Starting at the selection lets a longer word keep matching in the same place.
    connect(Field, &QLineEdit::textEdited, this, [this] {
        const qsizetype from =
            view_->HasSelection() ? view_->SelectionStart() : view_->CaretPosition();
        Run(from, SearchDirection::Forward);
    });
    connect(&search_, &DocumentSearch::Finished, this, &FindBar::Show);
    connect(&search_, &DocumentSearch::Indexed, this, &FindBar::ShowIndex);
    connect(&search_, &DocumentSearch::Progress, this, [this](int percent) {
        if (finding_) // a count in the background says "…" instead
            Status->setText(QStringLiteral("查找中 %1%").arg(percent));
    });
    connect(&search_, &DocumentSearch::Counted, this, &FindBar::ShowCount);
    hide();
    // The tables of forms (OpenCC's among them) are built once, on the search's
    // own thread, long before a first search, which would otherwise wait for them.
    search_.Prepare(Options());
}

SearchOptions FindBar::Options() const {
    return {MatchCase->isChecked(), MatchWidth->isChecked(), MatchScript->isChecked()};
}

void FindBar::Place() {
    const QRect v = view_->geometry();
    const int h = sizeHint().height();
    setGeometry(v.x(), v.y() + v.height() - h, v.width(), h);
    raise();
}

void FindBar::Open() {
    // The length first: a selection of the whole book is never decoded for this.
    const qsizetype length = view_->SelectionEnd() - view_->SelectionStart();
    // For selections longer than kSeedUnits, SelectedText is never asked for.
    const QString selected = length > 0 && length <= kSeedUnits ? view_->SelectedText() : QString();
    // A selection running over lines falls back to the last word sought.
    if (!selected.isEmpty() && !selected.contains(u'\n') && !selected.contains(u'\r'))
        Field->setText(selected);
    else
        Field->setText(last_);
    // Preparing again with the toggles as they stand now.
    search_.Prepare(Options());
    Place();
    show();
    Field->setFocus(Qt::ShortcutFocusReason);
    Field->selectAll();
}

void FindBar::Close() {
    search_.Cancel();
    // The marks go with the bar, but the selection stays where it is.
    view_->SetMarkedWord({}, {}); // the marks go with the bar; the match stays selected
    hide();
    view_->setFocus(Qt::OtherFocusReason);
}

void FindBar::FindNext() {
    // One past the selection's start, so the match now selected is passed over. FindPrevious
    // starts at the selection itself and searches backward.
    const qsizetype from =
        view_->HasSelection() ? view_->SelectionStart() + 1 : view_->CaretPosition();
    Run(from, SearchDirection::Forward);
}

void FindBar::FindPrevious() {
    const qsizetype from = view_->HasSelection() ? view_->SelectionStart() : view_->CaretPosition();
    Run(from, SearchDirection::Backward);
}

void FindBar::Run(qsizetype from, SearchDirection direction) {
    // With the bar hidden, last_ and the marks stay as they were, so F3 repeats the last search.
    if (isVisible()) {
        last_ = Field->text();
        view_->SetMarkedWord(last_, Options());
    }
    // An empty word cancels any running search and clears the status.
    if (last_.isEmpty()) {
        search_.Cancel();
        Status->clear();
        return;
    }
    direction_ = direction;
    // finding_ lets Progress show a percentage only for this search, not for the count that
    // follows it.
    finding_ = true;
    search_.Start(view_->SharedDocument(), last_, Options(), from, direction);
}

void FindBar::Show(const SearchMatch& match) {
    finding_ = false;
    // When nothing is found, the view is left as it was.
    if (!match.Found()) {
        Status->setText(QStringLiteral("找不到"));
    } else {
        view_->Select(match.start, match.start + match.length);
        wrapNote_.clear();
        // The note depends on the direction of the search that wrapped.
        if (match.wrapped)
            wrapNote_ = direction_ == SearchDirection::Forward ? QStringLiteral(" 已从头继续")
                                                               : QStringLiteral(" 已从末尾继续");
        Status->setText(QStringLiteral("…") + wrapNote_); // until counted
        // The count starts from the match's start, the place whose number it reports.
        search_.StartCount(view_->SharedDocument(), last_, Options(), match.start);
    }
    emit Answered();
}

void FindBar::ShowIndex(qsizetype before) {
    // before counts the matches ahead of the selected one, so the number shown is one more: before
    // 2 shows "3/…".
    Status->setText(QStringLiteral("%1/…").arg(before + 1) + wrapNote_);
    emit IndexShown();
}

void FindBar::ShowCount(const SearchCount& count) {
    // For example, before 2 and total 120 show "3/120", with the wrap note after.
    Status->setText(QStringLiteral("%1/%2").arg(count.before + 1).arg(count.total) + wrapNote_);
    emit CountShown();
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Field && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool shift = key->modifiers().testFlag(Qt::ShiftModifier);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Shift with Return searches backward; without it, forward.
            shift ? FindPrevious() : FindNext();
            return true;
        case Qt::Key_Escape:
            Close();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace lirabo
