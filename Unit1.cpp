#include "Unit1.h"

#include "Unit2.h"
#include "base/Exceptions.h"
#include "document/DocumentFile.h"
#include "document/DocumentLoader.h"
#include "document/PlainTextDecoder.h"
#include "document/PlainTextPass.h"
#include "document/ReaderGeometry.h"
#include "document/TextIndexCache.h"
#include "history/HistoryStore.h"
#include "history/IntegerText.h"
#include "history/ViewSettings.h"
#include "platform/ErrorBox.h"
#include "platform/Fonts.h"
#include "platform/LocaleText.h"
#include "platform/MenuKeys.h"
#include "platform/OpenDialog.h"
#include "platform/RecentlyUsed.h"
#include "platform/ScreenFit.h"
#include "platform/ShellDrop.h"
#include "platform/SystemColors.h"
#include "platform/TerminationSignals.h"
#include "platform/WaylandFrame.h"
#include "platform/WaylandTitleBar.h"
#include "view/AfterFirstPaint.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

lirabo::ReadingHistory History;
std::unique_ptr<lirabo::SettingsFile> SettingsFile;
TForm1* Form1 = nullptr;

namespace {

constexpr QPoint kWindowPosition(181, 170);
// How far each further window opens from the one before: about a title bar.
constexpr QPoint kCascadeStep(32, 32);
constexpr std::chrono::milliseconds kIdleSaveInterval(3000);
constexpr std::chrono::milliseconds kGrowthDelay(200);
constexpr std::chrono::milliseconds kZoomSaveDelay(1000); // after the last step of a zoom
constexpr std::chrono::milliseconds kReadingNoteDelay(300);
// A termination signal: the saves stop waiting for the lock after this, and
// the process ends after the other, stored or not.
constexpr std::chrono::milliseconds kTerminationLockWait(300);
constexpr std::chrono::milliseconds kTerminationDeadline(900);

// What going on after a failed save means, in the box that offers to retry.
const QString kSwitchUnstored =
    QStringLiteral("The document opens all the same, but its place will not be kept.");
const QString kCloseUnstored =
    QStringLiteral("Closing all the same loses the place reached since it was last stored.");
const QString kClearUnstored =
    QStringLiteral("The history is cleared in this window; the settings file keeps it until a "
                   "save works.");

// What the empty view says, and what screen readers call it before a document shows.
const QString kEmptyHint = QStringLiteral("把文档拖到这里，或按 Ctrl+O 打开");
const QString kViewName = QStringLiteral("阅读区");

// Forwards the view's events to TForm1::EditWindowProc, in front of the view's own handling.
class WindowProcHook : public QObject {
public:
    explicit WindowProcHook(TForm1* form) : QObject(form), form_(form) {}
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        return form_->EditWindowProc(event);
    }

private:
    TForm1* form_;
};

