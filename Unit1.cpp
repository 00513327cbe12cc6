#include "Unit1.h"

#include "Unit2.h"
#include "base/Exceptions.h"
#include "document/DocumentFile.h"
#include "document/DocumentLoader.h"
#include "document/PlainTextDecoder.h"
#include "document/ReaderGeometry.h"
#include "document/TextIndexCache.h"
#include "history/HistoryStore.h"
#include "history/IntegerText.h"
#include "platform/ErrorBox.h"
#include "platform/Fonts.h"
#include "platform/LocaleText.h"
#include "platform/MenuKeys.h"
#include "platform/ShellDrop.h"
#include "platform/SystemColors.h"
#include "platform/TerminationSignals.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileSystemWatcher>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>

lirabo::ReadingHistory History;
std::unique_ptr<lirabo::SettingsFile> SettingsFile;
TForm1* Form1 = nullptr;

namespace {

constexpr QPoint kWindowPosition(181, 170);
constexpr std::chrono::milliseconds kIdleSaveInterval(3000);
constexpr std::chrono::milliseconds kGrowthDelay(200);
constexpr std::chrono::milliseconds kReadingNoteDelay(300);
const QColor kNightFontColor(0xF0, 0xF0, 0xF0);

// What going on after a failed save means, in the box that offers to retry.
const QString kSwitchUnstored =
    QStringLiteral("The document opens all the same, but its place will not be kept.");
const QString kCloseUnstored =
    QStringLiteral("Closing all the same loses the place reached since it was last stored.");
const QString kClearUnstored =
    QStringLiteral("The history is cleared in this window; the settings file keeps it until a "
                   "save works.");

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
    RichEdit1->onSourceChanged = [this] {
        if (History.IsRealEntry(ShownIndex))
            lirabo::ShowException(
                lirabo::EDocumentChanged(lirabo::FullPathOf(History.HistoryFiles.Get(ShownIndex))));
    };
    RichEdit1->setGeometry(lirabo::kReaderViewGeometry);
    RichEdit1->SetColor(lirabo::clInfoBk());
    RichEdit1->SetFontColor(lirabo::clWindowText());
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
    N6->addSeparator();
    N10 = addFind(QStringLiteral("N10"), QStringLiteral("目录"), QKeySequence(Qt::CTRL | Qt::Key_T),
                  [this] { N10Click(); });
    N11 = addFind(QStringLiteral("N11"), QStringLiteral("下一章"),
                  QKeySequence(Qt::CTRL | Qt::Key_PageDown), [this] { N11Click(); });
    N12 = addFind(QStringLiteral("N12"), QStringLiteral("上一章"),
                  QKeySequence(Qt::CTRL | Qt::Key_PageUp), [this] { N12Click(); });
    N13 = addFind(QStringLiteral("N13"), QStringLiteral("跳转…"),
                  QKeySequence(Qt::CTRL | Qt::Key_G), [this] { N13Click(); });
    ChapterMarks1 = new lirabo::ChapterMarks(RichEdit1->verticalScrollBar());
    connect(N6, &QMenu::aboutToHide, this, [this] {
        QTimer::singleShot(0, this, [this] {
            if (!FindBar1->isVisible())
                GiveKeysToView();
        });
    });

    // A fixed frame: the client area and the menu, nothing to resize or maximise.
    setFixedSize(lirabo::kReaderClientSize.width(),
                 lirabo::kReaderClientSize.height() + MainMenu1->sizeHint().height());
    move(kWindowPosition);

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
            FormClose();
        } catch (const std::exception& e) {
            fprintf(stderr, "lirabo: %s\n", e.what()); // the session is going: no box
        }
    });

    lirabo::RunHandler([this] { FormCreate(); }); // the window is made even when it fails
}

TForm1::~TForm1() {
    CancelReading();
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
    OpenCurrentEntry();
}

