#pragma once
// The recent-files dialog: every remembered document by its full path; a
// double click reopens one in the reader window.

#include <QDialog>

class QListWidget;
class QListWidgetItem;

namespace lirabo {
class StringList;
class TImageList;
} // namespace lirabo

class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);

    // Each time the dialog goes from hidden to shown: one item per real entry.
    void FormShow();
    // Reopens the selected item's entry; does nothing when none is selected.
    void ListView1DblClick();

    // The reader window saved through a merge and holds the merged history now;
    // `before` is the files list it held. When an entry the open dialog shows
    // moved (another window wrote first), the list is filled again, so that a
    // double click opens what it shows. With one window nothing moves, and the
    // open dialog keeps its list across drops and clearing.
    void HistoryMerged(const lirabo::StringList& before);

    QListWidget* ListView1 = nullptr;
    lirabo::TImageList* ImageList1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool refilled_ = false;
};

extern TForm2* Form2;
