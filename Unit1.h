#pragma once
// The reader window: the reading view, the menu, and the handlers that open
// documents at their place, take drops, switch colours and clear the history.
//
// The reading history and the settings object are state of this unit, made at
// start-up and kept until the process ends; the handlers work on them. The
// window owns the live history: every save hands a snapshot to the saver
// (HistorySaver.h), whose worker owns it, and the merged result is applied
// here over what changed since. No save holds the window: closing finishes
// once its save has landed, and a termination signal ends the process once
// its save has landed or its time is up.

#include "HistorySaver.h"
#include "document/DocumentLoader.h"
#include "history/HistoryMerge.h"
#include "history/ReadingHistory.h"
#include "history/SettingsFile.h"
#include "platform/WindowSlot.h"
#include "view/ChapterList.h"
#include "view/ChapterMarks.h"
#include "view/FindBar.h"
#include "view/GoToPrompt.h"
#include "view/TRichEdit.h"
#include "view/ViewColors.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QMainWindow>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QFileSystemWatcher;
class QLabel;
class QMenu;
class QMenuBar;
class QTimer;

namespace lirabo {
class TerminationSignals;
class WaylandTitleBar;
} // namespace lirabo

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
    // A large plain text without a kept index shows its first page at once and
    // is counted in the background meanwhile (PlainTextPass.h), the scroll bar
    // spanning an estimate. A place not yet counted (the stored one, Ctrl+End,
    // the bar taken past the count) is gone to once counted, 正在读取… showing
    // after a while; Escape forgets it. Until then that place is the one stored.
    [[nodiscard]] bool IsCounting() const { return pass_ != nullptr; }
    [[nodiscard]] bool AwaitsCount() const { return passTarget_.has_value(); }
    // A document opened from its kept index shows before its chapter headings
    // are read; they are read meanwhile off this thread, and the document
    // shown is made again with them, at the same place.
    [[nodiscard]] bool ReadsKeptHeadings() const { return keptHeadings_ != nullptr; }
    // The caption names the document the view shows, when it shows an entry's.
    void NameShownDocument();
    // Records the view's position for the entry it shows, then asks the saver
    // to write the history; returns at once.
    void SaveReadingPosition();
    // The same before showing another document: when the save fails, the box
    // offers to retry or to go on with the other document all the same.
    void StoreBeforeSwitch();
    // Loading and saving go through the merge with other windows on the same
    // file (history/HistoryMerge.h); once a save lands the window holds what
    // was written, with what it changed since on it.
    void LoadHistory();
    // A save asked for has not landed yet.
    [[nodiscard]] bool IsSaving() const { return saver_->Busy(); }
    // The window was asked to close and waits for its save to land.
    [[nodiscard]] bool IsClosing() const { return closing_; }

    // How long after the view stops moving its place is stored (about three
    // seconds; LIRABO_IDLE_SAVE_MS in the environment sets it, for tests).
    void SetIdleSaveInterval(std::chrono::milliseconds interval);

    // Sizes and places the window for a screen whose available area is
    // `available` (FitOnScreen): at its place when it fits, else moved onto it,
    // and shrunk to it when larger; a second window opens offset from the first.
    // With its own title bar (on Wayland) the window is fitted with the bar's
    // height inside it, and nothing around it.
    void FitToScreen(const QRect& available);

    // The view's replaced window procedure: takes file drops, passes the rest on.
    bool EditWindowProc(QEvent* message);

    void N2Click();
    void N3Click();
    void N4Click();
    void N5Click();
    // 打开… (Ctrl+O): the desktop's file dialog; the file chosen opens as a drop of it would.
    void N10Click();
    // Opens the first of `paths` (relative ones from the working folder) exactly as
    // a drop of it on the view, and adds it to the desktop's recently used files
    // (platform/RecentlyUsed.h). For 打开… and a file given on the command line.
    void OpenGiven(const QByteArrayList& paths);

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
    QAction* N10 = nullptr; // 打开…
    QAction* N11 = nullptr; // 目录
    QAction* N12 = nullptr; // 下一章
    QAction* N13 = nullptr; // 上一章
    QAction* N14 = nullptr; // 跳转…
    lirabo::ChapterList* ChapterList1 = nullptr;
    lirabo::GoToPrompt* GoToPrompt1 = nullptr;
    lirabo::ChapterMarks* ChapterMarks1 = nullptr;

    // 导航: the 目录 window (opened, or raised, at the chapter being read); the
    // next heading, the current chapter's start (or the one before) as the top
    // line; the 跳转 prompt.
    void N11Click();
    void N12Click();
    void N13Click();
    void N14Click();

