#pragma once
// The reader window: the reading view, the menu, and the handlers that open
// documents at their place, take drops, switch colours and clear the history.
//
// The reading history and the settings object are state of this unit, made at
// start-up and kept until the process ends; the handlers work on them. The
// window owns the live history: the idle save hands a snapshot to the saver
// (HistorySaver.h), whose worker owns it, and the merged result is applied
// here over what changed since. Every other save first waits for those.

#include "HistorySaver.h"
#include "document/DocumentLoader.h"
#include "history/HistoryMerge.h"
#include "history/ReadingHistory.h"
#include "history/SettingsFile.h"
#include "view/ChapterList.h"
#include "view/ChapterMarks.h"
#include "view/FindBar.h"
#include "view/GoToPrompt.h"
#include "view/TRichEdit.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QMainWindow>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>

class QAction;
class QFileSystemWatcher;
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
    // unless CurrentIndex names a real entry. The caption names the entry
    // while it opens. Plain text shows at once; RTF is read on the thread pool
    // and shows when read (IsReading meanwhile), unless Escape, another open,
    // clearing the history or closing cancels it first. When the open fails
    // while another entry is shown, that entry becomes CurrentIndex again
    // (NameShownDocument restores the caption).
    void OpenCurrentEntry();
    [[nodiscard]] bool IsReading() const { return reading_ != nullptr; }
    // The caption names the document the view shows, when it shows an entry's.
    void NameShownDocument();
    // Records the view's position for the entry it shows, then writes the history.
    void SaveReadingPosition();
    // The same before showing another document: when the save fails, the box
    // offers to retry or to open the other document all the same. True when stored.
    bool StoreBeforeSwitch();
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
    QMenu* N6 = nullptr;   // 导航
    QAction* N7 = nullptr; // 查找…
    QAction* N8 = nullptr; // 查找下一个
    QAction* N9 = nullptr; // 查找上一个
    lirabo::FindBar* FindBar1 = nullptr;
    QAction* N10 = nullptr; // 目录
    QAction* N11 = nullptr; // 下一章
    QAction* N12 = nullptr; // 上一章
    QAction* N13 = nullptr; // 跳转…
    lirabo::ChapterList* ChapterList1 = nullptr;
    lirabo::GoToPrompt* GoToPrompt1 = nullptr;
    lirabo::ChapterMarks* ChapterMarks1 = nullptr;

    // 导航: the 目录 window (opened, or raised, at the chapter being read); the
    // next heading, the current chapter's start (or the one before) as the top
    // line; the 跳转 prompt.
    void N10Click();
    void N11Click();
    void N12Click();
    void N13Click();

signals:
    // A save went through the merge with other windows: History is the merged
    // history now, `before` what the window held before it.
    void HistoryMerged(const lirabo::ReadingHistory& before);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    // The shown document's headings to the 目录 window and the scroll bar's
    // marks, when they are not there yet; the window follows the reading.
    void SyncHeadings();
    // Heading `h` of the shown document as the top line.
    void ShowHeading(std::size_t h);
    [[nodiscard]] qint64 TopOffset() const;
    void FormClose();
    void DropFiles(const QByteArrayList& paths);
    // The keyboard focus to the reading view, the menu bar left.
    void GiveKeysToView();
    void ViewMoved();
    void IdleSave();
    // A save of the saver's came back: the live history becomes the merged
    // one with this window's later changes on it, or keeps them for the next save.
    void ApplySaved(const lirabo::HistorySaver::Result& result);
    // On SIGTERM, SIGINT or SIGHUP: store the place if it can be, then end.
    void Terminate();
    // Shows `document`, loaded from `path`, and watches the file for growth.
    void Show(std::shared_ptr<const lirabo::TextDocument> document, const std::string& path);
    // A shown file that only grew (a log written on) is read on, its new end shown
    // at the same place; one the reader typed into is left as it is.
    void FollowGrowth();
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

    // The path of the current entry, empty for none.
    [[nodiscard]] std::string CurrentPath() const;

    lirabo::HistoryChanges changes_; // what this window changed since it last loaded or saved
    std::string storedCurrent_;      // CurrentPath() as last loaded or saved
    QTimer* idleSave_ = nullptr;
    lirabo::HistorySaver* saver_ = nullptr;                 // the idle saves, off this thread
    std::shared_ptr<const lirabo::TextDocument> loaded_;    // as loaded, or grown since
    QFileSystemWatcher* watcher_ = nullptr;                 // the shown file
    QTimer* growth_ = nullptr;                              // a burst of writes, looked at once
    QElapsedTimer movingSince_;                             // since the first move not yet stored
    std::shared_ptr<const lirabo::Headings> headingsShown_; // in the 目录 and on the bar
};

extern TForm1* Form1;