// `path` made absolute against the working folder, "." and ".." taken out by
// their names alone, as a file manager's drop names a file.
QByteArray AbsolutePath(const QByteArray& path) {
    QByteArray whole = path;
    if (!path.startsWith('/')) {
        const QByteArray here = QFile::encodeName(QDir::currentPath());
        whole = here + '/' + path;
    }
    QByteArrayList parts;
    for (const QByteArray& part : whole.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    return '/' + parts.join('/');
}

// A save no one waits on (the idle save, the end of the session or of the
// process) says on standard error why it failed; it shows no box.
void TellFailure(const lirabo::HistorySaver::Result& result) {
    if (!result.error)
        return;
    try {
        std::rethrow_exception(result.error);
    } catch (const std::exception& e) {
        fprintf(stderr, "lirabo: the place could not be stored: %s\n", e.what());
    } catch (...) {
        fprintf(stderr, "lirabo: the place could not be stored\n");
    }
}

// The place to store: the top line in the document's own offsets, which
// nothing typed (and never saved) moves.
std::int32_t PlaceToStore(const lirabo::TRichEdit& view) {
    return static_cast<std::int32_t>(view.Document().OriginalOffset(view.ReadingPosition()));
}

} // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
    Q_INIT_RESOURCE(resources); // the icons live in a static library
    setWindowTitle(QStringLiteral("Lirabo"));
    setWindowIcon(QIcon(QStringLiteral(":/lirabo/lirabo.svg")));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(lirabo::FormFont());
    QPalette pal = palette();
    pal.setColor(QPalette::Window, lirabo::clBtnFace());
    setPalette(pal);

    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    MainMenu1->setFont(QApplication::font()); // menus use the desktop's menu font, not the window's
    N1 = MainMenu1->addMenu(QStringLiteral("操作"));
    N1->setObjectName(QStringLiteral("N1"));
    auto addItem = [this](const QString& name, const QString& caption, void (TForm1::*handler)()) {
        QAction* item = N1->addAction(caption);
        item->setObjectName(name);
        connect(item, &QAction::triggered, this,
                [this, handler] { lirabo::RunHandler([this, handler] { (this->*handler)(); }); });
        return item;
    };
    N2 = addItem(QStringLiteral("N2"), QStringLiteral("最近浏览"), &TForm1::N2Click);
    N3 = addItem(QStringLiteral("N3"), QStringLiteral("夜间模式"), &TForm1::N3Click);
    N4 = addItem(QStringLiteral("N4"), QStringLiteral("日间模式"), &TForm1::N4Click);
    N5 = addItem(QStringLiteral("N5"), QStringLiteral("清空历史"), &TForm1::N5Click);
    N10 = addItem(QStringLiteral("N10"), QStringLiteral("打开…"), &TForm1::N10Click);
    N10->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    lirabo::EnableMenuKeys(this, MainMenu1, N1); // F10 and Alt reach the menu
    // Once the menu has closed (chosen, or left with Escape) the keys are the
    // reading view's again, not the menu bar's. Queued: the bar takes the focus
    // after the menu has hidden.
    connect(N1, &QMenu::aboutToHide, this,
            [this] { QTimer::singleShot(0, this, &TForm1::GiveKeysToView); });

    auto* client = new QWidget(this);
    client->setFixedSize(lirabo::kReaderClientSize);
    setCentralWidget(client);

    RichEdit1 = new lirabo::TRichEdit(client);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->SetEmptyHint(kEmptyHint);
    RichEdit1->setAccessibleName(kViewName);
    RichEdit1->onSourceChanged = [this] {
        if (History.IsRealEntry(ShownIndex))
            lirabo::ShowException(
                lirabo::EDocumentChanged(lirabo::FullPathOf(History.HistoryFiles.Get(ShownIndex))));
    };
    RichEdit1->onBeyondCounted = [this](qsizetype offset) {
        // The bar names the text shown, what was typed included: the place to
        // wait for is kept in the document's own offsets.
        const lirabo::TextDocument& shown = RichEdit1->Document();
        const qsizetype end = shown.Size();
        GoWhenCounted(shown.OriginalOffset(std::min(offset, end)) +
                      std::max<qsizetype>(offset - end, 0));
    };
    RichEdit1->setGeometry(lirabo::kReaderViewGeometry);
    ApplyColors();
    RichEdit1->setFocus();

    // A quiet note in the view's corner while a slow read runs.
    readingNote_ = new QLabel(QStringLiteral("正在读取…"), client);
    readingNote_->setObjectName(QStringLiteral("ReadingNote"));
    readingNote_->move(lirabo::kReaderViewGeometry.topLeft() + QPoint(12, 8));
    readingNote_->adjustSize();
    readingNote_->hide();
    readingNoteDelay_ = new QTimer(this);
    readingNoteDelay_->setSingleShot(true);
    readingNoteDelay_->setInterval(kReadingNoteDelay);
    connect(readingNoteDelay_, &QTimer::timeout, this, [this] {
        readingNote_->show();
        readingNote_->raise();
        RichEdit1->viewport()->setCursor(Qt::BusyCursor);
    });

    // 导航: finding in the document, its bar over the bottom of the view.
    FindBar1 = new lirabo::FindBar(RichEdit1, client);
    N6 = MainMenu1->addMenu(QStringLiteral("导航"));
    N6->setObjectName(QStringLiteral("N6"));
    auto addFind = [this](const QString& name, const QString& caption, const QKeySequence& keys,
                          const std::function<void()>& handler) {
        QAction* item = N6->addAction(caption);
        item->setObjectName(name);
        item->setShortcut(keys);
        connect(item, &QAction::triggered, this, [handler] { lirabo::RunHandler(handler); });
        return item;
    };
    N7 = addFind(QStringLiteral("N7"), QStringLiteral("查找…"), QKeySequence(Qt::CTRL | Qt::Key_F),
                 [this] { FindBar1->Open(); });
    N8 = addFind(QStringLiteral("N8"), QStringLiteral("查找下一个"), QKeySequence(Qt::Key_F3),
                 [this] { FindBar1->FindNext(); });
    N9 = addFind(QStringLiteral("N9"), QStringLiteral("查找上一个"),
                 QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { FindBar1->FindPrevious(); });
    RichEdit1->onFind = [this] { lirabo::RunHandler([this] { FindBar1->Open(); }); };
    N6->addSeparator();
    N11 = addFind(QStringLiteral("N11"), QStringLiteral("目录"), QKeySequence(Qt::CTRL | Qt::Key_T),
                  [this] { N11Click(); });
    N12 = addFind(QStringLiteral("N12"), QStringLiteral("下一章"),
                  QKeySequence(Qt::CTRL | Qt::Key_PageDown), [this] { N12Click(); });
    N13 = addFind(QStringLiteral("N13"), QStringLiteral("上一章"),
                  QKeySequence(Qt::CTRL | Qt::Key_PageUp), [this] { N13Click(); });
    N14 = addFind(QStringLiteral("N14"), QStringLiteral("跳转…"),
                  QKeySequence(Qt::CTRL | Qt::Key_G), [this] { N14Click(); });
    ChapterMarks1 = new lirabo::ChapterMarks(RichEdit1->verticalScrollBar());
    connect(N6, &QMenu::aboutToHide, this, [this] {
        QTimer::singleShot(0, this, [this] {
            if (!FindBar1->isVisible())
                GiveKeysToView();
        });
    });

    // A fixed frame: the client area and the menu, nothing to resize or maximise;
    // at its place on the screen, or fitted to it.
    slot_ = std::make_unique<lirabo::WindowSlot>();
    const QScreen* screen = QGuiApplication::screenAt(kWindowPosition);
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    titleBar_ = lirabo::FrameOnWayland(*this, QGuiApplication::platformName());
    FitToScreen(screen != nullptr ? screen->availableGeometry() : QRect());

    // A few seconds after the view stops moving, the place is stored, so a
    // crash, a kill or a lost display costs only those seconds.
    idleSave_ = new QTimer(this);
    idleSave_->setSingleShot(true);
    std::chrono::milliseconds interval = kIdleSaveInterval;
    if (const QByteArray ms = qgetenv("LIRABO_IDLE_SAVE_MS"); !ms.isEmpty() && ms.toInt() > 0)
        interval = std::chrono::milliseconds(ms.toInt());
    SetIdleSaveInterval(interval);
    connect(idleSave_, &QTimer::timeout, this, &TForm1::IdleSave);
    saver_ = new lirabo::HistorySaver(this);
    connect(saver_, &lirabo::HistorySaver::Saved, this, &TForm1::ApplySaved);
    connect(RichEdit1->verticalScrollBar(), &QScrollBar::valueChanged, this, &TForm1::ViewMoved);
    zoomSave_ = new QTimer(this);
    zoomSave_->setSingleShot(true);
    zoomSave_->setInterval(kZoomSaveDelay);
    connect(zoomSave_, &QTimer::timeout, this, &TForm1::SaveZoom);
    connect(RichEdit1, &lirabo::TRichEdit::ZoomChanged, zoomSave_, qOverload<>(&QTimer::start));

    watcher_ = new QFileSystemWatcher(this);
    growth_ = new QTimer(this);
    growth_->setSingleShot(true);
    growth_->setInterval(kGrowthDelay);
    connect(watcher_, &QFileSystemWatcher::fileChanged, growth_, qOverload<>(&QTimer::start));
    connect(growth_, &QTimer::timeout, this,
            [this] { lirabo::RunHandler([this] { FollowGrowth(); }); });

    // Store the place when the process is ended or the session ends, as on closing.
    Termination = new lirabo::TerminationSignals(this);
    connect(Termination, &lirabo::TerminationSignals::TerminationRequested, this,
            &TForm1::Terminate);
    connect(Termination, &lirabo::TerminationSignals::SessionEnding, this, [this] {
        try {
            RecordShownPlace();
        } catch (const std::exception& e) {
            fprintf(stderr, "lirabo: %s\n", e.what()); // the session is going: no box
        }
        if (SettingsFile == nullptr)
            return;
        SaveZoom();
        // The session goes on once this returns: the place is stored by then.
        saver_->Save([this] { return TakeSnapshot(); }, TellFailure);
        saver_->FinishRunningEvents();
    });

    lirabo::RunHandler([this] { FormCreate(); }); // the window is made even when it fails
}

