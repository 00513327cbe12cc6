#include "Unit1.h"

#include "Unit2.h"
#include "base/Exceptions.h"
#include "document/DocumentFile.h"
#include "document/DocumentLoader.h"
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
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

lirabo::ReadingHistory History;
std::unique_ptr<lirabo::SettingsFile> SettingsFile;
TForm1* Form1 = nullptr;

namespace {

constexpr QSize kClientSize(1008, 672);
constexpr QPoint kWindowPosition(181, 170);
constexpr QRect kViewGeometry(8, 0, 990, 670);
constexpr std::chrono::milliseconds kIdleSaveInterval(3000);
constexpr std::chrono::milliseconds kReadingNoteDelay(300);
const QColor kNightFontColor(0xF0, 0xF0, 0xF0);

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

    auto* client = new QWidget(this);
    client->setFixedSize(kClientSize);
    setCentralWidget(client);

    RichEdit1 = new lirabo::TRichEdit(client);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->onSourceChanged = [this] {
        if (History.IsRealEntry(ShownIndex))
            lirabo::ShowException(
                lirabo::EDocumentChanged(lirabo::FullPathOf(History.HistoryFiles.Get(ShownIndex))));
    };
    RichEdit1->setGeometry(kViewGeometry);
    RichEdit1->SetColor(lirabo::clInfoBk());
    RichEdit1->SetFontColor(lirabo::clWindowText());
    RichEdit1->setFocus();

    // A quiet note in the view's corner while a slow read runs.
    readingNote_ = new QLabel(QStringLiteral("正在读取…"), client);
    readingNote_->setObjectName(QStringLiteral("ReadingNote"));
    readingNote_->move(kViewGeometry.topLeft() + QPoint(12, 8));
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

    // A fixed frame: the client area and the menu, nothing to resize or maximise.
    setFixedSize(kClientSize.width(), kClientSize.height() + MainMenu1->sizeHint().height());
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
    connect(RichEdit1->verticalScrollBar(), &QScrollBar::valueChanged, this, &TForm1::ViewMoved);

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
    viewFont.setPointSize(18);
    viewFont.setFamily(QStringLiteral("微软雅黑"));
    RichEdit1->setFont(viewFont);
    SettingsFile = std::make_unique<lirabo::SettingsFile>(lirabo::kSettingsFileName,
                                                          lirabo::DefaultSettingsPath());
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
    // A failed FormClose has shown its error; the window stays open.
    event->setAccepted(lirabo::RunHandler([this] { FormClose(); }));
}

void TForm1::LoadHistory() {
    lirabo::LoadHistory(*SettingsFile, History);
    changes_.Synced(History);
}

void TForm1::SaveHistory() {
    if (SettingsFile == nullptr)
        return; // ended before the settings were made
    const lirabo::ReadingHistory before =
        lirabo::SaveMergedHistory(*SettingsFile, History, changes_);
    ShownIndex = lirabo::FindAgain(before, ShownIndex, History);
    if (reading_ != nullptr)
        readingIndex_ = lirabo::FindAgain(before, readingIndex_, History);
    if (Form2 != nullptr)
        Form2->HistoryMerged(before.HistoryFiles);
}

void TForm1::SetIdleSaveInterval(std::chrono::milliseconds interval) {
    idleSave_->setInterval(interval);
}

void TForm1::ViewMoved() {
    // Each move puts the save off, but never past one interval from the first
    // move not yet stored: long scrolling still stores every few seconds.
    if (!idleSave_->isActive())
        movingSince_.start();
    if (!idleSave_->isActive() || movingSince_.elapsed() < idleSave_->interval())
        idleSave_->start();
}

void TForm1::IdleSave() {
    if (!History.IsRealEntry(History.CurrentIndex) || History.CurrentIndex != ShownIndex ||
        History.CurrentIndex >= History.HistoryPositions.Count())
        return;
    const std::string position = lirabo::IntToStr(PlaceToStore(*RichEdit1));
    if (position == History.HistoryPositions.Get(History.CurrentIndex))
        return; // nothing changed: no save
    try {
        SaveReadingPosition();
    } catch (const std::exception& e) {
        // Not the reader's doing: no box. Closing the window shows the error.
        fprintf(stderr, "lirabo: the place could not be stored: %s\n", e.what());
    }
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

    lirabo::DocumentFileRead file(path);
    if (file.ReadsWhole()) {
        StartReading(History.CurrentIndex, std::move(file));
        return;
    }
    ShowDocument(History.CurrentIndex, std::make_shared<lirabo::TextDocument>(file.Build()));
}

void TForm1::ShowDocument(int index, std::shared_ptr<lirabo::TextDocument> document) {
    RichEdit1->SetDocument(std::move(document));
    ShownIndex = index;
    RichEdit1->SetReadingPosition(lirabo::StrToInt(History.HistoryPositions.Get(index)));
}

void TForm1::StartReading(int index, lirabo::DocumentFileRead file) {
    // Until the document shows, no place is recorded for the entry: its
    // stored place stays what a save writes.
    RichEdit1->Clear();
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
    return true;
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
    SaveReadingPosition();
    RichEdit1->Clear();
    ShownIndex = -1;

    const std::int32_t found = History.Find(path);
    if (found >= 0) {
        History.CurrentIndex = found;
        OpenCurrentEntry();
        return;
    }
    changes_.AppendDocument(History, path);
    SaveHistory();
    LoadHistory();
    // The new last entry; another window may have appended the same document
    // first, and then its entry is this one.
    const std::int32_t appended = History.Find(path);
    History.CurrentIndex = appended >= 0 ? appended : History.HistoryFiles.Count() - 2;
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
    SaveHistory();
}
