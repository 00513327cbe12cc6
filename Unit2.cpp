#include "Unit2.h"

#include "Unit1.h"
#include "platform/ErrorBox.h"
#include "platform/Fonts.h"
#include "platform/IconCaption.h"
#include "platform/LocaleText.h"
#include "platform/TImageList.h"
#include "platform/WaylandFrame.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <algorithm>
#include <functional>

TForm2* Form2 = nullptr;

namespace {

constexpr QSize kClientSize(371, 327);
constexpr QPoint kPosition(465, 267);
constexpr QRect kListGeometry(0, 8, 369, 305);
constexpr int kColumns = 4;
constexpr int kCaptionLines = 3;
constexpr int kPad = 4;

// Where an item's caption goes: under its icon, across the grid cell.
QRect CaptionRect(const QRect& cell, int iconHeight) {
    return cell.adjusted(kPad / 2, kPad + iconHeight + kPad, -kPad / 2, 0);
}

void DrawCaption(QPainter* painter, const QRect& box, const QStringList& lines,
                 const QFontMetricsF& metrics) {
    qreal y = box.top();
    for (const QString& line : lines) {
        painter->drawText(QRectF(box.left(), y, box.width(), metrics.height()),
                          Qt::AlignHCenter | Qt::AlignTop, line);
        y += metrics.height();
    }
}

// Icon above, at most three lines of caption below: the path's middle elided and the
// file name whole. The selected item's caption is drawn whole by the view.
class CaptionDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QRect cell = option.rect;
        const QSize iconSize = option.decorationSize;
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        const bool selected = option.state & QStyle::State_Selected;
        const QRect iconRect(cell.left() + (cell.width() - iconSize.width()) / 2, cell.top() + kPad,
                             iconSize.width(), iconSize.height());
        icon.paint(painter, iconRect, Qt::AlignCenter, selected ? QIcon::Selected : QIcon::Normal);
        if (selected)
            return;
        const QFontMetricsF metrics(option.font);
        const QRect box = CaptionRect(cell, iconSize.height());
        painter->save();
        painter->setPen(option.palette.color(QPalette::Text));
        DrawCaption(painter, box,
                    lirabo::PathCaptionLines(index.data(Qt::DisplayRole).toString(), metrics,
                                             box.width(), kCaptionLines),
                    metrics);
        painter->restore();
    }
};

// The dialog's icon view: a grid of documents; Enter and Return open the selected one as
// a double click does; the selected caption is shown over the items below it.
class TListView : public QListWidget {
public:
    explicit TListView(QWidget* parent) : QListWidget(parent) {
        setItemDelegate(new CaptionDelegate(this));
        connect(this, &QListWidget::itemSelectionChanged, viewport(),
                qOverload<>(&QWidget::update));
    }

    std::function<void()> onOpen;

    // The selected item's caption as drawn over the items below it: the whole
    // path when the view has room for it below the icon, else the path elided
    // to the lines there are, so the file name always shows. Empty for none.
    QStringList SelectedCaption(QRect* where) const {
        const QList<QListWidgetItem*> selected = selectedItems();
        if (selected.isEmpty() || state() == EditingState)
            return {};
        const QRect cell = visualItemRect(selected.first());
        const QFontMetricsF metrics(font());
        QRect box = CaptionRect(cell, iconSize().height());
        const int room = static_cast<int>(static_cast<qreal>(viewport()->height() - box.top()) /
                                          metrics.height());
        const QStringList lines = lirabo::PathCaptionLines(
            selected.first()->text(), metrics, box.width(), std::max(room, kCaptionLines));
        box.setHeight(static_cast<int>(metrics.height() * static_cast<qreal>(lines.size())) + 1);
        *where = box;
        return lines;
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (enter && state() != EditingState && onOpen) {
            onOpen();
            event->accept();
            return;
        }
        QListWidget::keyPressEvent(event);
    }

    void paintEvent(QPaintEvent* event) override {
        QListWidget::paintEvent(event);
        QRect box;
        const QStringList lines = SelectedCaption(&box);
        if (lines.isEmpty())
            return;
        const QFontMetricsF metrics(font());
        QPainter painter(viewport());
        painter.fillRect(box, palette().color(QPalette::Highlight));
        painter.setPen(palette().color(QPalette::HighlightedText));
        DrawCaption(&painter, box, lines, metrics);
    }
};

} // namespace