void TForm1::FitToScreen(const QRect& available) {
    // Above the client area: the menu, and Lirabo's own title bar where it has one.
    const int above =
        MainMenu1->sizeHint().height() + (titleBar_ != nullptr ? titleBar_->height() : 0);
    const QMargins frame = titleBar_ != nullptr ? QMargins() : lirabo::kFrameAllowance;
    const QSize full(lirabo::kReaderClientSize.width(), lirabo::kReaderClientSize.height() + above);
    const QRect wanted =
        QRect(kWindowPosition + slot_->Index() * kCascadeStep, full).marginsAdded(frame);
    const QRect fitted = lirabo::FitOnScreen(wanted, available);
    const QSize inner = fitted.marginsRemoved(frame).size();
    // Shrunk, the view keeps its margins in the client area and wraps its lines anew.
    const QSize client(inner.width(), std::max(inner.height() - above, 1));
    centralWidget()->setFixedSize(client);
    RichEdit1->setGeometry(
        QRect(lirabo::kReaderViewGeometry.topLeft(),
              lirabo::kReaderViewGeometry.size() - (lirabo::kReaderClientSize - client)));
    setFixedSize(client.width(), client.height() + above);
    move(fitted.topLeft());
}

TForm1::~TForm1() {
    CancelReading();
    CancelPass();
    CancelKeptHeadings();
    // The view outlives this class's part of the window while QWidget tears the
    // children down; it must no longer reach handlers of a half-destroyed form.
    RichEdit1->removeEventFilter(EditHook);
}

void TForm1::FormCreate() {
    History.CurrentIndex = -1;
    lirabo::DragAcceptFiles(RichEdit1, true);
    EditHook = new WindowProcHook(this);
    RichEdit1->installEventFilter(EditHook);
    RichEdit1->Clear();
    QFont viewFont = RichEdit1->font();
    viewFont.setPointSize(lirabo::kReaderPointSize);
    viewFont.setFamily(lirabo::ReaderFontFamily());
    RichEdit1->setFont(viewFont);
    const std::string settingsPath = lirabo::DefaultSettingsPath();
    SettingsFile =
        settingsPath.empty()
            ? nullptr
            : std::make_unique<lirabo::SettingsFile>(lirabo::kSettingsFileName, settingsPath);
    if (SettingsFile == nullptr)
        fprintf(stderr, "lirabo: no settings folder of your own (no home, or one others may "
                        "write into): the history is not stored\n");
    LoadHistory();
    LoadZoom(); // before the place is shown: a place is kept at its zoom
    OpenCurrentEntry();
}

void TForm1::LoadZoom() {
    if (SettingsFile == nullptr)
        return;
    storedZoom_ = lirabo::ReadZoom(SettingsFile->Read());
    RichEdit1->SetZoom(storedZoom_);
    zoomSave_->stop(); // the zoom as stored
}

// The zoom is the reader's taste, not the history: a save that fails is only said
// (and tried again with the next change, or on closing). It goes through the
// saver, so the window never waits for the lock or the flush.
void TForm1::SaveZoom() {
    zoomSave_->stop();
    const int zoom = RichEdit1->Zoom();
    if (SettingsFile == nullptr || zoom == storedZoom_)
        return;
    storedZoom_ = zoom;
    saver_->SaveOther(
        *SettingsFile,
        [zoom](const lirabo::SettingsFile& settings) { lirabo::SaveZoom(settings, zoom); },
        [this, zoom](const lirabo::HistorySaver::Result& result) {
            if (!result.error)
                return;
            if (storedZoom_ == zoom)
                storedZoom_ = -1; // not known to be stored: written again
            try {
                std::rethrow_exception(result.error);
            } catch (const std::exception& e) {
                fprintf(stderr, "lirabo: the zoom could not be stored: %s\n", e.what());
            } catch (...) {
                fprintf(stderr, "lirabo: the zoom could not be stored\n");
            }
        });
}

