#pragma once
// The 目录 window: every heading of the document as a row of a tree, volumes
// as parents with their chapters under them, all expanded; a field on top
// filters the rows by text as it is typed. Return or a double click on a row
// asks for its heading (Chosen); the reader window shows it as the top line.
// Follow selects the chapter holding the reading place and scrolls it into
// view. A model over the document's shared headings, never a widget per row,
// so 20 000 chapters open at once.

#include "document/TextHeadings.h"

#include <QAbstractItemModel>
#include <QDialog>
#include <memory>
#include <vector>

class QLineEdit;
class QSortFilterProxyModel;
class QTreeView;

namespace lirabo {

// The headings as a tree of two levels: a volume (level 0) holds the
// chapters after it up to the next volume; chapters before the first volume
// are rows of their own. Each index's internal id is its heading's place.
class HeadingsModel : public QAbstractItemModel {
    Q_OBJECT
public:
    using QAbstractItemModel::QAbstractItemModel;

    void SetHeadings(std::shared_ptr<const Headings> headings);
    [[nodiscard]] const Headings& All() const;
    // The row of heading `h`.
    [[nodiscard]] QModelIndex IndexOf(std::size_t h) const;

    [[nodiscard]] QModelIndex index(int row, int column,
                                    const QModelIndex& parent = {}) const override;
    [[nodiscard]] QModelIndex parent(const QModelIndex& child) const override;
    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

private:
    static constexpr std::size_t kTop = static_cast<std::size_t>(-1);
    std::shared_ptr<const Headings> headings_;
    std::vector<std::size_t> top_;                   // the top rows' headings
    std::vector<std::vector<std::size_t>> children_; // of each top row
    std::vector<std::size_t> parentOf_;              // kTop for a top row
    std::vector<int> rowOf_;                         // among its siblings
};

class ChapterList : public QDialog {
    Q_OBJECT
public:
    explicit ChapterList(QWidget* parent = nullptr);

    // Shows the window, or raises it, at the chapter holding `top`, the keys in its rows.
    void Open(qint64 top);
    // Shows `headings` (null: none), the filter cleared.
    void SetHeadings(std::shared_ptr<const Headings> headings);
    // Selects and scrolls to the chapter holding `top` (an offset of the
    // document as opened).
    void Follow(qint64 top);
    // The selected row's heading, if one is selected.
    [[nodiscard]] std::optional<std::size_t> Selected() const;

    QLineEdit* Filter = nullptr;
    QTreeView* Tree = nullptr;

signals:
    // Heading `h` of the headings shown was chosen.
    void Chosen(std::size_t h);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Choose(const QModelIndex& index);
    void Select(const QModelIndex& source);
    void ExpandVolumes();
    // Between the rows shown (the model's own, or the filter's) and the model's.
    [[nodiscard]] QModelIndex ToSource(const QModelIndex& shown) const;
    [[nodiscard]] QModelIndex FromSource(const QModelIndex& source) const;

    HeadingsModel* model_ = nullptr;
    QSortFilterProxyModel* filtered_ = nullptr;
};

} // namespace lirabo
