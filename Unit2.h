#pragma once
// The recent-files dialog: every remembered document by its full path; a
// double click reopens one in the reader window.

#include <QDialog>

class QListWidget;
class QListWidgetItem;

namespace lirabo {
class TImageList;
}

class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);

    // Each time the dialog goes from hidden to shown: one item per real entry.
    void FormShow();
    // Reopens the selected item's entry; does nothing when none is selected.
    void ListView1DblClick();

    QListWidget* ListView1 = nullptr;
    lirabo::TImageList* ImageList1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

extern TForm2* Form2;