void TForm1::FormClose() {
    // The place of an entry still being read is the stored one; the worker
    // must not keep the process from ending.
    CancelReading();
    SaveReadingPosition();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // A save that cannot work (a read-only folder, a full disk) must not hold
    // the reader: the box offers to retry or to close all the same.
    lirabo::RunHandler([this] {
        lirabo::RunWithRetry([this] { FormClose(); }, kCloseUnstored, QStringLiteral("仍然关闭"));
    });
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

void TForm1::SaveHistory() {
    if (SettingsFile == nullptr)
        return;       // ended before the settings were made
    saver_->Finish(); // the saves asked for before this one land first
    const lirabo::ReadingHistory before =
        lirabo::SaveMergedHistory(*SettingsFile, History, changes_);
    ShownIndex = lirabo::FindAgain(before, ShownIndex, History);
    if (reading_ != nullptr)
        readingIndex_ = lirabo::FindAgain(before, readingIndex_, History);
    storedCurrent_ = CurrentPath();
    emit HistoryMerged(before);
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
    const std::string position = lirabo::IntToStr(PlaceToStore(*RichEdit1));
    if (position == History.HistoryPositions.Get(History.CurrentIndex) &&
        CurrentPath() == storedCurrent_)
        return; // nothing changed: no save
    if (saver_->Busy()) {
        idleSave_->start(); // one idle save in flight: this place goes with the next
        return;
    }
    try {
        changes_.RecordPosition(History, PlaceToStore(*RichEdit1));
    } catch (const std::exception& e) {
        fprintf(stderr, "lirabo: the place could not be stored: %s\n", e.what());
        return;
    }
    saver_->Save({*SettingsFile, History, changes_});
    // Once written, the file holds the snapshot: the base of the next changes.
    changes_.Synced(History);
    storedCurrent_ = CurrentPath();
}

void TForm1::ApplySaved(const lirabo::HistorySaver::Result& result) {
    if (result.error) {
        // Not the reader's doing: no box. The changes go with the next save,
        // and closing the window shows the error if that fails too.
        changes_.Restore(result.changes);
        storedCurrent_.clear();
        try {
            std::rethrow_exception(result.error);
        } catch (const std::exception& e) {
            fprintf(stderr, "lirabo: the place could not be stored: %s\n", e.what());
        }
        return;
    }
    // What the file holds now, with what this window changed since the snapshot.
    const lirabo::ReadingHistory before = History;
    History = lirabo::MergeHistory(result.history, before, changes_);
    changes_.Rebase(result.history);
    ShownIndex = lirabo::FindAgain(before, ShownIndex, History);
    emit HistoryMerged(before);
}

void TForm1::Terminate() {
    idleSave_->stop();
    try {
        FormClose();
    } catch (const std::exception& e) {
        fprintf(stderr, "lirabo: the place could not be stored: %s\n", e.what());
    }
    // Whatever is on screen (a modal box, a failed save, the start-up not yet
    // done), the process ends now.
    Termination->EndProcess();
}

void TForm1::OpenCurrentEntry() {
    CancelReading();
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
        ShowDocument(History.CurrentIndex, std::make_shared<lirabo::TextDocument>(file.Build()));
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
    RichEdit1->SetDocument(std::move(document));
    SyncHeadings();
    if (loaded_ != nullptr && !loaded_->IsRich())
        watcher_->addPath(QFile::decodeName(path.c_str()));
}

void TForm1::FollowGrowth() {
    if (loaded_ == nullptr || &RichEdit1->Document() != loaded_.get())
        return; // nothing shown, or typed into: the view's text is no longer the file's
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
    RichEdit1->viewport()->unsetCursor();
}

void TForm1::SaveReadingPosition() {
    if (History.IsRealEntry(History.CurrentIndex) && History.CurrentIndex == ShownIndex) {
        const std::int32_t position = PlaceToStore(*RichEdit1);
        changes_.RecordPosition(History, position);
    }
    SaveHistory();
}

bool TForm1::EditWindowProc(QEvent* message) {
    if (reading_ != nullptr && message->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(message)->key() == Qt::Key_Escape) {
        CancelReading();
        return true;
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
    const bool stored = StoreBeforeSwitch();
    Show(nullptr, std::string());
    ShownIndex = -1;

    const std::int32_t found = History.Find(path);
    if (found >= 0) {
        History.CurrentIndex = found;
        OpenCurrentEntry();
        return;
    }
    changes_.AppendDocument(History, path);
    // Once the reader chose to go on without storing, the same save is not
    // asked for again: the new entry is kept here for a later save.
    if (stored && lirabo::RunWithRetry([this] { SaveHistory(); }, kSwitchUnstored,
                                       QStringLiteral("仍然打开")))
        LoadHistory();
    else
        lirabo::ReadHistoryTexts(History);
    // The new last entry; another window may have appended the same document
    // first, and then its entry is this one.
    const std::int32_t appended = History.Find(path);
    History.CurrentIndex = appended >= 0 ? appended : History.RealCount() - 1;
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
    RichEdit1->SetColor(lirabo::clBlack());
    RichEdit1->SetFontColor(kNightFontColor);
}

void TForm1::N4Click() {
    RichEdit1->SetColor(lirabo::clInfoBk());
    RichEdit1->SetFontColor(lirabo::clBlack());
}

void TForm1::N5Click() {
    CancelReading();
    lirabo::ClearTextIndexes(); // what they tell of the documents read goes with the history
    changes_.Clear(History);
    ShownIndex = -1;
    lirabo::RunWithRetry([this] { SaveHistory(); }, kClearUnstored, QStringLiteral("确定"));
}

bool TForm1::StoreBeforeSwitch() {
    return lirabo::RunWithRetry([this] { SaveReadingPosition(); }, kSwitchUnstored,
                                QStringLiteral("仍然打开"));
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
    RichEdit1->SetReadingPosition(static_cast<qint32>((*headingsShown_)[h].offset));
}

void TForm1::N10Click() {
    if (ChapterList1 == nullptr) {
        ChapterList1 = new lirabo::ChapterList(this);
        ChapterList1->SetHeadings(headingsShown_);
        connect(ChapterList1, &lirabo::ChapterList::Chosen, this,
                [this](std::size_t h) { lirabo::RunHandler([this, h] { ShowHeading(h); }); });
    }
    SyncHeadings();
    ChapterList1->Open(TopOffset());
}

void TForm1::N11Click() {
    SyncHeadings();
    if (headingsShown_ != nullptr)
        if (const auto h = lirabo::NextHeading(*headingsShown_, TopOffset()))
            ShowHeading(*h);
}

void TForm1::N12Click() {
    SyncHeadings();
    if (headingsShown_ != nullptr)
        if (const auto h = lirabo::PreviousHeading(*headingsShown_, TopOffset()))
            ShowHeading(*h);
}

void TForm1::N13Click() {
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
