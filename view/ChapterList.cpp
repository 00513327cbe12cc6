/*
 * Builds a two-level tree model over the document's shared headings, and the 目录 dialog that shows
 * it. SetHeadings flattens the heading list into top rows and one child list per top row;
 * parentOf_ and rowOf_ let index, parent and rowCount answer without searching. Every index
 * carries its heading's position as its internal id. The dialog shows the model directly while the
 * filter field is empty and a QSortFilterProxyModel otherwise, so ToSource and FromSource
 * translate between whichever the tree shows and the model. Choosing a row emits Chosen with that
 * position.
 */
#include "view/ChapterList.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include <QVBoxLayout>

namespace lirabo {

void HeadingsModel::SetHeadings(std::shared_ptr<const Headings> headings) {
    beginResetModel();
    headings_ = std::move(headings);
    top_.clear();
    children_.clear();
    const std::size_t n = headings_ ? headings_->size() : 0;
    parentOf_.assign(n, kTop);
    rowOf_.assign(n, 0);
    // volume is the heading whose top row is collecting chapters, or kTop when there is none.
    // Levels [1, 0, 1, 1, 0] give top rows 0, 1 and 4; headings 2 and 3 fall under 1 as rows 0 and
    // 1.
    std::size_t volume = kTop;
    for (std::size_t h = 0; h < n; ++h) {
        // A level-0 heading opens a new volume. A chapter with no volume before it becomes a top
        // row and leaves volume at kTop. Every top row gets a children_ entry, even an empty one,
        // so children_ stays indexed by top row.
        if ((*headings_)[h].level == 0 || volume == kTop) {
            volume = (*headings_)[h].level == 0 ? h : kTop;
            rowOf_[h] = static_cast<int>(top_.size());
            top_.push_back(h);
            children_.emplace_back();
            continue;
        }
        parentOf_[h] = volume;
        // The volume's child list is found through its row among the top rows, not through its
        // heading position.
        std::vector<std::size_t>& siblings = children_[static_cast<std::size_t>(rowOf_[volume])];
        rowOf_[h] = static_cast<int>(siblings.size());
        siblings.push_back(h);
    }
    endResetModel();
}

const Headings& HeadingsModel::All() const {
    // With no headings, an empty list stands in, so callers never check for null.
    static const Headings kNone;
    return headings_ ? *headings_ : kNone;
}

QModelIndex HeadingsModel::IndexOf(std::size_t h) const {
    // Returns an invalid index for a position past the list. The row comes from rowOf_, so the
    // same call works for top rows and for chapters.
    if (h >= rowOf_.size())
        return {};
    return createIndex(rowOf_[h], 0, static_cast<quintptr>(h));
}

QModelIndex HeadingsModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column != 0)
        return {};
    const std::vector<std::size_t>* rows = &top_;
    if (parent.isValid()) {
        const std::size_t p = parent.internalId();
        // Only a top row can be a parent; asking under a chapter gives nothing, which keeps the
        // tree two levels deep.
        if (parentOf_[p] != kTop)
            return {};
        rows = &children_[static_cast<std::size_t>(rowOf_[p])];
    }
    if (static_cast<std::size_t>(row) >= rows->size())
        return {};
    return createIndex(row, 0, static_cast<quintptr>((*rows)[static_cast<std::size_t>(row)]));
}

QModelIndex HeadingsModel::parent(const QModelIndex& child) const {
    if (!child.isValid())
        return {};
    // The child's internal id is its heading position, and parentOf_ maps that position to its
    // volume, whose index IndexOf rebuilds.
    const std::size_t p = parentOf_[child.internalId()];
    return p == kTop ? QModelIndex() : IndexOf(p);
}

int HeadingsModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return static_cast<int>(top_.size());
    const std::size_t p = parent.internalId();
    // A chapter, or any column but 0, has no rows under it.
    if (parent.column() != 0 || parentOf_[p] != kTop)
        return 0;
    return static_cast<int>(children_[static_cast<std::size_t>(rowOf_[p])].size());
}

int HeadingsModel::columnCount(const QModelIndex& /*parent*/) const {
    return 1;
}

QVariant HeadingsModel::data(const QModelIndex& index, int role) const {
    // The display, accessible and tooltip roles all give the heading's text, which is also what
    // the proxy's filter matches against.
    if (!index.isValid() ||
        (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != Qt::ToolTipRole))
        return {};
    return (*headings_)[index.internalId()].text;
}