void TForm1::FormClose() {
    // The place of an entry still being read is the stored one; the worker
    // must not keep the process from ending. A pass is stopped, not forgotten:
    // a place asked for and not yet counted is the one stored.
    CancelReading();
    if (cancelPass_ != nullptr)
        cancelPass_->store(true, std::memory_order_relaxed);
    SaveZoom();
    idleSave_->stop();
    // A save that cannot work (a read-only folder, a full disk) must not hold
    // the reader: the box offers to retry or to close all the same.
    if (!lirabo::RunWithRetry([this] { RecordShownPlace(); }, kCloseUnstored,
                              QStringLiteral("仍然关闭")) ||
        SettingsFile == nullptr) {
        FinishClosing();
        return;
    }
    closing_ = true;
    try {
        SaveAsked(kCloseUnstored, QStringLiteral("仍然关闭"), [this] {
            if (terminating_)
                return; // the signal's own save ends the process, by that signal
            if (saver_->Busy())
                FormClose(); // asked for since (a drop while closing): they land first
            else
                FinishClosing();
        });
    } catch (...) {
        FinishClosing(); // what failed is shown: the reader is not held
        throw;
    }
}

void TForm1::FinishClosing() {
    closed_ = true;
    if (!closing_)
        return; // still in closeEvent, which closes the window
    // Posted, never from inside a close event. A termination signal that came
    // meanwhile ends the process itself, by that signal.
    QTimer::singleShot(0, this, [this] {
        closing_ = false;
        if (closed_ && !terminating_)
            close();
    });
}

void TForm1::closeEvent(QCloseEvent* event) {
    // The window closes once its save has landed; until then the event loop
    // runs on (the window paints, and a termination signal is taken).
    if (!closed_) {
        event->ignore();
        if (!closing_ && !lirabo::RunHandler([this] { FormClose(); }))
            closed_ = true; // what failed is shown: the reader is not held
        if (!closed_)
            return;
    }
    closed_ = false;
    event->accept();
}

void TForm1::LoadHistory() {
    saver_->Finish(); // what a save in flight brings back is older than the file
    if (SettingsFile != nullptr)
        lirabo::LoadHistory(*SettingsFile, History);
    else
        lirabo::ReadHistoryTexts(History); // nothing stored: the history held stays
    changes_.Synced(History);
    storedCurrent_ = CurrentPath();
}

std::string TForm1::CurrentPath() const {
    return History.IsRealEntry(History.CurrentIndex)
               ? History.HistoryFiles.Get(History.CurrentIndex)
               : std::string();
}

lirabo::HistorySaver::Snapshot TForm1::TakeSnapshot() {
    lirabo::HistorySaver::Snapshot snapshot{*SettingsFile, History, changes_};
    // Once written, the file holds the snapshot: the base of the next changes.
    changes_.Synced(History);
    storedCurrent_ = CurrentPath();
    return snapshot;
}

void TForm1::SaveAsked(const QString& consequence, const QString& goOn,
                       std::function<void()> settled) {
    if (SettingsFile == nullptr) {
        if (settled)
            settled(); // ended before the settings were made, or nothing to store into
        return;
    }
    saver_->Save([this] { return TakeSnapshot(); },
                 [this, consequence, goOn, settled](const lirabo::HistorySaver::Result& result) {
                     lirabo::RunHandler([&] {
                         bool retry = false;
                         if (result.error) {
                             try {
                                 std::rethrow_exception(result.error);
                             } catch (const std::exception& e) {
                                 retry = lirabo::AskRetry(e, consequence, goOn);
                             } catch (...) {
                                 lirabo::ShowCurrentException();
                             }
                         }
                         if (retry)
                             SaveAsked(consequence, goOn, settled);
                         else if (settled)
                             settled();
                     });
                 });
}

void TForm1::SetIdleSaveInterval(std::chrono::milliseconds interval) {
    idleSave_->setInterval(interval);
}

void TForm1::ViewMoved() {
    SyncHeadings();
    // Each move puts the save off, but never past one interval from the first
    // move not yet stored: long scrolling still stores every few seconds.
    if (!idleSave_->isActive())
        movingSince_.start();
    if (!idleSave_->isActive() || movingSince_.elapsed() < idleSave_->interval())
        idleSave_->start();
}

void TForm1::IdleSave() {
    if (!History.IsRealEntry(History.CurrentIndex) || History.CurrentIndex != ShownIndex ||
        History.CurrentIndex >= History.HistoryPositions.Count() || SettingsFile == nullptr)
        return;
    const std::string position = lirabo::IntToStr(PlaceToKeep());
    if (position == History.HistoryPositions.Get(History.CurrentIndex) &&
        CurrentPath() == storedCurrent_)
        return; // nothing changed: no save
    if (saver_->Busy()) {
        idleSave_->start(); // a save in flight: this place goes with the next
        return;
    }
    try {
        changes_.RecordPosition(History, PlaceToKeep());
    } catch (const std::exception& e) {
        fprintf(stderr, "lirabo: the place could not be stored: %s\n", e.what());
        return;
    }
    saver_->Save([this] { return TakeSnapshot(); }, TellFailure);
}

void TForm1::ApplySaved(const lirabo::HistorySaver::Result& result) {
    if (result.error) {
        // The changes go with the next save; the one who asked for this one
        // says it failed (a box, or standard error).
        changes_.Restore(result.changes);
        storedCurrent_.clear();
        return;
    }
    // What the file holds now, with what this window changed since the snapshot.
    const lirabo::ReadingHistory before = History;
    History = lirabo::MergeHistory(result.history, before, changes_);
    changes_.Rebase(result.history);
    ShownIndex = lirabo::FindAgain(before, ShownIndex, History);
    if (reading_ != nullptr)
        readingIndex_ = lirabo::FindAgain(before, readingIndex_, History);
    emit HistoryMerged(before);
}

