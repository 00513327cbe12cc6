#pragma once
// The reader window: the reading view, the menu, and the handlers that open
// documents at their place, take drops, switch colours and clear the history.
//
// The reading history and the settings object are state of this unit, made at
// start-up and kept until the process ends; the handlers work on them.

#include "history/ReadingHistory.h"
#include "history/SettingsFile.h"
#include "view/TRichEdit.h"

#include <QMainWindow>
#include <memory>

class QAction;
class QMenu;
class QMenuBar;

namespace lirabo {
class TerminationSignals;
}

// Unit-level state: the reading history and the settings file.
extern lirabo::ReadingHistory History;
extern std::unique_ptr<lirabo::SettingsFile> SettingsFile;

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // Lays the window out and runs FormCreate; an error there is shown in the
    // error box and the window is made all the same.
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Shows the entry at CurrentIndex at its stored position; does nothing
    // unless CurrentIndex names a real entry.
    void OpenCurrentEntry();
    // Records the view's position for the entry it shows, then writes the history.
    void SaveReadingPosition();
    void LoadHistory();
    void SaveHistory();

    // The view's replaced window procedure: takes file drops, passes the rest on.
    bool EditWindowProc(QEvent* message);

    void N2Click();
    void N3Click();
    void N4Click();
    void N5Click();

    lirabo::TRichEdit* RichEdit1 = nullptr;
    QMenuBar* MainMenu1 = nullptr;
    QMenu* N1 = nullptr;
    QAction* N2 = nullptr;
    QAction* N3 = nullptr;
    QAction* N4 = nullptr;
    QAction* N5 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void FormClose();
    void DropFiles(const QByteArrayList& paths);

    // The entry whose document the view shows, −1 when it shows none of them.
    // A position is recorded only for that entry, so a failed open never
    // overwrites the stored place of the entry it failed to open.
    int ShownIndex = -1;
    lirabo::TerminationSignals* Termination = nullptr;
    QObject* EditHook = nullptr; // puts EditWindowProc in front of the view's own handling
};

extern TForm1* Form1;
