#include "Unit2.h"

#include "Unit1.h"
#include "platform/ErrorBox.h"
#include "platform/Fonts.h"
#include "platform/LocaleText.h"
#include "platform/TImageList.h"

#include <QListWidget>
#include <QShowEvent>

TForm2* Form2 = nullptr;

namespace {

constexpr QSize kClientSize(371, 327);
constexpr QPoint kPosition(465, 267);
constexpr QRect kListGeometry(0, 8, 369, 305);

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

    ListView1 = new QListWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setGeometry(kListGeometry);
    ListView1->setViewMode(QListView::IconMode);
    ListView1->setIconSize(ImageList1->Size());
    ListView1->setMovement(QListView::Static);
    ListView1->setResizeMode(QListView::Adjust);
    ListView1->setWordWrap(true);
    ListView1->setEditTriggers(QAbstractItemView::SelectedClicked |
                               QAbstractItemView::EditKeyPressed);
    connect(ListView1, &QListWidget::itemDoubleClicked, this,
            [this] { lirabo::RunHandler([this] { ListView1DblClick(); }); });
}

void TForm2::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        lirabo::RunHandler([this] { FormShow(); });
}

void TForm2::FormShow() {
    ListView1->clear();
    for (int i = 0; i + 1 < History.HistoryFiles.Count(); ++i) {
        const QString caption = lirabo::FromLocaleText(History.HistoryFiles.Get(i));
        auto* item = new QListWidgetItem(ImageList1->Image(0), caption, ListView1);
        item->setData(Qt::UserRole, QByteArray::fromStdString(History.HistoryFiles.Get(i)));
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
    Form1->SaveReadingPosition();
    if (refilled_)
        index = History.Find(path);
    History.CurrentIndex = index;
    Form1->OpenCurrentEntry();
}

void TForm2::HistoryMerged(const lirabo::StringList& before) {
    if (!isVisible())
        return;
    for (int i = 0; i < ListView1->count(); ++i) {
        const std::string shown =
            ListView1->item(i)->data(Qt::UserRole).toByteArray().toStdString();
        const bool heldBefore = i + 1 < before.Count() && before.Get(i) == shown;
        const bool heldNow =
            i + 1 < History.HistoryFiles.Count() && History.HistoryFiles.Get(i) == shown;
        if (heldBefore && !heldNow) {
            FormShow();
            refilled_ = true;
            return;
        }
    }
}