void TForm1::Terminate() {
    if (terminating_)
        return;
    terminating_ = true;
    idleSave_->stop();
    CancelReading();
    // Whatever is on screen (a modal box, a failed save, the start-up not yet
    // done), the process ends: once its save has landed, or at the deadline.
    // A lock another process keeps is waited for only briefly; past that the
    // saves go on without it, as after any wait that ran out.
    saver_->Hurry(kTerminationLockWait);
    QTimer::singleShot(kTerminationDeadline, this, [this] {
        if (!terminating_)
            return;
        fprintf(stderr, "lirabo: ending before the save was done: the place may not be stored\n");
        EndProcess();
    });
    try {
        RecordShownPlace();
    } catch (const std::exception& e) {
        fprintf(stderr, "lirabo: the place could not be stored: %s\n", e.what());
    }
    if (SettingsFile == nullptr) {
        EndProcess();
        return;
    }
    SaveZoom(); // lands before the place's save, which ends the process
    saver_->Save([this] { return TakeSnapshot(); },
                 [this](const lirabo::HistorySaver::Result& result) {
                     TellFailure(result);
                     EndProcess();
                 });
}

void TForm1::EndProcess() {
    if (!terminating_)
        return; // ended already
    terminating_ = false;
    Termination->EndProcess();
}

void TForm1::OpenCurrentEntry() {
    CancelReading();
    CancelPass();
    CancelKeptHeadings();
    if (!History.IsRealEntry(History.CurrentIndex))
        return;
    const std::string& path = History.HistoryFiles.Get(History.CurrentIndex);
    setWindowTitle(lirabo::FromLocaleText(path));

    try {
        lirabo::DocumentFileRead file(path);
        if (file.ReadsWhole()) {
            StartReading(History.CurrentIndex, std::move(file));
            return;
        }
        if (std::optional<lirabo::PlainTextStart> start = file.StartInBackground()) {
            StartPass(History.CurrentIndex, std::move(*start));
            return;
        }
        ShowDocument(History.CurrentIndex, std::make_shared<lirabo::TextDocument>(file.Build()));
        ReadKeptHeadings(file.KeptHeadings());
    } catch (...) {
        // Another document is still shown (a switch from the dialog): it stays
        // the one being read, so its place is never recorded under the entry
        // that failed. An empty view keeps the failed entry current.
        if (History.IsRealEntry(ShownIndex))
            History.CurrentIndex = ShownIndex;
        throw;
    }
}

void TForm1::NameShownDocument() {
    if (History.IsRealEntry(ShownIndex))
        setWindowTitle(lirabo::FromLocaleText(History.HistoryFiles.Get(ShownIndex)));
}

void TForm1::Show(std::shared_ptr<const lirabo::TextDocument> document, const std::string& path) {
    if (!watcher_->files().isEmpty())
        watcher_->removePaths(watcher_->files());
    loaded_ = document;
    // Screen readers name the view after the document it shows.
    RichEdit1->setAccessibleName(document != nullptr ? lirabo::FromLocaleText(path) : kViewName);
    RichEdit1->SetDocument(std::move(document));
    SyncHeadings();
    if (loaded_ != nullptr && !loaded_->IsRich())
        watcher_->addPath(QFile::decodeName(path.c_str()));
}

void TForm1::FollowGrowth() {
    if (loaded_ == nullptr || &RichEdit1->Document() != loaded_.get() || pass_ != nullptr)
        return; // nothing shown, or typed into: the view's text is no longer the file's;
                // or still counted: looked at once the pass ends
    std::optional<lirabo::TextDocument> grown = lirabo::GrownPlainText(*loaded_);
    if (!grown)
        return;
    const qint32 place = RichEdit1->ReadingPosition();
    loaded_ = std::make_shared<const lirabo::TextDocument>(std::move(*grown));
    RichEdit1->SetDocument(loaded_);
    RichEdit1->SetReadingPosition(place);
}

void TForm1::ShowDocument(int index, std::shared_ptr<lirabo::TextDocument> document) {
    Show(std::move(document), History.HistoryFiles.Get(index));
    ShownIndex = index;
    RichEdit1->SetReadingPosition(lirabo::StrToInt(History.HistoryPositions.Get(index)));
    ViewMoved(); // a switch of document is stored with the idle save
}

void TForm1::StartReading(int index, lirabo::DocumentFileRead file) {
    // Until the document shows, no place is recorded for the entry: its
    // stored place stays what a save writes.
    Show(nullptr, std::string());
    ShownIndex = -1;
    readingIndex_ = index;
    cancelReading_ = std::make_shared<std::atomic<bool>>(false);
    reading_ = new QFutureWatcher<lirabo::DocumentReadResult>(this);
    connect(reading_, &QFutureWatcherBase::finished, this,
            [this] { lirabo::RunHandler([this] { ReadingDone(); }); });
    reading_->setFuture(lirabo::ReadDocumentInBackground(std::move(file), cancelReading_));
    readingNoteDelay_->start();
    RichEdit1->SetEmptyHint({}); // a document is on its way
}

void TForm1::ReadingDone() {
    const lirabo::DocumentReadResult result = reading_->result();
    const int index = readingIndex_;
    CancelReading(); // done with: the watcher and the note go
    if (result.error)
        std::rethrow_exception(result.error); // the same error box as a read on this thread
    if (History.IsRealEntry(index) && index == History.CurrentIndex)
        ShowDocument(index, result.document);
}

void TForm1::CancelReading() {
    if (reading_ == nullptr)
        return;
    cancelReading_->store(true, std::memory_order_relaxed);
    // The worker ends by itself and its result is dropped with the future.
    reading_->disconnect(this);
    reading_->deleteLater();
    reading_ = nullptr;
    cancelReading_.reset();
    readingIndex_ = -1;
    readingNoteDelay_->stop();
    readingNote_->hide();
    RichEdit1->viewport()->setCursor(Qt::IBeamCursor);
    RichEdit1->SetEmptyHint(kEmptyHint);
}

void TForm1::RecordShownPlace() {
    if (History.IsRealEntry(History.CurrentIndex) && History.CurrentIndex == ShownIndex) {
        const std::int32_t position = PlaceToKeep();
        changes_.RecordPosition(History, position);
    }
}

void TForm1::SaveReadingPosition() {
    RecordShownPlace();
    SaveAsked(kSwitchUnstored, QStringLiteral("仍然打开"));
}