signals:
    // A save went through the merge with other windows: History is the merged
    // history now, `before` what the window held before it.
    void HistoryMerged(const lirabo::ReadingHistory& before);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void FormCreate();
    // Closing: stores the place, and closes the window once the save landed
    // (or the reader chose to close without it).
    // The shown document's headings to the 目录 window and the scroll bar's
    // marks, when they are not there yet; the window follows the reading.
    void SyncHeadings();
    // Heading `h` of the shown document as the top line.
    void ShowHeading(std::size_t h);
    [[nodiscard]] qint64 TopOffset() const;
    void FormClose();
    // The view's zoom from the settings file's [view] section, and back when it
    // changed (a second after its last step, and on closing), through the saver.
    void LoadZoom();
    void SaveZoom();
    void FinishClosing();
    void DropFiles(const QByteArrayList& paths);
    // The keyboard focus to the reading view, the menu bar left.
    void GiveKeysToView();
    void ViewMoved();
    void IdleSave();
    // A save of the saver's came back: the live history becomes the merged
    // one with this window's later changes on it, or keeps them for the next save.
    void ApplySaved(const lirabo::HistorySaver::Result& result);
    // Records the view's position for the entry it shows, if it shows one.
    void RecordShownPlace();
    // The history as it is now for the saver; the base of the next changes.
    lirabo::HistorySaver::Snapshot TakeSnapshot();
    // A save the reader asked for (a switch, clearing, closing), in order after
    // those asked before. When it fails the box offers 重试 (saved again, from
    // what the window then holds) or `goOn`; `settled` runs once it landed or
    // the reader went on without it.
    void SaveAsked(const QString& consequence, const QString& goOn,
                   std::function<void()> settled = {});
    // On SIGTERM, SIGINT or SIGHUP: store the place if it can be, then end.
    void Terminate();
    void EndProcess();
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
    // The pass over the plain text shown, for the entry `index`.
    void StartPass(int index, lirabo::PlainTextStart start);
    void PassCounted(int first, int end);
    void PassDone();
    void CancelPass();
    void ReadKeptHeadings(std::shared_ptr<const lirabo::LaterHeadings> later);
    void KeptHeadingsRead();
    void CancelKeptHeadings();
    // Goes to `target` (kCountedEnd: the last page) once it is counted: an
    // offset of the document as opened, as a stored place is, so that what is
    // typed meanwhile never moves it.
    void GoWhenCounted(qint64 target);
    void ForgetTarget();
    // Shows the place at `offset` of the document as opened, wherever what was typed put it.
    void GoToOwnOffset(qint64 offset);
    // The view shows the blocks counted so far, at the same place, once their
    // document is made on the pool (one at a time; StopGrowing drops it).
    void ShowCounted();
    void ShowLonger(std::shared_ptr<const lirabo::TextDocument> longer);
    void StopGrowing();
    // ShowCounted when the reader is within kCountedAheadUnits of the end shown,
    // or the count reached twice what is shown.
    void ShowCountedAhead();
    static constexpr qsizetype kCountedAheadUnits = qsizetype{1} << 20;
    // Goes to the place asked for once it is shown, and has it shown once counted.
    void GoToCountedTarget();
    [[nodiscard]] qint64 CountedUnits() const;
    // The place to store for the entry shown: a place asked for and not yet
    // counted, else the view's.
    [[nodiscard]] std::int32_t PlaceToKeep() const;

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
    // The pass in flight: the window owns all of this; the worker shares only the
    // byte source and the cancel flag, and hands the counted runs over through
    // the watcher's future.
    QFutureWatcher<lirabo::PassRun>* pass_ = nullptr;
    QFutureWatcher<std::optional<lirabo::Headings>>* keptHeadings_ = nullptr;
    std::shared_ptr<std::atomic<bool>> cancelPass_;
    lirabo::PlainTextStart passStart_;       // its blocks: the first ones, shown at once
    std::vector<lirabo::TextBlock> counted_; // what the pass handed over so far
    bool passFailed_ = false;
    std::size_t shownBlocks_ = 0;
    qint64 shownUnits_ = 0; // the text of the blocks shown
    QFutureWatcher<std::shared_ptr<const lirabo::TextDocument>>* growing_ = nullptr;
    static constexpr qint64 kCountedEnd = -1;
    std::optional<qint64> passTarget_;
    lirabo::TerminationSignals* Termination = nullptr;
    // The view's colours, picked from the palette by their scheme (view/ViewColors.h).
    lirabo::ViewScheme scheme_ = lirabo::ViewScheme::Default;
    void ApplyColors();
    QObject* EditHook = nullptr; // puts EditWindowProc in front of the view's own handling

    // The path of the current entry, empty for none.
    [[nodiscard]] std::string CurrentPath() const;

    lirabo::HistoryChanges changes_; // what this window changed since it last loaded or saved
    std::string storedCurrent_;      // CurrentPath() as last loaded or saved
    QTimer* idleSave_ = nullptr;
    lirabo::HistorySaver* saver_ = nullptr; // every save, off this thread
    bool closing_ = false;                  // the close's save is on its way
    bool closed_ = false;      // the close's save settled: the next close event is accepted
    bool terminating_ = false; // a termination signal came: the process ends soon
    std::shared_ptr<const lirabo::TextDocument> loaded_; // as loaded, or grown since
    QFileSystemWatcher* watcher_ = nullptr;              // the shown file
    QTimer* growth_ = nullptr;                           // a burst of writes, looked at once
    QElapsedTimer movingSince_;                          // since the first move not yet stored
    int storedZoom_ = 100;                               // the zoom as the settings file holds it
    QTimer* zoomSave_ = nullptr;                         // the zoom stored once it rests

    std::unique_ptr<lirabo::WindowSlot> slot_;              // which window this is, for its offset
    lirabo::WaylandTitleBar* titleBar_ = nullptr;           // Lirabo's own, on Wayland only
    std::shared_ptr<const lirabo::Headings> headingsShown_; // in the 目录 and on the bar
    std::shared_ptr<const lirabo::TextDocument> passWhole_; // what a whole pass made at its end
};

extern TForm1* Form1;