TForm2::TForm2(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("最近浏览"));
    // A fixed dialog frame with a close box only.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(false);
    setFixedSize(kClientSize);
    move(kPosition);
    setFont(lirabo::FormFont());

    ImageList1 = new lirabo::TImageList(QSize(32, 32), this);
    ImageList1->setObjectName(QStringLiteral("ImageList1"));
    ImageList1->Add(QIcon(QStringLiteral(":/lirabo/document.svg")));

    auto* list = new TListView(this);
    list->onOpen = [this] { OpenSelected(); };
    ListView1 = list;
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setAccessibleName(QStringLiteral("最近浏览"));
    ListView1->setGeometry(kListGeometry);
    ListView1->setViewMode(QListView::IconMode);
    ListView1->setIconSize(ImageList1->Size());
    ListView1->setMovement(QListView::Static);
    ListView1->setResizeMode(QListView::Adjust);
    ListView1->setWordWrap(true);
    ListView1->setUniformItemSizes(true);
    const int lineHeight = QFontMetrics(font()).height();
    const int cellWidth =
        (kListGeometry.width() - ListView1->style()->pixelMetric(QStyle::PM_ScrollBarExtent) - 4) /
        kColumns;
    ListView1->setGridSize(QSize(cellWidth, kPad + ImageList1->Size().height() + kPad +
                                                kCaptionLines * lineHeight + kPad));
    ListView1->setEditTriggers(QAbstractItemView::SelectedClicked |
                               QAbstractItemView::EditKeyPressed);
    connect(ListView1, &QListWidget::itemDoubleClicked, this, &TForm2::OpenSelected);
    if (auto* reader = qobject_cast<TForm1*>(parent))
        connect(reader, &TForm1::HistoryMerged, this, &TForm2::HistoryMerged);
    // One size on Wayland too, with Lirabo's own title bar (a close box only).
    lirabo::FrameOnWayland(*this, QGuiApplication::platformName());
}

QStringList TForm2::SelectedCaption(QRect* where) const {
    return static_cast<const TListView*>(ListView1)->SelectedCaption(where);
}

void TForm2::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        lirabo::RunHandler([this] { FormShow(); });
}

void TForm2::FormShow() {
    ListView1->clear();
    for (int i = 0; i < History.RealCount(); ++i) {
        const QString caption = lirabo::FromLocaleText(History.HistoryFiles.Get(i));
        auto* item = new QListWidgetItem(ImageList1->Image(0), caption, ListView1);
        item->setData(Qt::UserRole, QByteArray::fromStdString(History.HistoryFiles.Get(i)));
        item->setToolTip(caption);
        item->setSizeHint(ListView1->gridSize());
        // Captions may be edited in place; the history never changes with them.
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
}

void TForm2::ListView1DblClick() {
    const QList<QListWidgetItem*> selected = ListView1->selectedItems();
    if (selected.isEmpty())
        return;
    int index = ListView1->row(selected.first());
    const std::string path = selected.first()->data(Qt::UserRole).toByteArray().toStdString();
    // Switching keeps the place of the document being left. That save may
    // bring in what other windows wrote and move the entries shown: the entry
    // is then found again by its path.
    refilled_ = false;
    Form1->StoreBeforeSwitch();
    if (refilled_)
        index = History.Find(path);
    History.CurrentIndex = index;
    Form1->OpenCurrentEntry();
}

void TForm2::OpenSelected() {
    if (!lirabo::RunHandler([this] { ListView1DblClick(); }))
        Form1->NameShownDocument();
}

void TForm2::HistoryMerged(const lirabo::ReadingHistory& before) {
    if (!isVisible())
        return;
    for (int i = 0; i < ListView1->count(); ++i) {
        const std::string shown =
            ListView1->item(i)->data(Qt::UserRole).toByteArray().toStdString();
        const bool heldBefore = before.IsRealEntry(i) && before.HistoryFiles.Get(i) == shown;
        const bool heldNow = History.IsRealEntry(i) && History.HistoryFiles.Get(i) == shown;
        if (heldBefore && !heldNow) {
            FormShow();
            refilled_ = true;
            return;
        }
    }
}