bool TForm1::EditWindowProc(QEvent* message) {
    if (reading_ != nullptr && message->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(message)->key() == Qt::Key_Escape) {
        CancelReading();
        return true;
    }
    if (pass_ != nullptr && message->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(message);
        if (key->key() == Qt::Key_Escape && passTarget_) {
            ForgetTarget();
            return true;
        }
        if (key->key() == Qt::Key_End &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
            GoWhenCounted(kCountedEnd); // the last page is not known before the count ends
            return true;
        }
    }
    if (message->type() != lirabo::DropFilesEvent::EventType())
        return false; // on to the view's own handling
    const QByteArrayList& paths = static_cast<lirabo::DropFilesEvent*>(message)->Paths();
    lirabo::RunHandler([this, &paths] { DropFiles(paths); });
    GiveKeysToView(); // the keys read the dropped document, wherever they were
    return true;
}

void TForm1::GiveKeysToView() {
    if (N1->isVisible())
        return; // a menu open again meanwhile keeps its keys
    if (MainMenu1->hasFocus() || MainMenu1->activeAction() != nullptr) {
        // The bar holds the keys (highlighted by Alt, or left so by Escape):
        // it lets them go as on its own Escape, with no highlight left.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(MainMenu1, &escape);
    }
    RichEdit1->setFocus();
}

void TForm1::DropFiles(const QByteArrayList& paths) {
    if (paths.isEmpty())
        return;
    const std::string path = paths.first().toStdString(); // only the first file counts
    if (path.find_first_of("\r\n") != std::string::npos) {
        throw lirabo::EFOpenError(
            lirabo::FullPathOf(path),
            "The file name holds a line break, which the history cannot keep");
    }
    // A "%00" in the dropped URI: the bytes before it name another file than
    // the one dropped, and no file name holds a NUL.
    if (path.find('\0') != std::string::npos) {
        std::string shown;
        for (const char c : path)
            shown += c == '\0' ? std::string("%00") : std::string(1, c);
        throw lirabo::EFOpenError(shown,
                                  "The dropped name holds a NUL byte, which no file name can hold");
    }
    // The place of the document left and the new entry go in one save, which
    // lands in the background; the document opens meanwhile. Once the reader
    // chose to go on without recording the place, nothing is asked again: the
    // new entry is kept here for a later save.
    const bool recorded = lirabo::RunWithRetry([this] { RecordShownPlace(); }, kSwitchUnstored,
                                               QStringLiteral("仍然打开"));
    Show(nullptr, std::string());
    ShownIndex = -1;

    std::int32_t found = History.Find(path);
    if (found >= 0) {
        changes_.KeepDocument(path); // in the history after the save, whatever others did
    } else {
        changes_.AppendDocument(History, path);
        lirabo::ReadHistoryTexts(History);
        // The new last entry. Should another window have appended the same
        // document first, the save's merge makes that entry the current one.
        found = History.Find(path);
        if (found < 0)
            found = History.RealCount() - 1;
    }
    if (recorded)
        SaveAsked(kSwitchUnstored, QStringLiteral("仍然打开"));
    History.CurrentIndex = found;
    OpenCurrentEntry();
}

void TForm1::N2Click() {
    if (Form2->isVisible()) {
        Form2->raise();
        Form2->activateWindow();
        return;
    }
    Form2->show();
}

void TForm1::N3Click() {
    scheme_ = lirabo::ViewScheme::Night;
    ApplyColors();
}

void TForm1::N4Click() {
    scheme_ = lirabo::ViewScheme::Day;
    ApplyColors();
}

void TForm1::ApplyColors() {
    const lirabo::ViewColors colors = lirabo::ColorsOf(scheme_, QGuiApplication::palette());
    RichEdit1->SetColor(colors.background);
    RichEdit1->SetFontColor(colors.font);
}

void TForm1::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // The desktop switched its theme: the view's colours are picked anew from it.
    const bool themeChanged =
        event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange;
    if (themeChanged && RichEdit1 != nullptr)
        ApplyColors();
}

void TForm1::N5Click() {
    CancelReading();
    CancelPass();
    lirabo::ClearKeptIndexes(); // what they tell of the documents read goes with the history
    changes_.Clear(History);
    ShownIndex = -1;
    // Saves asked for before land first, and their results are applied over
    // the cleared history: none of them brings the entries back.
    SaveAsked(kClearUnstored, QStringLiteral("确定"));
}

void TForm1::N10Click() {
    const std::string current = CurrentPath();
    const QString folder =
        current.empty() ? QString() : QFileInfo(lirabo::FromLocaleText(current)).absolutePath();
    const QByteArray chosen = lirabo::AskForDocument(this, folder);
    if (!chosen.isEmpty())
        OpenGiven({chosen});
}

void TForm1::OpenGiven(const QByteArrayList& paths) {
    if (paths.isEmpty())
        return;
    const QByteArray path = AbsolutePath(paths.first());
    // Exactly a drop of the file: the same event through the same handler.
    lirabo::DropFilesEvent drop({path});
    QCoreApplication::sendEvent(RichEdit1, &drop);
    const bool opened =
        CurrentPath() == path.toStdString() && (ShownIndex == History.CurrentIndex || IsReading());
    QString why;
    if (opened && !lirabo::AddToRecentlyUsed(path, &why))
        fprintf(stderr, "lirabo: not added to the recently used files: %s\n",
                why.toLocal8Bit().constData());
}

void TForm1::StoreBeforeSwitch() {
    if (lirabo::RunWithRetry([this] { RecordShownPlace(); }, kSwitchUnstored,
                             QStringLiteral("仍然打开")))
        SaveAsked(kSwitchUnstored, QStringLiteral("仍然打开"));
}

std::int32_t TForm1::PlaceToKeep() const {
    if (passTarget_ && *passTarget_ != kCountedEnd)
        return static_cast<std::int32_t>(*passTarget_);
    return PlaceToStore(*RichEdit1);
}

