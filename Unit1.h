#pragma once
// The reader window: the reading view, the menu, and the handlers that open
// documents at their place, take drops, switch colours and clear the history.
//
// The reading history and the settings object are state of this unit, made at
// start-up and kept until the process ends; the handlers work on them.

#include "document/DocumentLoader.h"
#include "history/HistoryMerge.h"
#include "history/ReadingHistory.h"
#include "history/SettingsFile.h"
#include "view/TRichEdit.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QMainWindow>
#include <atomic>
#include <chrono>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QTimer;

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
    // unless CurrentIndex names a real entry. Plain text shows at once; RTF is
    // read on the thread pool and shows when read (IsReading meanwhile), unless
    // Escape, another open, clearing the history or closing cancels it first.
    void OpenCurrentEntry();
    [[nodiscard]] bool IsReading() const { return reading_ != nullptr; }
    // Records the view's position for the entry it shows, then writes the history.
    void SaveReadingPosition();
    // Loading and saving go through the merge with other windows on the same
    // file (history/HistoryMerge.h); after a save the window holds what was written.
    void LoadHistory();
    void SaveHistory();

    // How long after the view stops moving its place is stored (about three
    // seconds; LIRABO_IDLE_SAVE_MS in the environment sets it, for tests).
    void SetIdleSaveInterval(std::chrono::milliseconds interval);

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
    void ViewMoved();
    void IdleSave();
    // On SIGTERM, SIGINT or SIGHUP: store the place if it can be, then end.
    void Terminate();
    // Shows a document read for the entry `index`, at that entry's stored place.
    void ShowDocument(int index, std::shared_ptr<lirabo::TextDocument> document);
    void StartReading(int index, lirabo::DocumentFileRead file);
    void ReadingDone();
    // Cancels the read in flight, if any; its result is never shown.
    void CancelReading();

    // The entry whose document the view shows, −1 when it shows none of them.
    // A position is recorded only for that entry, so a failed open never
    // overwrites the stored place of the entry it failed to open.
    int ShownIndex = -1;
    // The read in flight: the entry it is for (found again after each merge,
    // as ShownIndex is), its result's watcher and its cancel flag, the one
    // thing the worker shares with this thread.
    int readingIndex_ = -1;
    QFutureWatcher<lirabo::DocumentReadResult>* reading_ = nullptr;
    std::shared_ptr<std::atomic<bool>> cancelReading_;
    QTimer* readingNoteDelay_ = nullptr; // the note shows only for a read that takes a while
    QLabel* readingNote_ = nullptr;
    lirabo::TerminationSignals* Termination = nullptr;
    QObject* EditHook = nullptr; // puts EditWindowProc in front of the view's own handling

    lirabo::HistoryChanges changes_; // what this window changed since it last loaded or saved
    QTimer* idleSave_ = nullptr;
    QElapsedTimer movingSince_; // since the first move not yet stored
};

extern TForm1* Form1;