ChapterList::ChapterList(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("目录"));
    setObjectName(QStringLiteral("ChapterList"));
    resize(360, 480);
    Filter = new QLineEdit(this);
    Filter->setObjectName(QStringLiteral("Filter"));
    Filter->setPlaceholderText(QStringLiteral("筛选"));
    Filter->setAccessibleName(QStringLiteral("筛选"));
    Filter->setClearButtonEnabled(true);
    // Both the field and the tree send their key presses through eventFilter.
    Filter->installEventFilter(this);
    Tree = new QTreeView(this);
    Tree->setObjectName(QStringLiteral("Tree"));
    Tree->setAccessibleName(QStringLiteral("目录"));
    Tree->setHeaderHidden(true);
    Tree->setUniformRowHeights(true); // rows are not measured one by one
    Tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Tree->installEventFilter(this);
    model_ = new HeadingsModel(this);
    filtered_ = new QSortFilterProxyModel(this);
    filtered_->setSourceModel(model_);
    filtered_->setRecursiveFilteringEnabled(true); // a volume stays when a chapter of it matches
    filtered_->setFilterCaseSensitivity(Qt::CaseInsensitive);
    Tree->setModel(model_); // the filter's proxy only while there is a filter: it maps every row
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(Filter);
    layout->addWidget(Tree);

    connect(Filter, &QLineEdit::textChanged, this, [this](const QString& text) {
        filtered_->setFilterFixedString(text);
        // An emptied field puts the tree back on the unproxied model. The volumes are expanded
        // again after a model change. A first row is made current when none is, so Return in the
        // field has a row to choose.
        QAbstractItemModel* shown = text.isEmpty() ? static_cast<QAbstractItemModel*>(model_)
                                                   : static_cast<QAbstractItemModel*>(filtered_);
        if (Tree->model() != shown)
            Tree->setModel(shown);
        ExpandVolumes();
        if (!Tree->currentIndex().isValid() && shown->rowCount() > 0)
            Tree->setCurrentIndex(shown->index(0, 0));
    });
    connect(Tree, &QTreeView::activated, this, &ChapterList::Choose);
}

void ChapterList::SetHeadings(std::shared_ptr<const Headings> headings) {
    // Clearing the field first puts the tree back on the model before that model resets.
    Filter->clear();
    model_->SetHeadings(std::move(headings));
    ExpandVolumes();
}

void ChapterList::Open(qint64 top) {
    show();
    raise();
    activateWindow();
    // Follow runs before focus moves, so the tree takes the keys at the chapter that is already
    // selected.
    Follow(top);
    Tree->setFocus();
}

void ChapterList::Follow(qint64 top) {
    // When CurrentHeading finds no heading for top, the selection is cleared, but the current
    // index stays.
    if (const std::optional<std::size_t> h = CurrentHeading(model_->All(), top))
        Select(model_->IndexOf(*h));
    else
        Tree->clearSelection();
}

QModelIndex ChapterList::ToSource(const QModelIndex& shown) const {
    // Both translations depend on which model the tree shows at the moment of the call.
    return Tree->model() == filtered_ ? filtered_->mapToSource(shown) : shown;
}

QModelIndex ChapterList::FromSource(const QModelIndex& source) const {
    return Tree->model() == filtered_ ? filtered_->mapFromSource(source) : source;
}

// Only the volumes have rows under them: expanding them one by one costs
// what they are, not what every row is.
void ChapterList::ExpandVolumes() {
    QAbstractItemModel* shown = Tree->model();
    for (int row = 0, rows = shown->rowCount(); row < rows; ++row) {
        const QModelIndex index = shown->index(row, 0);
        if (shown->hasChildren(index))
            Tree->setExpanded(index, true);
    }
}

std::optional<std::size_t> ChapterList::Selected() const {
    const QModelIndex current = ToSource(Tree->currentIndex());
    // A current index alone is not enough, because Follow can clear the selection and leave the
    // current index in place, so the selection is checked too.
    if (!current.isValid() || !Tree->selectionModel()->isSelected(Tree->currentIndex()))
        return std::nullopt;
    return current.internalId();
}

void ChapterList::Select(const QModelIndex& source) {
    const QModelIndex shown = FromSource(source);
    if (!shown.isValid())
        return; // filtered out: the selection stays where the reader put it
    Tree->setCurrentIndex(shown);
    Tree->scrollTo(shown, QAbstractItemView::PositionAtCenter);
}

void ChapterList::Choose(const QModelIndex& index) {
    // The source index's internal id is the heading's position, so Chosen names a place in All()
    // whatever filter is shown.
    const QModelIndex source = ToSource(index);
    if (source.isValid())
        emit Chosen(source.internalId());
}

// Return in the field goes to the selected row; the arrows move through the
// rows from the field too.
bool ChapterList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Filter && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            Choose(Tree->currentIndex());
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // These keys go on to the tree, so the arrows move the current row while the typing
            // stays in the field.
            QCoreApplication::sendEvent(Tree, event);
            return true;
        default:
            break;
        }
    }
    if (watched == Tree && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            Choose(Tree->currentIndex());
            return true; // not the dialog's default button
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace lirabo