qint64 TForm1::CountedUnits() const {
    const std::vector<lirabo::TextBlock>& blocks =
        counted_.size() > passStart_.blocks.size() ? counted_ : passStart_.blocks;
    qint64 units = 0;
    for (const lirabo::TextBlock& b : blocks)
        units += b.units;
    return units;
}

void TForm1::StartPass(int index, lirabo::PlainTextStart start) {
    passStart_ = std::move(start);
    counted_.clear();
    passFailed_ = false;
    shownBlocks_ = passStart_.blocks.size();
    const qint64 place = lirabo::StrToInt(History.HistoryPositions.Get(index));
    auto first =
        std::make_shared<lirabo::TextDocument>(lirabo::PlainTextOf(passStart_, passStart_.blocks));
    const qint64 firstUnits = first->Size();
    shownUnits_ = firstUnits;
    ShowDocument(index, std::move(first));
    if (place >= firstUnits)
        RichEdit1->SetReadingPosition(0); // the start until the place is counted
    cancelPass_ = std::make_shared<std::atomic<bool>>(false);
    pass_ = new QFutureWatcher<lirabo::PassRun>(this);
    connect(pass_, &QFutureWatcherBase::resultsReadyAt, this, &TForm1::PassCounted);
    connect(pass_, &QFutureWatcherBase::finished, this,
            [this] { lirabo::RunHandler([this] { PassDone(); }); });
    const auto count = [this, cancel = cancelPass_] {
        if (cancel == cancelPass_ && !cancel->load(std::memory_order_relaxed))
            pass_->setFuture(lirabo::CountInBackground(passStart_, cancelPass_));
    };
    // At start-up a place on the first blocks is painted without the count: the
    // pass waits for that first paint, so its threads do not compete with it.
    if (place < firstUnits && !isVisible())
        lirabo::AfterFirstPaint(*RichEdit1->viewport(), count);
    else
        count();
    connect(RichEdit1->verticalScrollBar(), &QScrollBar::valueChanged, pass_,
            [this] { lirabo::RunHandler([this] { ShowCountedAhead(); }); });
    PassCounted(0, 0); // the bar's first estimate
    if (place >= firstUnits)
        GoWhenCounted(place);
}

void TForm1::PassCounted(int first, int end) {
    for (int i = first; i < end; ++i) {
        const lirabo::PassRun run = pass_->resultAt(i);
        passFailed_ = passFailed_ || run.failed;
        counted_.insert(counted_.end(), run.blocks.begin(), run.blocks.end());
        if (run.whole)
            passWhole_ = run.whole;
    }
    // The bar spans the text the bytes not yet counted are expected to give,
    // at the rate of those counted.
    const std::vector<lirabo::TextBlock>& blocks =
        counted_.size() > passStart_.blocks.size() ? counted_ : passStart_.blocks;
    const qint64 body = passStart_.source->Size() - passStart_.bodyStart;
    qint64 bytes = 0;
    for (const lirabo::TextBlock& b : blocks)
        bytes += b.byteLength;
    const qint64 units = CountedUnits();
    const double expected = static_cast<double>(units) * static_cast<double>(body) /
                            static_cast<double>(std::max<qint64>(bytes, 1));
    RichEdit1->SetExpectedSize(static_cast<qsizetype>(
        std::min<double>(expected, static_cast<double>(lirabo::kMaxDocumentUnits))));
    GoToCountedTarget();
    ShowCountedAhead();
}

void TForm1::GoToCountedTarget() {
    if (!passTarget_ || *passTarget_ == kCountedEnd)
        return;
    if (*passTarget_ < shownUnits_) {
        const qint64 target = *passTarget_;
        ForgetTarget();
        GoToOwnOffset(target);
    } else if (*passTarget_ < CountedUnits()) {
        ShowCounted();
    }
}

void TForm1::ShowCountedAhead() {
    // A few times in all while the reader stays back, and whenever the reader
    // comes near the end shown.
    const qsizetype shown = RichEdit1->Document().Size();
    const bool near = shown - RichEdit1->ReadingPosition() < kCountedAheadUnits;
    if (counted_.size() > shownBlocks_ && (near || CountedUnits() >= 2 * shownUnits_))
        ShowCounted();
}

void TForm1::ShowCounted() {
    if (counted_.size() <= shownBlocks_ || growing_ != nullptr)
        return; // shown, or on its way (what comes meanwhile follows it)
    growing_ = new QFutureWatcher<std::shared_ptr<const lirabo::TextDocument>>(this);
    connect(growing_, &QFutureWatcherBase::finished, this, [this] {
        lirabo::RunHandler([this] {
            const QFuture<std::shared_ptr<const lirabo::TextDocument>> made = growing_->future();
            StopGrowing();
            ShowLonger(made.result());
            GoToCountedTarget();
            ShowCountedAhead();
        });
    });
    growing_->setFuture(lirabo::PlainTextInBackground(passStart_, counted_));
}

void TForm1::ShowLonger(std::shared_ptr<const lirabo::TextDocument> longer) {
    // What the reader typed stays, and the place: the new blocks come at the end.
    shownBlocks_ = longer->text.Source()->Blocks().size();
    shownUnits_ = longer->Size();
    loaded_ = std::move(longer);
    RichEdit1->GrowDocument(loaded_);
}

void TForm1::StopGrowing() {
    if (growing_ == nullptr)
        return;
    growing_->disconnect(this); // a document still being made is dropped with its future
    growing_->deleteLater();
    growing_ = nullptr;
}

