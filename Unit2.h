#pragma once
// The recent-files dialog: every remembered document by its full path; a
// double click reopens one in the reader window.

#include <QDialog>
#include <QStringList>

class QListWidget;
class QListWidgetItem;
class QRect;

namespace lirabo {
struct ReadingHistory;
class TImageList;
} // namespace lirabo

class TForm2 : public QDialog {
    Q_OBJECT
public:
    // Follows the saves of `parent` when it is the reader window.
    explicit TForm2(QWidget* parent = nullptr);

    // Each time the dialog goes from hidden to shown: one item per real entry.
    void FormShow();
    // Reopens the selected item's entry; does nothing when none is selected.
    void ListView1DblClick();

    // The reader window (the dialog's parent) saved through a merge and holds
    // the merged history now; `before` is the history it held. When an entry
    // the open dialog shows moved (another window wrote first), the list is
    // filled again, so that a double click opens what it shows. With one window
    // nothing moves, and the open dialog keeps its list across drops and clearing.
    void HistoryMerged(const lirabo::ReadingHistory& before);

    // The selected entry's caption as the list draws it, and where; empty when
    // nothing is selected.
    [[nodiscard]] QStringList SelectedCaption(QRect* where) const;

    QListWidget* ListView1 = nullptr;
    lirabo::TImageList* ImageList1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // ListView1DblClick through RunHandler; after a failure the caption names
    // the document still shown.
    void OpenSelected();
    bool refilled_ = false; // the list was filled again since the flag was cleared
};

extern TForm2* Form2;