void TForm1::PassDone() {
    if (cancelPass_->load(std::memory_order_relaxed)) {
        CancelPass(); // stopped by closing: nothing more to show
        return;
    }
    // A whole pass hands over its whole document, chapters and all, and has
    // kept its index already.
    StopGrowing();
    if (passWhole_ != nullptr && !passFailed_) {
        ShowLonger(passWhole_);
        SyncHeadings();
    }
    const bool failed = passFailed_;
    // A file that changed keeps what is shown, and what was read of it stays.
    const std::optional<qint64> target = passTarget_;
    CancelPass();
    if (target == kCountedEnd) {
        QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
        QCoreApplication::sendEvent(RichEdit1, &end);
    } else if (target) {
        GoToOwnOffset(*target); // the last page, past the end
    }
    if (failed)
        RichEdit1->TellSourceChanged();
    else
        FollowGrowth(); // a file written on during the pass
}

void TForm1::CancelPass() {
    if (pass_ == nullptr)
        return;
    cancelPass_->store(true, std::memory_order_relaxed);
    pass_->disconnect(this);
    pass_->deleteLater();
    pass_ = nullptr;
    cancelPass_.reset();
    StopGrowing();
    ForgetTarget();
    RichEdit1->SetExpectedSize(0);
    counted_.clear();
    passWhole_.reset();
    passStart_ = {};
    shownBlocks_ = 0;
    shownUnits_ = 0;
}

void TForm1::ReadKeptHeadings(std::shared_ptr<const lirabo::LaterHeadings> later) {
    if (later == nullptr)
        return;
    keptHeadings_ = new QFutureWatcher<std::optional<lirabo::Headings>>(this);
    connect(keptHeadings_, &QFutureWatcherBase::finished, this, &TForm1::KeptHeadingsRead);
    keptHeadings_->setFuture(lirabo::ReadHeadingsInBackground(std::move(later)));
}

void TForm1::KeptHeadingsRead() {
    std::optional<lirabo::Headings> headings = keptHeadings_->result();
    CancelKeptHeadings();
    // Typed into meanwhile: what is typed stays, the chapters come with the next opening.
    if (!headings || headings->empty() || loaded_ == nullptr ||
        &RichEdit1->Document() != loaded_.get())
        return;
    lirabo::TextDocument document = *loaded_;
    document.headings = std::make_shared<const lirabo::Headings>(std::move(*headings));
    const qint32 place = RichEdit1->ReadingPosition();
    loaded_ = std::make_shared<const lirabo::TextDocument>(std::move(document));
    RichEdit1->SetDocument(loaded_);
    RichEdit1->SetReadingPosition(place);
    SyncHeadings();
}

void TForm1::CancelKeptHeadings() {
    if (keptHeadings_ == nullptr)
        return;
    // The worker ends by itself; its result goes with the future.
    keptHeadings_->disconnect(this);
    keptHeadings_->deleteLater();
    keptHeadings_ = nullptr;
}

void TForm1::GoWhenCounted(qint64 target) {
    if (pass_ == nullptr)
        return;
    passTarget_ = target;
    if (!readingNote_->isVisible())
        readingNoteDelay_->start();
    PassCounted(0, 0); // already counted, only not yet shown
}

void TForm1::GoToOwnOffset(qint64 offset) {
    // Where the place is now in the text shown, through what was typed meanwhile.
    RichEdit1->SetReadingPosition(
        static_cast<qint32>(RichEdit1->Document().OffsetOfOriginal(offset)));
}

void TForm1::ForgetTarget() {
    passTarget_.reset();
    readingNoteDelay_->stop();
    readingNote_->hide();
    RichEdit1->viewport()->unsetCursor();
}

// ---- 导航: chapters and going places ----------------------------------------

qint64 TForm1::TopOffset() const {
    return RichEdit1->Document().OriginalOffset(RichEdit1->ReadingPosition());
}

void TForm1::SyncHeadings() {
    const std::shared_ptr<const lirabo::Headings>& headings = RichEdit1->Document().headings;
    if (headings != headingsShown_) {
        headingsShown_ = headings;
        ChapterMarks1->SetHeadings(headings, RichEdit1->Document().Size());
        if (ChapterList1 != nullptr)
            ChapterList1->SetHeadings(headings);
    }
    if (ChapterList1 != nullptr && ChapterList1->isVisible())
        ChapterList1->Follow(TopOffset());
}

void TForm1::ShowHeading(std::size_t h) {
    if (headingsShown_ == nullptr || h >= headingsShown_->size())
        return;
    GoToOwnOffset((*headingsShown_)[h].offset); // headings are at the document's own offsets
}

void TForm1::N11Click() {
    if (ChapterList1 == nullptr) {
        ChapterList1 = new lirabo::ChapterList(this);
        ChapterList1->SetHeadings(headingsShown_);
        connect(ChapterList1, &lirabo::ChapterList::Chosen, this,
                [this](std::size_t h) { lirabo::RunHandler([this, h] { ShowHeading(h); }); });
    }
    SyncHeadings();
    ChapterList1->Open(TopOffset());
}

void TForm1::N12Click() {
    SyncHeadings();
    if (headingsShown_ != nullptr)
        if (const auto h = lirabo::NextHeading(*headingsShown_, TopOffset()))
            ShowHeading(*h);
}

void TForm1::N13Click() {
    SyncHeadings();
    if (headingsShown_ != nullptr)
        if (const auto h = lirabo::PreviousHeading(*headingsShown_, TopOffset()))
            ShowHeading(*h);
}

void TForm1::N14Click() {
    if (GoToPrompt1 == nullptr) {
        GoToPrompt1 = new lirabo::GoToPrompt(this);
        connect(GoToPrompt1, &lirabo::GoToPrompt::Go, this, [this](double fraction) {
            lirabo::RunHandler([this, fraction] {
                const qsizetype size = RichEdit1->Document().Size();
                RichEdit1->SetReadingPosition(static_cast<qint32>(std::min<double>(
                    static_cast<double>(size) * fraction, static_cast<double>(size))));
                GiveKeysToView();
            });
        });
    }
    GoToPrompt1->Open();
}
