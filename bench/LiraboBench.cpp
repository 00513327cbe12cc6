// lirabo-bench: generates its inputs, then measures opening a document at 90 %
// through the reading view against a naive QTextEdit and against the floor
// (read and decode only), page-downs, start-up and peak memory. Each opening is
// measured in a fresh child process (this program re-run in a child mode), so
// every one starts with a cold glyph cache and a clean heap, as the reader does
// when it starts with its last document; the page cache is warm.
// `--only memory` measures the peak memory of the RTF memory shapes alone,
// `--only settings` reading and saving the largest settings file alone.

#include "Unit1.h"
#include "Unit2.h"
#include "bench/Measure.h"
#include "bench/SearchBench.h"
#include "bench/generators/NovelGenerator.h"
#include "bench/generators/RtfStressGenerator.h"
#include "document/ByteSource.h"
#include "document/DocumentLoader.h"
#include "document/EncodingDetector.h"
#include "document/GbkDecoder.h"
#include "document/ReaderGeometry.h"
#include "document/RtfDocumentBuilder.h"
#include "document/StringDecoding.h"
#include "document/TextBlockIndex.h"
#include "document/TextDocument.h"
#include "history/FileIO.h"
#include "history/HistoryMerge.h"
#include "history/HistoryStore.h"
#include "platform/ShellDrop.h"
#include "platform/SystemColors.h"
#include "platform/TApplication.h"
#include "resources/Version.h"
#include "tests/support/OffscreenScreen.h"
#include "view/ChapterList.h"
#include "view/TRichEdit.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

using namespace lirabo;
using namespace lirabo::bench;

namespace {

constexpr QSize kViewSize = kReaderViewGeometry.size();
constexpr int kPageDowns = 100;

// The inputs the run looks up by name: each exactly one file, never a family.
constexpr char kGbkNovel[] = "gbk-10mb.txt";
constexpr char kGbkOneLine[] = "gbk-one-line-5mb.txt";
constexpr char kUtf8Novel[] = "utf8-50mb.txt";
constexpr char kRtfSmall[] = "rtf-1mb.rtf";
constexpr char kRtfLarge[] = "rtf-10mb.rtf";
constexpr char kUtf8Gigabyte[] = "utf8-1gb.txt";
constexpr char kGbkGigabyte[] = "gbk-1gb.txt";

struct Input {
    QString name;
    QString path;
    qint32 offset = 0; // 90 % into the text
    qsizetype bytes = 0;
};

// The reader's view font, as FormCreate sets it.
QFont ViewFont(QFont font) {
    font.setPointSize(kReaderPointSize);
    font.setFamily(ReaderFontFamily());
    return font;
}

// A shown reading view as the window has it, with its empty page painted.
std::unique_ptr<TRichEdit> ShownView() {
    auto view = std::make_unique<TRichEdit>();
    view->resize(kViewSize);
    view->SetColor(clInfoBk());
    view->SetFontColor(clWindowText());
    view->setFont(ViewFont(view->font()));
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get()))
        std::fprintf(stderr, "lirabo-bench: the view was never exposed\n");
    view->repaint();
    return view;
}

void Report(const QByteArray& line) {
    const QByteArray out = line + '\n';
    if (write(STDOUT_FILENO, out.constData(), static_cast<size_t>(out.size())) < 0)
        _exit(2);
}

// The whole file, read as the reader reads RTF.
QByteArray ReadWholeFile(const std::string& path) {
    const auto source = ByteSource::OpenFile(path);
    QByteArray bytes(static_cast<qsizetype>(source->Size()), Qt::Uninitialized);
    if (!source->Read(0, bytes.size(), bytes.data()))
        bytes.clear();
    return bytes;
}

// The floor's work and the baseline's first step: read, and decode as the
// detected encoding with Qt's own decoder; RTF is read and parsed.
QString ReadAndDecodeWithQt(const std::string& path) {
    const QByteArray bytes = ReadWholeFile(path);
    TextDocument rtf;
    if (BuildRtfDocument(bytes, rtf))
        return rtf.Text();
    const DetectedEncoding enc = DetectEncoding(bytes);
    QStringDecoder decoder(enc.name.toLatin1().constData());
    return decoder.decode(QByteArrayView(bytes).sliced(enc.bomSize));
}

// ---- child modes -------------------------------------------------------------------

// Children run on the offscreen platform, which warns about what it cannot do for
// every window; the rest still goes to standard error.
void QuietChild(QtMsgType type, const QMessageLogContext& /*context*/, const QString& message) {
    if (type == QtWarningMsg && message.contains(QLatin1StringView("propagateSizeHints")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

// "open view|baseline|floor PATH OFFSET": one timed opening; reports "ms peakMB".
int ChildOpen(int argc, char** argv) {
    const QString mode = QString::fromLocal8Bit(argv[3]);
    const std::string path = argv[4];
    const auto offset = static_cast<qint32>(QByteArray(argv[5]).toInt());
    TApplication app(argc, argv);

    if (mode == QLatin1StringView("floor")) {
        const Stopwatch watch;
        const QString text = ReadAndDecodeWithQt(path);
        const double ms = watch.Ms();
        Report(QByteArray::number(ms, 'f', 2) + " 0 " + QByteArray::number(text.size()));
        _exit(0);
    }
    if (mode == QLatin1StringView("baseline")) {
        QTextEdit edit;
        edit.resize(kViewSize);
        edit.setFont(ViewFont(edit.font()));
        edit.show();
        if (!QTest::qWaitForWindowExposed(&edit))
            return 1;
        edit.repaint();
        const Stopwatch watch;
        edit.setPlainText(ReadAndDecodeWithQt(path));
        QTextDocument* doc = edit.document();
        doc->documentLayout()->documentSize(); // lays out the whole document
        QTextCursor cursor(doc);
        cursor.setPosition(std::min<int>(offset, doc->characterCount() - 1));
        edit.setTextCursor(cursor);
        const QRectF block = doc->documentLayout()->blockBoundingRect(cursor.block());
        edit.verticalScrollBar()->setValue(static_cast<int>(block.top()));
        edit.repaint();
        const double ms = watch.Ms();
        Report(QByteArray::number(ms, 'f', 2) + " 0 " + QByteArray::number(doc->characterCount()));
        _exit(0);
    }

    const std::unique_ptr<TRichEdit> view = ShownView();
    const bool peakReset = ResetPeakMemory();
    const double before = StatusMB("VmRSS");
    const double anonBefore = StatusMB("RssAnon");
    const Stopwatch watch;
    view->SetDocument(std::make_shared<const TextDocument>(LoadDocumentFile(path)));
    view->SetReadingPosition(offset);
    view->repaint();
    const double ms = watch.Ms();
    const double peak = peakReset ? StatusMB("VmHWM") - before : -1;
    // Anonymous memory only: the file's own pages in the page cache are not the reader's.
    const double anon = StatusMB("RssAnon") - anonBefore;
    Report(QByteArray::number(ms, 'f', 2) + ' ' + QByteArray::number(peak, 'f', 2) + ' ' +
           QByteArray::number(view->ReadingPosition()) + ' ' + QByteArray::number(anon, 'f', 2));
    _exit(0);
}

double PageDowns(TRichEdit& view, const std::shared_ptr<const TextDocument>& doc, qint32 start) {
    view.SetDocument(doc); // drops every laid-out piece
    view.SetReadingPosition(start);
    view.repaint();
    const Stopwatch watch;
    for (int i = 0; i < kPageDowns; ++i) {
        QTest::keyClick(&view, Qt::Key_PageDown);
        view.repaint();
    }
    return watch.Ms();
}

// "pagedown PATH OFFSET REPS": reports the medians "at0 at90".
int ChildPageDown(int argc, char** argv) {
    const std::string path = argv[3];
    const auto offset = static_cast<qint32>(QByteArray(argv[4]).toInt());
    const int reps = QByteArray(argv[5]).toInt();
    TApplication app(argc, argv);
    const std::unique_ptr<TRichEdit> view = ShownView();
    view->setFocus();
    const auto doc = std::make_shared<const TextDocument>(LoadDocumentFile(path));
    std::vector<double> atStart;
    std::vector<double> atEnd;
    PageDowns(*view, doc, 0); // the glyph cache, once, for both
    PageDowns(*view, doc, offset);
    for (int rep = 0; rep < reps; ++rep) {
        // Alternating which goes first, so that neither always follows the other.
        if (rep % 2 == 0) {
            atStart.push_back(PageDowns(*view, doc, 0));
            atEnd.push_back(PageDowns(*view, doc, offset));
        } else {
            atEnd.push_back(PageDowns(*view, doc, offset));
            atStart.push_back(PageDowns(*view, doc, 0));
        }
    }
    Report(QByteArray::number(Median(atStart), 'f', 2) + ' ' +
           QByteArray::number(Median(atEnd), 'f', 2));
    _exit(0);
}

// "copy PATH REPS": Ctrl+A and Ctrl+C on the whole document, the clipboard's text
// read back, and the UTF-8 bytes another program's paste asks for over X11;
// reports the medians "copy read utf8".
int ChildCopy(int argc, char** argv) {
    const std::string path = argv[3];
    const int reps = QByteArray(argv[4]).toInt();
    TApplication app(argc, argv);
    const std::unique_ptr<TRichEdit> view = ShownView();
    view->setFocus();
    view->SetDocument(std::make_shared<const TextDocument>(LoadDocumentFile(path)));
    std::vector<double> copy, read, utf8;
    for (int rep = 0; rep < reps; ++rep) {
        const Stopwatch watch;
        QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
        copy.push_back(watch.Ms());
        const Stopwatch reading;
        const qsizetype size = QGuiApplication::clipboard()->text().size();
        read.push_back(reading.Ms());
        if (size != view->Document().Size())
            return 1;
        const Stopwatch converting;
        const QByteArray bytes = QGuiApplication::clipboard()->mimeData()->data(
            QStringLiteral("text/plain;charset=utf-8"));
        utf8.push_back(converting.Ms());
        if (bytes.isEmpty())
            return 1;
        QTest::keyClick(view.get(), Qt::Key_Home, Qt::ControlModifier);
    }
    Report(QByteArray::number(Median(copy), 'f', 2) + ' ' +
           QByteArray::number(Median(read), 'f', 2) + ' ' +
           QByteArray::number(Median(utf8), 'f', 2));
    _exit(0);
}

// "ctrlend PATH": the document shown from its start, then Ctrl+End and the paint of
// the last page; reports the time of that.
int ChildCtrlEnd(int argc, char** argv) {
    TApplication app(argc, argv);
    const std::unique_ptr<TRichEdit> view = ShownView();
    view->SetDocument(std::make_shared<const TextDocument>(LoadDocumentFile(argv[3])));
    view->repaint();
    const Stopwatch watch;
    QTest::keyClick(view.get(), Qt::Key_End, Qt::ControlModifier);
    view->repaint();
    const double ms = watch.Ms();
    Report(QByteArray::number(ms, 'f', 2) + ' ' + QByteArray::number(view->ReadingPosition()));
    _exit(0);
}

// The 目录 of the document at argv[3]: from a new window to its first paint,
// at the chapter in the middle of the book, with every heading as a row.
int ChildChapters(int argc, char** argv) {
    TApplication app(argc, argv);
    const TextDocument doc = LoadDocumentFile(argv[3]);
    if (doc.headings == nullptr)
        return 1;
    const Stopwatch watch;
    ChapterList list;
    list.SetHeadings(doc.headings);
    list.Open(doc.Size() / 2);
    list.repaint();
    const double ms = watch.Ms();
    Report(QByteArray::number(ms, 'f', 2) + ' ' + QByteArray::number(doc.headings->size()));
    _exit(0);
}

// Reports as soon as `window` has finished its first paint: the queued call runs
// once the paint that posted it (and its flush) is over.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            QMetaObject::invokeMethod(
                this,
                [] {
                    Report("painted");
                    _exit(0);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool seen_ = false;
};

// "startup reader|bare": the reader's main with an empty history, or a bare Qt
// window of the same size with the same menu.
int ChildStartup(int argc, char** argv) {
    FirstPaint firstPaint;
    if (QByteArray(argv[3]) == "reader") {
        TApplication app(argc, argv);
        QCoreApplication::setApplicationVersion(QString::fromLatin1(kFileVersion));
        Form1 = new TForm1;
        Form2 = new TForm2(Form1);
        Form1->installEventFilter(&firstPaint);
        Form1->show();
        return QApplication::exec();
    }
    QApplication app(argc, argv);
    QMainWindow window;
    QMenu* menu = window.menuBar()->addMenu(QStringLiteral("操作"));
    for (const char* caption : {"最近浏览", "夜间模式", "日间模式", "清空历史"})
        menu->addAction(QString::fromUtf8(caption));
    auto* client = new QWidget(&window);
    client->setFixedSize(kReaderClientSize);
    window.setCentralWidget(client);
    window.installEventFilter(&firstPaint);
    window.show();
    return QApplication::exec();
}

// The reader's window shown as the program shows it; false when it never was.
bool ShowReader() {
    Form1 = new TForm1;
    Form2 = new TForm2(Form1);
    Form1->show();
    return QTest::qWaitForWindowExposed(Form1);
}

// The longest time the event loop of this thread did not run from now on: the
// largest gap between the ticks of a 5 ms timer, in ms.
class LoopStall {
public:
    LoopStall() {
        ticks_.setInterval(5);
        QObject::connect(&ticks_, &QTimer::timeout, [this] {
            longest_ = std::max(longest_, static_cast<double>(sinceTick_.nsecsElapsed()) / 1e6);
            sinceTick_.restart();
        });
        ticks_.start();
        sinceTick_.start();
    }
    [[nodiscard]] double LongestMs() const { return longest_; }

private:
    QTimer ticks_;
    QElapsedTimer sinceTick_;
    double longest_ = 0;
};

// "stall PATH": drops the RTF at PATH on a shown reader window and reports the
// longest gap between the ticks of a 5 ms timer on the window's thread, in ms,
// from the drop until the document has shown and painted.
int ChildRtfStall(int argc, char** argv) {
    const QByteArray path(argv[3]);
    TApplication app(argc, argv);
    if (!ShowReader())
        return 1;
    QTest::qWait(200); // the window settles before the clock starts
    const LoopStall stall;
    QTimer::singleShot(20, [&] {
        lirabo::DropFilesEvent drop({path});
        QCoreApplication::sendEvent(Form1->RichEdit1, &drop);
    });
    const Stopwatch reading;
    QTest::qWait(40);
    while (Form1->IsReading() && reading.Ms() < 120000)
        QTest::qWait(5);
    QTest::qWait(200); // the document's first paint
    const bool shown = !Form1->IsReading() && Form1->RichEdit1->Document().Size() > 0;
    Report(QByteArray::number(stall.LongestMs(), 'f', 2) + ' ' +
           QByteArray::number(reading.Ms(), 'f', 0) + ' ' + (shown ? "shown" : "not-shown"));
    _exit(0);
}

// How long another process keeps the settings file's lock in the save stall.
constexpr int kLockHeldMs = 1500;

// "holdlock PATH MS": another reader in the middle of a long save: takes the
// lock at PATH, says "held" (or "busy"), keeps it MS milliseconds.
int ChildHoldLock(char** argv) {
    const FileLock lock(argv[3], std::chrono::milliseconds(0));
    Report(lock.Held() ? "held" : "busy");
    QThread::msleep(static_cast<unsigned long>(QByteArray(argv[4]).toInt()));
    _exit(0);
}

// "savestall PATH": a reader window shows the document at PATH, reads on a
// page and closes, while another process keeps the settings file's lock for
// 1.5 s. Reports the longest gap between the ticks of a 5 ms timer on the
// window's thread, in ms, from the page until the window has closed, how long
// that took, whether the settings file then holds the place, and when the
// longest gap ended.
int ChildSaveStall(int argc, char** argv) {
    const QByteArray path(argv[3]);
    TApplication app(argc, argv);
    if (!ShowReader() || ::SettingsFile == nullptr)
        return 1;
    {
        lirabo::DropFilesEvent drop({path});
        QCoreApplication::sendEvent(Form1->RichEdit1, &drop);
    }
    QTest::qWait(300); // the page shows and the drop's save lands before the clock starts
    QProcess holder;
    holder.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--child"), QStringLiteral("holdlock"),
                  QString::fromStdString(::SettingsFile->LockPath()),
                  QString::number(kLockHeldMs)});
    if (!holder.waitForReadyRead(10000) || !holder.readLine().startsWith("held"))
        return 1;
    QElapsedTimer sinceTick;
    double longest = 0;
    double longestAt = 0; // when it ended, from the start of the clock
    const Stopwatch saving;
    QTimer ticks;
    ticks.setInterval(5);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const double gap = static_cast<double>(sinceTick.nsecsElapsed()) / 1e6;
        if (gap > longest) {
            longest = gap;
            longestAt = saving.Ms();
        }
        sinceTick.restart();
    });
    ticks.start();
    sinceTick.start();
    QTimer::singleShot(20, [] {
        Form1->RichEdit1->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    });
    QTimer::singleShot(60, [] { Form1->close(); }); // its save waits for the lock
    QTest::qWait(80);
    while (Form1->isVisible() && saving.Ms() < 20000)
        QTest::qWait(5);
    const double savedMs = saving.Ms();
    holder.waitForFinished(5000);
    const QByteArray place =
        "recentfilesp=" + QByteArray::number(Form1->RichEdit1->ReadingPosition()) + ";";
    QFile settings(QString::fromStdString(::SettingsFile->Path()));
    const bool stored = !Form1->isVisible() && Form1->RichEdit1->ReadingPosition() > 0 &&
                        settings.open(QIODevice::ReadOnly) && settings.readAll().contains(place);
    Report(QByteArray::number(longest, 'f', 2) + ' ' + QByteArray::number(savedMs, 'f', 0) + ' ' +
           (stored ? "stored" : "not-stored") + " at " + QByteArray::number(longestAt, 'f', 0));
    _exit(0);
}

// The time from `armed` to the first paint of the watched widget after it, once
// `ready` holds.
class PaintClock : public QObject {
public:
    explicit PaintClock(std::function<bool()> ready) : ready_(std::move(ready)) {}
    void Arm() {
        armed_ = true;
        since_.start();
    }
    [[nodiscard]] double Ms() const { return ms_; }
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint && armed_ && ms_ < 0 && ready_())
            ms_ = static_cast<double>(since_.nsecsElapsed()) / 1e6;
        return false;
    }

private:
    std::function<bool()> ready_;
    QElapsedTimer since_;
    bool armed_ = false;
    double ms_ = -1;
};

// "startplace": the reader's main with the history of the environment, reporting
// at the first paint of the view once its document shows at its place (no read
// still on its way, nor a place waiting for its count).
int ChildStartAtPlace(int argc, char** argv) {
    TApplication app(argc, argv);
    PaintClock clock([] { return !Form1->AwaitsCount() && !Form1->IsReading(); });
    clock.Arm();
    Form1 = new TForm1;
    Form2 = new TForm2(Form1);
    Form1->RichEdit1->viewport()->installEventFilter(&clock);
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (clock.Ms() >= 0) {
            Report("painted");
            _exit(0);
        }
    });
    poll.start();
    Form1->show();
    return QApplication::exec();
}

// "passstall PATH": drops the plain text at PATH on a shown reader window (the
// history of the environment says whether it is new or has a place) and reports
// the longest gap between the ticks of a 5 ms timer on the window's thread, in
// ms, from the drop until the pass has ended and the place is painted; then the
// ms from the drop to the first paint, and to the end of the pass.
int ChildPassStall(int argc, char** argv) {
    const QByteArray path(argv[3]);
    TApplication app(argc, argv);
    if (!ShowReader())
        return 1;
    QTest::qWait(200); // the window settles before the clock starts
    PaintClock firstPaint([] { return Form1->RichEdit1->Document().Size() > 0; });
    Form1->RichEdit1->viewport()->installEventFilter(&firstPaint);
    const LoopStall stall;
    Stopwatch counting;
    QTimer::singleShot(20, [&] {
        firstPaint.Arm();
        counting = Stopwatch();
        lirabo::DropFilesEvent drop({path});
        QCoreApplication::sendEvent(Form1->RichEdit1, &drop);
    });
    QTest::qWait(40);
    while ((Form1->IsCounting() || Form1->IsReading()) && counting.Ms() < 120000)
        QTest::qWait(5);
    const double countedMs = counting.Ms();
    QTest::qWait(200); // the place's paint
    const bool shown = !Form1->IsCounting() && Form1->RichEdit1->Document().Size() > 0;
    Report(QByteArray::number(stall.LongestMs(), 'f', 2) + ' ' +
           QByteArray::number(firstPaint.Ms(), 'f', 1) + ' ' +
           QByteArray::number(countedMs, 'f', 0) + ' ' + (shown ? "shown" : "not-shown"));
    _exit(0);
}

// "findtype PATH WORD...": drops the plain text at PATH on a shown reader window,
// waits for its pass to end, opens the find bar with Ctrl+F and types each WORD
// one character at a time, as an input method commits hanzi (the field cleared
// before each word); after the first word, F3 goes to the next match and the
// matches are counted. Reports the longest gap between the ticks of a 5 ms timer
// on the window's thread from Ctrl+F to the count, in ms; the slowest keystroke's
// ms until the bar answered; the ms F3 took; the ms to the count shown; the
// count's text; then each keystroke's ms, and "found" or "none" after each word.
int ChildFindType(int argc, char** argv) {
    const QByteArray path(argv[3]);
    QStringList words;
    for (int i = 4; i < argc; ++i)
        words << QString::fromUtf8(argv[i]);
    TApplication app(argc, argv);
    if (!ShowReader())
        return 1;
    lirabo::DropFilesEvent drop({path});
    QCoreApplication::sendEvent(Form1->RichEdit1, &drop);
    const Stopwatch opening;
    QTest::qWait(40);
    while ((Form1->IsCounting() || Form1->IsReading()) && opening.Ms() < 120000)
        QTest::qWait(5);
    QTest::qWait(200); // the window settles before the clock starts
    FindBar* bar = Form1->FindBar1;
    bool answered = false, counted = false;
    QObject::connect(bar, &FindBar::Answered, [&] { answered = true; });
    QObject::connect(bar, &FindBar::CountShown, [&] { counted = true; });
    // Waits for the bar's answer; the ms since `watch`, or NaN when it never came.
    auto awaitAnswer = [&](const Stopwatch& watch) {
        while (!answered && watch.Ms() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        return answered ? watch.Ms() : std::nan("");
    };

    const LoopStall stall;
    QTest::qWait(20);
    QTest::keyClick(Form1->RichEdit1, Qt::Key_F, Qt::ControlModifier);
    QByteArray keys;
    double slowest = 0, f3Ms = std::nan(""), countMs = std::nan("");
    QString countText;
    for (qsizetype w = 0; w < words.size(); ++w) {
        bar->Field->clear();
        QTest::qWait(20);
        for (const QChar ch : words[w]) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
            answered = false;
            counted = false;
            const Stopwatch key;
            QApplication::sendEvent(bar->Field, &press);
            QApplication::sendEvent(bar->Field, &release);
            const double ms = awaitAnswer(key);
            slowest = std::isnan(ms) ? ms : std::max(slowest, ms);
            keys += ' ' + QByteArray::number(ms, 'f', 2);
            QTest::qWait(20); // the next keystroke comes as a typist's would
        }
        keys += bar->Status->text() == QStringLiteral("找不到") ? " none" : " found";
        if (w == 0) {
            answered = false;
            counted = false;
            const Stopwatch next;
            QTest::keyClick(bar->Field, Qt::Key_F3);
            f3Ms = awaitAnswer(next);
            const Stopwatch counting;
            while (!counted && counting.Ms() < 30000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            countMs = counted ? next.Ms() : std::nan("");
            countText = bar->Status->text();
        }
    }
    QTest::qWait(20);
    Report(QByteArray::number(stall.LongestMs(), 'f', 2) + ' ' +
           QByteArray::number(slowest, 'f', 2) + ' ' + QByteArray::number(f3Ms, 'f', 2) + ' ' +
           QByteArray::number(countMs, 'f', 1) + ' ' +
           (countText.isEmpty() ? QByteArray("-") : countText.toUtf8()) + keys);
    _exit(0);
}

// ---- where the time goes -----------------------------------------------------------

// "--profile PATH": the steps of an opening one by one, in this process, for
// the README's breakdown and for profilers (perf record lirabo-bench --profile …).
// Twice: the second round shows the same steps with warm caches.
int Profile(int argc, char** argv) {
    const std::string path = argv[2];
    TApplication app(argc, argv);
    const std::unique_ptr<TRichEdit> view = ShownView();
    // Wall time, and the thread's CPU time, steadier on a busy machine.
    auto step = [](const QString& what, auto&& work) {
        const double cpu = ThreadCpuMs();
        const Stopwatch wall;
        work();
        const double ms = wall.Ms();
        std::printf("  %-38s %8.1f ms  (cpu %7.1f)\n", qPrintable(what), ms, ThreadCpuMs() - cpu);
    };
    for (int round = 1; round <= 2; ++round) {
        std::printf("%s, round %d\n", path.c_str(), round);
        QByteArray bytes;
        step(QStringLiteral("read the file"), [&] { bytes = ReadWholeFile(path); });
        TextDocument rtf;
        bool isRtf = false;
        step(QStringLiteral("BuildRtfDocument"), [&] { isRtf = BuildRtfDocument(bytes, rtf); });
        if (!isRtf) {
            DetectedEncoding enc;
            step(QStringLiteral("DetectEncoding"), [&] { enc = DetectEncoding(bytes); });
            const QByteArrayView body = QByteArrayView(bytes).sliced(enc.bomSize);
            QString slow;
            step(QStringLiteral("QStringDecoder(%1)").arg(enc.name), [&] {
                QStringDecoder decoder(enc.name.toLatin1().constData());
                slow = decoder.decode(body);
            });
            QString fast;
            if (enc.name == QLatin1StringView("GB18030")) {
                step(QStringLiteral("DecodeGb18030"), [&] { fast = DecodeGb18030(body); });
            } else {
                step(QStringLiteral("DecodeLarge"), [&] {
                    QStringDecoder decoder(enc.name.toLatin1().constData());
                    fast = DecodeLarge(decoder, body);
                });
            }
            if (fast != slow)
                std::printf("  the fast decoder DIFFERS from QStringDecoder\n");
        }
        std::shared_ptr<const TextDocument> doc;
        step(QStringLiteral("LoadDocumentFile (all of the above)"),
             [&] { doc = std::make_shared<const TextDocument>(LoadDocumentFile(path)); });
        const auto offset = static_cast<qint32>(doc->Size() * 9 / 10);
        step(QStringLiteral("SetDocument"), [&] { view->SetDocument(doc); });
        step(QStringLiteral("SetReadingPosition(90 %)"), [&] { view->SetReadingPosition(offset); });
        step(round == 1 ? QStringLiteral("first paint (cold glyph cache)")
                        : QStringLiteral("first paint (warm glyph cache)"),
             [&] { view->repaint(); });
        step(QStringLiteral("paint again (laid out)"), [&] { view->repaint(); });
        for (const qint32 start : {0, offset}) {
            step(start == 0 ? QStringLiteral("100 page-downs from 0 %")
                            : QStringLiteral("100 page-downs from 90 %"),
                 [&] { PageDowns(*view, doc, start); });
        }
    }
    return 0;
}

constexpr qsizetype MB = 1024 * 1024;

// Generates the inputs into `folder`; empty when one cannot be written.
std::vector<Input> WriteInputs(const QString& folder) {
    enum class Kind { Gbk, Utf8, Rtf, OneLine };
    struct Recipe {
        const char* name;
        std::uint64_t seed;
        qsizetype bytes;
        Kind kind;
    };
    const Recipe recipes[] = {
        {kGbkNovel, 1, 10 * MB, Kind::Gbk},
        // A book as one paragraph, as many TXT novels come.
        {kGbkOneLine, 10, 5 * MB, Kind::OneLine},
        {kUtf8Novel, 2, 50 * MB, Kind::Utf8},
        {kRtfSmall, 3, 1 * MB, Kind::Rtf},
        {kRtfLarge, 4, 10 * MB, Kind::Rtf},
    };
    std::vector<Input> inputs;
    QByteArray gbk, utf8; // the seeds of the gigabyte files
    for (const Recipe& s : recipes) {
        const QByteArray bytes =
            s.kind == Kind::Gbk    ? GeneratePlainNovel(s.seed, s.bytes, TextEncoding::Gbk, "\r\n")
            : s.kind == Kind::Utf8 ? GeneratePlainNovel(s.seed, s.bytes, TextEncoding::Utf8, "\n")
            : s.kind == Kind::OneLine
                ? GeneratePlainNovel(s.seed, s.bytes, TextEncoding::Gbk, "\n").replace('\n', "")
                : GenerateRtfNovel(s.seed, s.bytes);
        Input in;
        in.name = QString::fromLatin1(s.name);
        in.path = QDir(folder).filePath(in.name);
        in.bytes = bytes.size();
        QFile f(in.path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "lirabo-bench: cannot write %s\n", qPrintable(in.path));
            return {};
        }
        in.offset = static_cast<qint32>(LoadDocument(bytes).Size() * 9 / 10);
        inputs.push_back(in);
        if (s.kind == Kind::Gbk)
            gbk = bytes;
        if (s.kind == Kind::Utf8)
            utf8 = bytes;
    }
    // A gigabyte of each: the novel again and again (whole lines each time).
    for (const auto& [name, seed] :
         {std::pair{kUtf8Gigabyte, &utf8}, std::pair{kGbkGigabyte, &gbk}}) {
        Input in;
        in.name = QString::fromLatin1(name);
        in.path = QDir(folder).filePath(in.name);
        QFile f(in.path);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        while (in.bytes < 1024 * MB) {
            if (f.write(*seed) != seed->size()) {
                std::fprintf(stderr, "lirabo-bench: cannot write %s\n", qPrintable(in.path));
                return {};
            }
            in.bytes += seed->size();
        }
        f.close();
        in.offset = static_cast<qint32>(LoadDocumentFile(in.path.toStdString()).Size() * 9 / 10);
        inputs.push_back(in);
    }
    return inputs;
}

// The RTF shapes whose memory is measured, not their speed: peaks above the
// view's own as a ratio to the file size.
std::vector<Input> WriteMemoryInputs(const QString& folder) {
    struct Recipe {
        const char* name;
        QByteArray bytes;
    };
    const Recipe recipes[] = {
        {"rtf-one-group-50mb.rtf", GenerateGiantGroupRtf(5, 50 * MB)},
        {"rtf-pictures-20mb.rtf", GeneratePicturesRtf(6, 20 * MB)},
        // A run for every letter or two, in groups and in toggles.
        {"rtf-run-groups-20mb.rtf", GenerateRunGroupsRtf(7, 20 * MB)},
        {"rtf-run-toggles-20mb.rtf", GenerateRunTogglesRtf(8, 20 * MB)},
        // About 1.4 million paragraphs: well under the reader's limit, past which it
        // would stop reading and leave the rest out.
        {"rtf-tiny-paragraphs-10mb.rtf", GenerateTinyParagraphsRtf(9, 10 * MB)},
        // Tables a document declares: each is kept only up to its bound.
        {"rtf-colour-table-20mb.rtf", GenerateColourTableRtf(20 * MB)},
        {"rtf-font-table-20mb.rtf", GenerateFontTableRtf(20 * MB)},
        {"rtf-list-table-20mb.rtf", GenerateListTableRtf(20 * MB)},
        {"rtf-unicode-fallback-20mb.rtf", GenerateUnicodeFallbackRtf(10, 20 * MB)},
        // A format of its own for every letter: only so many are kept.
        {"rtf-distinct-formats-20mb.rtf", GenerateDistinctFormatsRtf(20 * MB)},
    };
    std::vector<Input> inputs;
    for (const Recipe& s : recipes) {
        Input in;
        in.name = QString::fromLatin1(s.name);
        in.path = QDir(folder).filePath(in.name);
        in.bytes = s.bytes.size();
        QFile f(in.path);
        if (!f.open(QIODevice::WriteOnly) || f.write(s.bytes) != s.bytes.size()) {
            std::fprintf(stderr, "lirabo-bench: cannot write %s\n", qPrintable(in.path));
            return {};
        }
        in.offset = static_cast<qint32>(LoadDocument(s.bytes).Size() * 9 / 10);
        inputs.push_back(in);
    }
    return inputs;
}

// "--generate FOLDER": writes the inputs and stops, for profiling by hand.
int Generate(const QString& folder) {
    QDir().mkpath(folder);
    return WriteInputs(folder).empty() || WriteMemoryInputs(folder).empty() ? 1 : 0;
}

// ---- the parent --------------------------------------------------------------------

QString Fixed(double v, int decimals = 1) {
    return QString::number(v, 'f', decimals);
}

void Print(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

bool Is(const Input& input, const char* name) {
    return input.name == QLatin1StringView(name);
}

// The input of that name; WriteInputs writes every one or none.
const Input& Find(const std::vector<Input>& inputs, const char* name) {
    return *std::find_if(inputs.begin(), inputs.end(),
                         [name](const Input& in) { return Is(in, name); });
}

// The targets of a run, each met or MISSED, and the measurements that could not
// be made. A run passes only when every target is met and every measurement made;
// a figure that could not be worked out (NaN) misses its target.
class Targets {
public:
    void Check(const QString& what, double value, double limit) {
        lines_.push_back({what, value, limit});
    }
    void Failed(const QString& what) {
        if (!failed_.contains(what))
            failed_.push_back(what);
    }

    // Prints the list and a summary line naming what was missed, on standard
    // error; returns the exit code, 0 when the run passes and 1 otherwise.
    [[nodiscard]] int Finish() const {
        std::fprintf(stderr, "lirabo-bench: targets\n");
        QStringList missed;
        for (const Line& l : lines_) {
            const bool met = l.value <= l.limit;
            if (!met)
                missed << l.what;
            std::fprintf(stderr, "  %s %s: %s (at most %s)\n", met ? "met   " : "MISSED",
                         qPrintable(l.what), qPrintable(Fixed(l.value, 2)),
                         qPrintable(Fixed(l.limit, 2)));
        }
        if (missed.isEmpty() && failed_.isEmpty()) {
            std::fprintf(stderr, "lirabo-bench: all %zu targets met\n", lines_.size());
            return 0;
        }
        QStringList summary;
        if (!missed.isEmpty())
            summary << QStringLiteral("%1 of %2 targets MISSED: %3")
                           .arg(missed.size())
                           .arg(lines_.size())
                           .arg(missed.join(QStringLiteral(", ")));
        if (!failed_.isEmpty())
            summary << QStringLiteral("%1 measurements not made: %2")
                           .arg(failed_.size())
                           .arg(failed_.join(QStringLiteral(", ")));
        std::fprintf(stderr, "lirabo-bench: FAILED, %s\n",
                     qPrintable(summary.join(QStringLiteral("; "))));
        return 1;
    }

private:
    struct Line {
        QString what;
        double value;
        double limit;
    };
    std::vector<Line> lines_;
    QStringList failed_;
};

// What the search lines report to.
SearchBenchHooks HooksOf(Targets& targets) {
    return {[](const QString& line) { Print(line); },
            [&targets](const QString& what, double value, double limit) {
                targets.Check(what, value, limit);
            },
            [&targets](const QString& what) { targets.Failed(what); }};
}

struct OpenFigures {
    double ms = 0;
    double peakMB = 0;
    double anonMB = 0;
};

OpenFigures OpenInChild(const char* mode, const Input& input, const QStringList& env,
                        Targets& targets) {
    const ChildResult r =
        RunChild({QStringLiteral("--child"), QStringLiteral("open"), QString::fromLatin1(mode),
                  input.path, QString::number(input.offset)},
                 env);
    if (!r.ok) {
        std::fprintf(stderr, "lirabo-bench: %s child for %s failed\n", mode,
                     qPrintable(input.name));
        targets.Failed(QStringLiteral("open %1 (%2)").arg(input.name, QLatin1StringView(mode)));
        return {};
    }
    const QList<QByteArray> parts = r.line.split(' ');
    return {parts.value(0).toDouble(), parts.value(1).toDouble(), parts.value(3).toDouble()};
}

// The peaks of the memory inputs, written into `folder`.
void MeasureMemory(const QString& folder, const QStringList& env, int reps, Targets& targets) {
    const std::vector<Input> inputs = WriteMemoryInputs(folder);
    if (inputs.empty())
        targets.Failed(QStringLiteral("the memory inputs"));
    for (const Input& in : inputs) {
        std::vector<double> peak;
        for (int rep = 0; rep < std::min(reps, 3); ++rep)
            peak.push_back(OpenInChild("view", in, env, targets).peakMB);
        const double ratio = Median(peak) / (static_cast<double>(in.bytes) / MB);
        Print(QStringLiteral("memory %1: %2 MB file, peak %3 MB, %4 x the file")
                  .arg(in.name, Fixed(static_cast<double>(in.bytes) / MB), Fixed(Median(peak)),
                       Fixed(ratio, 2)));
        targets.Check(QStringLiteral("%1 peak / file size").arg(in.name), ratio, 4.0);
    }
}

// The largest settings file the size limit allows, in two shapes: millions of
// short entries (the most entries a file can hold) and a million long paths.
// Reading the history is timed against reading the file's bytes in the same
// child, and its peak memory set against the file's size; then one idle save
// (a new place for the current document) is timed.
void MeasureSettingsRead(const QString& folder, Targets& targets) {
    struct Shape {
        const char* name;
        std::string (*path)(int i);
    };
    const Shape shapes[] = {
        {"short entries", [](int i) { return "/d/" + std::to_string(i) + ".txt"; }},
        {"long paths",
         [](int i) {
             return "/home/reader/books/novels/series-" + std::to_string(i % 97) + "/volume-" +
                    std::to_string(i) + ".txt";
         }},
    };
    for (const Shape& shape : shapes) {
        const std::string path =
            (folder + QStringLiteral("/settings-%1/tini.ini").arg(&shape - shapes)).toStdString();
        std::string files;
        std::string positions;
        int count = 0;
        const std::size_t room = kMaxSettingsFileSize - 64;
        for (;; ++count) {
            const std::string file = shape.path(count) + ";";
            const std::string position = std::to_string((count * 7919) % 1000000) + ";";
            if (files.size() + positions.size() + file.size() + position.size() > room)
                break;
            files += file;
            positions += position;
        }
        ReadingHistory big;
        big.HistoryFilesText = std::move(files);
        big.HistoryPositionsText = std::move(positions);
        big.CurrentIndex = count / 2;
        const lirabo::SettingsFile settings(kSettingsFileName, path);
        try {
            SaveHistory(settings, big);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "lirabo-bench: settings file not written: %s\n", e.what());
            targets.Failed(QStringLiteral("settings %1").arg(QString::fromLatin1(shape.name)));
            return;
        }
        big = {};
        const double fileMB = static_cast<double>(StampOf(path).size) / MB;

        int pipeFds[2];
        if (pipe(pipeFds) != 0)
            return;
        const pid_t child = fork();
        if (child == 0) {
            double figures[6] = {};
            std::string bytes;
            const Stopwatch reading;
            lirabo::ReadWholeFile(path, bytes);
            figures[0] = reading.Ms();
            bytes = {};
            ResetPeakMemory();
            const double before = StatusMB("VmRSS");
            ReadingHistory history;
            const Stopwatch loading;
            LoadHistory(settings, history);
            figures[1] = loading.Ms();
            figures[2] = StatusMB("VmHWM") - before;
            HistoryChanges changes;
            changes.Synced(history);
            ResetPeakMemory();
            const double beforeSave = StatusMB("VmRSS");
            const Stopwatch saving;
            // The window's part: the place recorded and the snapshot handed
            // to the saver's thread (TForm1::TakeSnapshot).
            changes.RecordPosition(history, 4242);
            ReadingHistory snapshot = history;
            HistoryChanges snapshotChanges = changes;
            changes.Synced(history);
            figures[5] = saving.Ms();
            SaveMergedHistory(settings, snapshot, snapshotChanges);
            figures[3] = saving.Ms();
            figures[4] = StatusMB("VmHWM") - beforeSave;
            [[maybe_unused]] const ssize_t n = write(pipeFds[1], figures, sizeof figures);
            _exit(0);
        }
        close(pipeFds[1]);
        double figures[6] = {};
        const bool ok = child > 0 && read(pipeFds[0], figures, sizeof figures) ==
                                         static_cast<ssize_t>(sizeof figures);
        close(pipeFds[0]);
        if (child > 0)
            waitpid(child, nullptr, 0);
        if (!ok) {
            targets.Failed(QStringLiteral("settings %1").arg(QString::fromLatin1(shape.name)));
            continue;
        }
        Print(QStringLiteral("settings %1: %2 entries, %3 MB: read %4 ms (its bytes alone %5 ms), "
                             "peak %6 MB (%7 x the file), an idle save %8 ms (peak %9 MB more; "
                             "the window's part %10 ms)")
                  .arg(QString::fromLatin1(shape.name), QString::number(count), Fixed(fileMB),
                       Fixed(figures[1]), Fixed(figures[0]), Fixed(figures[2]),
                       Fixed(figures[2] / fileMB, 2), Fixed(figures[3]), Fixed(figures[4]))
                  .arg(Fixed(figures[5])));
        targets.Check(QStringLiteral("settings %1: reading the history, s").arg(shape.name),
                      figures[1] / 1000, 0.5);
        targets.Check(QStringLiteral("settings %1: peak / file size").arg(shape.name),
                      figures[2] / fileMB, 4.0);
    }
}

// MeasureSettingsRead alone (`--only settings`).
int SettingsOnly() {
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    Targets targets;
    MeasureSettingsRead(dir.path(), targets);
    return targets.Finish();
}

// The longest stall of the window's event loop while a 200 MB RTF of formatted
// Chinese text is dropped and read, written into `folder`.
void MeasureRtfStall(const QString& folder, QStringList env, Targets& targets) {
    const QString path = folder + QStringLiteral("/rtf-200mb.rtf");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(GenerateRtfNovel(13, 200 * MB)) <= 0) {
            targets.Failed(QStringLiteral("stall rtf-200mb.rtf"));
            return;
        }
    }
    // A history of its own, so the drop leaves the other measurements' alone.
    const QString config = folder + QStringLiteral("/stall-config");
    QDir().mkpath(config);
    env.removeIf([](const QString& v) { return v.startsWith(QStringLiteral("XDG_CONFIG_HOME=")); });
    env << QStringLiteral("XDG_CONFIG_HOME=") + config;
    std::vector<double> stalls;
    double readMs = 0;
    for (int rep = 0; rep < 3; ++rep) {
        const ChildResult r =
            RunChild({QStringLiteral("--child"), QStringLiteral("stall"), path}, env);
        const QList<QByteArray> parts = r.line.split(' ');
        if (!r.ok || parts.value(2) != "shown") {
            targets.Failed(QStringLiteral("stall rtf-200mb.rtf"));
            continue;
        }
        stalls.push_back(parts.value(0).toDouble());
        readMs = parts.value(1).toDouble();
        QFile::remove(config + QStringLiteral("/lirabo/tini.ini")); // each drop a first opening
    }
    QFile::remove(path);
    const double worst =
        stalls.empty() ? std::nan("") : *std::max_element(stalls.begin(), stalls.end());
    Print(QStringLiteral("stall rtf-200mb.rtf: longest event-loop stall %1 ms while dropped and "
                         "read (read %2 ms)")
              .arg(Fixed(worst), Fixed(readMs, 0)));
    targets.Check(QStringLiteral("event-loop stall while a 200 MB RTF is read, ms"), worst, 50.0);
}

// The longest stall of the window's event loop while closing's save waits for
// the lock another process keeps for 1.5 s.
void MeasureSaveStall(const QString& folder, QStringList env, Targets& targets) {
    const QString path = folder + QStringLiteral("/save-stall.txt");
    const QString config = folder + QStringLiteral("/save-stall-config");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(GeneratePlainNovel(7, 64 * 1024, TextEncoding::Utf8, "\n")) <= 0) {
            targets.Failed(QStringLiteral("stall save"));
            return;
        }
    }
    QDir().mkpath(config);
    env.removeIf([](const QString& v) { return v.startsWith(QStringLiteral("XDG_CONFIG_HOME=")); });
    env << QStringLiteral("XDG_CONFIG_HOME=") + config;
    std::vector<double> stalls;
    double savedMs = 0;
    for (int rep = 0; rep < 3; ++rep) {
        QFile::remove(config + QStringLiteral("/lirabo/tini.ini"));
        const ChildResult r =
            RunChild({QStringLiteral("--child"), QStringLiteral("savestall"), path}, env);
        const QList<QByteArray> parts = r.line.split(' ');
        if (!r.ok || parts.value(2) != "stored") {
            targets.Failed(QStringLiteral("stall save"));
            continue;
        }
        stalls.push_back(parts.value(0).toDouble());
        savedMs = parts.value(1).toDouble();
    }
    QFile::remove(path);
    const double worst =
        stalls.empty() ? std::nan("") : *std::max_element(stalls.begin(), stalls.end());
    Print(QStringLiteral("stall save: longest event-loop stall %1 ms while closing saves the "
                         "place, another process keeping the lock %2 ms (closed after %3 ms)")
              .arg(Fixed(worst), QString::number(kLockHeldMs), Fixed(savedMs, 0)));
    targets.Check(QStringLiteral("event-loop stall while saving with the lock kept, ms"), worst,
                  50.0);
}

// The find bar as the word is typed in the 10 MB GBK novel: a word found
// (then F3 and the count) and a word found nowhere (the whole book searched),
// each keystroke timed until the bar answered, and the longest event-loop stall
// from Ctrl+F to the end; the worst of `reps` children.
void MeasureTypedSearch(const QString& novelPath, const QStringList& env, int reps,
                        Targets& targets) {
    const QString found = QStringLiteral("说道"), nowhere = QStringLiteral("龘龍");
    double stall = 0, slowest = 0, f3 = 0, count = 0;
    QByteArray last;
    for (int rep = 0; rep < reps; ++rep) {
        const ChildResult r = RunChild(
            {QStringLiteral("--child"), QStringLiteral("findtype"), novelPath, found, nowhere},
            env);
        const QList<QByteArray> parts = r.line.split(' ');
        if (!r.ok || parts.size() < 5 || !r.line.contains(" found") || !r.line.endsWith(" none")) {
            targets.Failed(QStringLiteral("find as typed in %1").arg(QLatin1StringView(kGbkNovel)));
            return;
        }
        stall = std::max(stall, parts[0].toDouble());
        slowest = std::max(slowest, parts[1].toDouble());
        f3 = std::max(f3, parts[2].toDouble());
        count = std::max(count, parts[3].toDouble());
        if (std::isnan(parts[1].toDouble()) || std::isnan(parts[2].toDouble()))
            slowest = std::nan("");
        last = r.line;
    }
    const QList<QByteArray> parts = last.split(' ');
    Print(QStringLiteral("find as typed %1: \"%2\" keys %3 ms, F3 %4 ms, counted %5 ms (%6); "
                         "\"%7\" keys %8 ms (找不到); worst of %9: slowest key %10 ms, F3 %11 ms, "
                         "longest event-loop stall %12 ms")
              .arg(QLatin1StringView(kGbkNovel), found,
                   QString::fromLatin1(parts.mid(5, 2).join('/')), QString::fromLatin1(parts[2]),
                   QString::fromLatin1(parts[3]), QString::fromUtf8(parts[4]), nowhere,
                   QString::fromLatin1(parts.mid(8, 2).join('/')))
              .arg(reps)
              .arg(Fixed(slowest, 2), Fixed(f3, 2), Fixed(stall, 2)));
    targets.Check(QStringLiteral("find as typed in the 10 MB GBK novel: slowest keystroke, ms"),
                  slowest, 30.0);
    targets.Check(QStringLiteral("find as typed in the 10 MB GBK novel: F3, ms"), f3, 30.0);
    targets.Check(
        QStringLiteral("event-loop stall while finding as typed in the 10 MB GBK novel, ms"), stall,
        50.0);
}

// A plain text counted in the background: the event loop's longest stall while a
// new 2 GB document is dropped and while the 1 GB file is opened at 90 % without
// a kept index, and start to first paint at the place against a one-page
// document's, with and without a kept index. The one-page document is a page of
// the same kind of novel text, so that both starts draw as many distinct glyphs:
// an empty start plus one screenful of text is what no start can go below. The inputs and histories
// go into `folder`; `keptCache` is the cache the other openings kept their indexes in.
void MeasureBackgroundPass(const QString& folder, const std::vector<Input>& inputs,
                           const QString& runtimeVar, const QString& keptCache, int reps,
                           Targets& targets) {
    const int cores = QThread::idealThreadCount();
    const QString twoGb = folder + QStringLiteral("/utf8-2gb.txt");
    const QString onePage = folder + QStringLiteral("/one-page.txt");
    if (!WriteRepeatedText(twoGb, GeneratePlainNovel(2, 50 * MB, TextEncoding::Utf8, "\n"),
                           2'000'000'000) ||
        !WriteRepeatedText(onePage, GeneratePlainNovel(3, 6 * 1024, TextEncoding::Utf8, "\n"),
                           6 * 1024)) {
        targets.Failed(QStringLiteral("the background pass inputs"));
        return;
    }
    const Input& gig = Find(inputs, kUtf8Gigabyte);
    const Input& novel = Find(inputs, kGbkNovel);
    // A configuration folder whose history is `entries` (path, place), the last current.
    int configs = 0;
    const auto history = [&](const std::vector<std::pair<QString, qint32>>& entries) {
        const QString home = folder + QStringLiteral("/pass-config-%1").arg(configs++);
        QDir().mkpath(home + QStringLiteral("/lirabo"));
        QByteArray files, places;
        for (const auto& [path, place] : entries) {
            files += QFile::encodeName(path) + ';';
            places += QByteArray::number(place) + ';';
        }
        QFile ini(home + QStringLiteral("/lirabo/tini.ini"));
        if (!ini.open(QIODevice::WriteOnly))
            targets.Failed(QStringLiteral("the background pass histories"));
        ini.write("[group0]\nrecentfiles=" + files + "\nrecentfilesp=" + places +
                  "\nlastindex=" + QByteArray::number(entries.size() - 1) + "\n");
        return QStringLiteral("XDG_CONFIG_HOME=") + home;
    };
    // A cache folder without any kept index.
    const QString freshCache = folder + QStringLiteral("/pass-cache");
    const auto noIndex = [&] {
        QDir(freshCache).removeRecursively();
        QDir().mkpath(freshCache);
        return QStringLiteral("XDG_CACHE_HOME=") + freshCache;
    };
    const QString kept = QStringLiteral("XDG_CACHE_HOME=") + keptCache;

    // The stalls; each child starts from its own copy of the history.
    struct Stall {
        const char* what;
        QString path;
        std::vector<std::pair<QString, qint32>> entries; // before the drop, the last shown
        std::vector<double> longest, firstPaint, counted;
    };
    Stall stalls[] = {{"dropping a new 2 GB UTF-8 document", twoGb, {{onePage, 0}}, {}, {}, {}},
                      {"opening utf8-1gb.txt at 90 % without a kept index",
                       gig.path,
                       {{gig.path, gig.offset}, {onePage, 0}},
                       {},
                       {},
                       {}}};
    for (Stall& st : stalls) {
        for (int rep = 0; rep < std::min(reps, 3); ++rep) {
            const ChildResult r =
                RunChild({QStringLiteral("--child"), QStringLiteral("passstall"), st.path},
                         {history(st.entries), noIndex(), runtimeVar});
            const QList<QByteArray> parts = r.line.split(' ');
            if (!r.ok || parts.value(3) != "shown") {
                targets.Failed(QStringLiteral("stall %1").arg(QLatin1StringView(st.what)));
                continue;
            }
            st.longest.push_back(parts.value(0).toDouble());
            st.firstPaint.push_back(parts.value(1).toDouble());
            st.counted.push_back(parts.value(2).toDouble());
        }
        const double worst = st.longest.empty()
                                 ? std::nan("")
                                 : *std::max_element(st.longest.begin(), st.longest.end());
        Print(QStringLiteral("stall %1: longest event-loop stall %2 ms until shown at its place "
                             "(first paint %3 ms, counted in %4 ms) on %5 cores")
                  .arg(QLatin1StringView(st.what), Fixed(worst), Fixed(Median(st.firstPaint)),
                       Fixed(Median(st.counted), 0))
                  .arg(cores));
        targets.Check(QStringLiteral("event-loop stall %1, ms").arg(QLatin1StringView(st.what)),
                      worst, 50.0);
    }

    // Start to first paint at the place; the first run of each reads from disk
    // what the others find in the page cache (and keeps the gigabyte's index).
    struct Start {
        const char* what;
        QString config;
        bool keptIndex;
        std::vector<double> ms;
    };
    // The kept indexes: each document counted once to its end in the kept cache.
    for (const QString& path : {novel.path, gig.path}) {
        if (!RunChild({QStringLiteral("--child"), QStringLiteral("passstall"), path},
                      {history({{onePage, 0}}), kept, runtimeVar})
                 .ok)
            targets.Failed(QStringLiteral("the kept indexes"));
    }
    Start starts[] = {
        {"one-page document", history({{onePage, 0}}), true, {}},
        {"10 MB GBK novel at 90 %", history({{novel.path, novel.offset}}), true, {}},
        {"utf8-1gb.txt at 90 %, kept index", history({{gig.path, gig.offset}}), true, {}},
        {"utf8-1gb.txt at 90 %, no kept index", history({{gig.path, gig.offset}}), false, {}},
        {"new 2 GB document", history({{twoGb, 0}}), false, {}},
    };
    for (int rep = 0; rep < reps + 1; ++rep) {
        for (Start& st : starts) {
            const ChildResult r =
                RunChild({QStringLiteral("--child"), QStringLiteral("startplace")},
                         {st.config, st.keptIndex ? kept : noIndex(), runtimeVar});
            if (!r.ok)
                targets.Failed(
                    QStringLiteral("start-up at the place: %1").arg(QLatin1StringView(st.what)));
            else if (rep > 0)
                st.ms.push_back(r.ms);
        }
    }
    const double base = Median(starts[0].ms);
    for (std::size_t i = 1; i < std::size(starts); ++i) {
        const Start& st = starts[i];
        const double ratio = Median(st.ms) / base;
        const bool needsCores = !st.keptIndex && i == 3;
        const double limit = needsCores ? 1.5 : 1.1;
        Print(QStringLiteral("start-up to first paint at the place: %1 %2 ms, one-page document "
                             "%3 ms, ratio %4 (target %5) on %6 cores")
                  .arg(QLatin1StringView(st.what), Fixed(Median(st.ms)), Fixed(base),
                       Fixed(ratio, 2), Fixed(limit, 1))
                  .arg(cores));
        if (needsCores && ratio > limit)
            Print(QStringLiteral("  why: without a kept index the place is painted once the count "
                                 "reaches it, and the count shares its cores with the start-up's "
                                 "own work: see the block pass line for how fast it counts here"));
        if (needsCores && cores < 8)
            std::fprintf(stderr,
                         "  start-up without a kept index: %d cores, the target is for 8: "
                         "not checked\n",
                         cores);
        else
            targets.Check(QStringLiteral("start-up at the place / one-page document: %1")
                              .arg(QLatin1StringView(st.what)),
                          ratio, limit);
    }
    QFile::remove(twoGb);
    QDir(freshCache).removeRecursively();
}

// The whole run, or with `memoryOnly` the memory inputs alone.
// The pass that counts a plain-text document's blocks, over each gigabyte file
// from the page cache: serial against parallel, in GB/s. The target (2 GB/s)
// is for 8 cores; on fewer the figures are printed and not checked.
void MeasureBlockPass(const std::vector<Input>& inputs, int reps, Targets& targets) {
    const int cores = QThread::idealThreadCount();
    for (const char* name : {kUtf8Gigabyte, kGbkGigabyte}) {
        const Input& in = Find(inputs, name);
        const auto source = ByteSource::OpenFile(in.path.toStdString());
        const DetectedEncoding enc = DetectEncoding(*source);
        const double gb = static_cast<double>(in.bytes - enc.bomSize) / (1024.0 * MB);
        std::vector<double> serial, parallel;
        std::vector<TextBlock> blocks;
        for (int rep = 0; rep < std::min(reps, 3); ++rep) {
            const Stopwatch s;
            const bool serialOk = IndexTextBlocks(*source, enc.bomSize, enc.name, blocks);
            serial.push_back(s.Ms());
            const Stopwatch p;
            const bool parallelOk =
                IndexTextBlocksInParallel(*source, enc.bomSize, enc.name, blocks);
            parallel.push_back(p.Ms());
            if (!serialOk || !parallelOk)
                targets.Failed(QStringLiteral("block pass %1").arg(in.name));
        }
        const double serialGbps = gb / (Median(serial) / 1000);
        const double parallelGbps = gb / (Median(parallel) / 1000);
        Print(QStringLiteral("block pass %1 (%2): serial %3 GB/s, parallel %4 GB/s on %5 cores, "
                             "speed-up %6")
                  .arg(in.name, enc.name, Fixed(serialGbps, 2), Fixed(parallelGbps, 2))
                  .arg(cores)
                  .arg(Fixed(parallelGbps / serialGbps, 2)));
        if (cores >= 8)
            targets.Check(QStringLiteral("%1 parallel block pass, s per GB").arg(in.name),
                          1 / parallelGbps, 0.5);
        else
            std::fprintf(
                stderr, "  block pass: %d cores, the 2 GB/s target is for 8: not checked\n", cores);
    }
}

// Finding headings in the block pass: the parallel pass with and without it
// (at most 1.1 times) over the gigabyte files and a gigabyte novel of 20 000
// chapters, how many it finds, and the 目录 of that novel opening (100 ms).
void MeasureHeadings(const std::vector<Input>& inputs, const QString& folder,
                     const QStringList& env, int reps, Targets& targets) {
    constexpr int kChapters = 20000;
    const QString novel = QDir(folder).filePath(QStringLiteral("utf8-chapters-1gb.txt"));
    {
        QFile f(novel);
        // The generator's novel without its own chapter lines.
        QByteArray body;
        for (const QByteArray& line :
             GeneratePlainNovel(21, 1024 * MB / kChapters - 32, TextEncoding::Utf8, "\n")
                 .split('\n'))
            if (!line.isEmpty() && !line.startsWith("第"))
                body += line + '\n';
        bool written = f.open(QIODevice::WriteOnly);
        for (int i = 1; written && i <= kChapters; ++i)
            written = f.write(QStringLiteral("第%1章 第%1个标题\n").arg(i).toUtf8()) > 0 &&
                      f.write(body) == body.size();
        if (!written) {
            targets.Failed(QStringLiteral("headings: the chapters novel"));
            return;
        }
    }
    for (const QString& path :
         {Find(inputs, kUtf8Gigabyte).path, Find(inputs, kGbkGigabyte).path, novel}) {
        const auto source = ByteSource::OpenFile(path.toStdString());
        const DetectedEncoding enc = DetectEncoding(*source);
        std::vector<TextBlock> blocks;
        Headings found;
        std::vector<double> without, with;
        bool ok = true;
        for (int rep = 0; rep < std::min(reps, 5); ++rep) {
            const Stopwatch plain;
            ok = IndexTextBlocksInParallel(*source, enc.bomSize, enc.name, blocks) && ok;
            without.push_back(plain.Ms());
            found.clear(); // the last repetition's, not part of this one
            const Stopwatch headings;
            ok = IndexTextBlocksInParallel(*source, enc.bomSize, enc.name, blocks, nullptr,
                                           kTextBlockBytes, kPassJobBytes, {}, &found) &&
                 ok;
            found = ChooseHeadings(std::move(found));
            with.push_back(headings.Ms());
        }
        const QString name = QFileInfo(path).fileName();
        if (!ok)
            targets.Failed(QStringLiteral("headings %1").arg(name));
        const double ratio = Median(with) / Median(without);
        Print(QStringLiteral("headings %1: pass %2 ms, with headings %3 ms, ratio %4, %5 found")
                  .arg(name, Fixed(Median(without)), Fixed(Median(with)), Fixed(ratio, 3))
                  .arg(found.size()));
        if (ratio > 1.1)
            Print(QStringLiteral("  why: the pass without headings reads %1 GB/s; each heading "
                                 "found costs its line's decoding, its text and its place in "
                                 "the choice: %2 ms for %3, %4 µs each of the pass's time")
                      .arg(Fixed(static_cast<double>(source->Size()) / 1e6 / Median(without), 1),
                           Fixed(Median(with) - Median(without), 1))
                      .arg(found.size())
                      .arg(Fixed(found.empty() ? 0.0
                                               : 1000.0 * (Median(with) - Median(without)) /
                                                     static_cast<double>(found.size()),
                                 3)));
        targets.Check(QStringLiteral("%1 pass with headings / without").arg(name), ratio, 1.1);
    }
    std::vector<double> ms;
    QByteArray count;
    for (int rep = 0; rep < std::min(reps, 5); ++rep) {
        const ChildResult r =
            RunChild({QStringLiteral("--child"), QStringLiteral("chapters"), novel}, env);
        if (!r.ok) {
            targets.Failed(QStringLiteral("目录 of %1 chapters").arg(kChapters));
            continue;
        }
        ms.push_back(r.line.split(' ').value(0).toDouble());
        count = r.line.split(' ').value(1);
    }
    QFile::remove(novel);
    Print(QStringLiteral("目录 of utf8-chapters-1gb.txt: %1 rows, open to first paint %2 ms")
              .arg(QString::fromLatin1(count), Fixed(Median(ms))));
    targets.Check(QStringLiteral("目录 of %1 chapters opens, ms").arg(kChapters), Median(ms), 100);
}

int Parent(int reps, bool memoryOnly, bool passOnly, bool headingsOnly) {
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "lirabo-bench: no temporary folder\n");
        return 1;
    }
    const QString config = dir.filePath(QStringLiteral("config"));
    QDir().mkpath(config);
    const QString runtime = dir.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString runtimeVar = QStringLiteral("XDG_RUNTIME_DIR=") + runtime;
    // The kept block indexes of large documents, as the reader keeps them between runs.
    const QString cacheVar =
        QStringLiteral("XDG_CACHE_HOME=") + dir.filePath(QStringLiteral("cache"));
    const QStringList env = {QStringLiteral("XDG_CONFIG_HOME=") + config, runtimeVar, cacheVar};

    // The targets, checked on standard error so that standard output keeps to its lines.
    Targets targets;
    if (memoryOnly) {
        MeasureMemory(dir.path(), env, reps, targets);
        return targets.Finish();
    }
    if (headingsOnly) {
        const std::vector<Input> inputs = WriteInputs(dir.path());
        if (inputs.empty())
            return 1;
        MeasureHeadings(inputs, dir.path(), env, reps, targets);
        return targets.Finish();
    }

    const Stopwatch generating;
    const std::vector<Input> inputs = WriteInputs(dir.path());
    if (inputs.empty())
        return 1;
    std::fprintf(stderr, "lirabo-bench: inputs generated in %.0f ms, %d repetitions\n",
                 generating.Ms(), reps);
    const QString keptCache = dir.filePath(QStringLiteral("cache"));
    if (passOnly) {
        MeasureBlockPass(inputs, reps, targets);
        MeasureBackgroundPass(dir.path(), inputs, runtimeVar, keptCache, reps, targets);
        return targets.Finish();
    }

    auto check = [&targets](const QString& what, double value, double limit) {
        targets.Check(what, value, limit);
    };
    double gbkView = 0;
    double utf8View = 0;
    for (const Input& in : inputs) {
        // A gigabyte is only opened by the reader: QTextEdit and a whole decode would take
        // minutes and several gigabytes.
        // Nor is one line of megabytes: QTextEdit takes minutes over it.
        const bool oneLine = Is(in, kGbkOneLine);
        const bool huge = in.bytes > 200 * MB || oneLine;
        // The page cache, warm before the first timed read; for a gigabyte this is the first
        // opening ever, which reads the whole file once and keeps its index.
        const OpenFigures first = OpenInChild(huge ? "view" : "floor", in, env, targets);
        // Baselines of the large inputs take seconds each: three suffice for a median.
        const int baselineReps = huge ? 0 : in.bytes > 20 * MB ? std::min(reps, 3) : reps;
        std::vector<double> view, baseline, floor, peak, anon;
        for (int rep = 0; rep < reps; ++rep) {
            if (!huge)
                floor.push_back(OpenInChild("floor", in, env, targets).ms);
            const OpenFigures v = OpenInChild("view", in, env, targets);
            view.push_back(v.ms);
            peak.push_back(v.peakMB);
            anon.push_back(v.anonMB);
            if (rep < baselineReps)
                baseline.push_back(OpenInChild("baseline", in, env, targets).ms);
        }
        const double v = Median(view), b = Median(baseline), f = Median(floor);
        const double fileMB = static_cast<double>(in.bytes) / MB;
        if (Is(in, kGbkNovel) || Is(in, kUtf8Gigabyte) || Is(in, kGbkGigabyte))
            check(QStringLiteral("%1 anonymous memory / (0.2 x file + 64 MB)").arg(in.name),
                  Median(anon) / (0.2 * fileMB + 64), 1.0);
        if (oneLine) {
            const double ratio = gbkView > 0 ? v / gbkView : 0;
            check(QStringLiteral("%1 open at 90 % / 10 MB GBK open").arg(in.name), ratio, 1.2);
            Print(QStringLiteral("open %1: view %2 ms, view / 10 MB GBK view %3 (target 1.2: %4), "
                                 "anonymous memory %5 MB, peak %6 MB")
                      .arg(in.name, Fixed(v), Fixed(ratio, 2),
                           ratio <= 1.2 ? QStringLiteral("met") : QStringLiteral("MISSED"),
                           Fixed(Median(anon)), Fixed(Median(peak))));
            continue;
        }
        if (huge) {
            if (gbkView > 0)
                check(QStringLiteral("%1 open at 90 % / 10 MB GBK open").arg(in.name), v / gbkView,
                      1.5);
            Print(QStringLiteral("open %1: view %2 ms, view / 10 MB GBK view %3, anonymous memory "
                                 "%4 MB, peak %5 MB; the first opening ever %6 ms")
                      .arg(in.name, Fixed(v), Fixed(v / gbkView, 2), Fixed(Median(anon)),
                           Fixed(Median(peak)), Fixed(first.ms)));
            continue;
        }
        if (Is(in, kGbkNovel)) {
            gbkView = v;
            check(QStringLiteral("10 MB GBK view/baseline"), v / b, 0.15);
            check(QStringLiteral("10 MB GBK view/floor"), v / f, 2.0);
            check(QStringLiteral("10 MB GBK peak / file size"), Median(peak) / fileMB, 3.5);
        }
        if (Is(in, kRtfLarge))
            check(QStringLiteral("10 MB RTF view/floor"), v / f, 2.0);
        if (Is(in, kUtf8Novel))
            utf8View = v;
        Print(QStringLiteral("open %1: view %2 ms, baseline %3 ms, floor %4 ms, view/baseline %5, "
                             "view/floor %6, peak %7 MB, anonymous memory %8 MB")
                  .arg(in.name, Fixed(v), Fixed(b), Fixed(f), Fixed(v / b, 3), Fixed(v / f, 2),
                       Fixed(Median(peak)), Fixed(Median(anon))));
        std::fprintf(stderr, "  %s: %.1f MB file, peak %.2f x the file\n", qPrintable(in.name),
                     static_cast<double>(in.bytes) / MB,
                     Median(peak) / (static_cast<double>(in.bytes) / MB));
    }
    if (gbkView > 0)
        check(QStringLiteral("50 MB UTF-8 view / 10 MB GBK view"), utf8View / gbkView, 5.5);

    MeasureMemory(dir.path(), env, reps, targets);
    MeasureSettingsRead(dir.path(), targets);

    const Input& novel = Find(inputs, kGbkNovel);
    const ChildResult pd =
        RunChild({QStringLiteral("--child"), QStringLiteral("pagedown"), novel.path,
                  QString::number(novel.offset), QString::number(reps)},
                 env);
    if (!pd.ok)
        targets.Failed(QStringLiteral("pagedown"));
    const QList<QByteArray> pdParts = pd.line.split(' ');
    const double at0 = pdParts.value(0).toDouble(), at90 = pdParts.value(1).toDouble();
    Print(QStringLiteral("pagedown: at 0% %1 ms, at 90% %2 ms, ratio %3")
              .arg(Fixed(at0), Fixed(at90), Fixed(at90 / at0, 2)));
    check(QStringLiteral("page-downs at 90 % / at 0 %"), at90 / at0, 1.2);

    {
        const Input& in = Find(inputs, kUtf8Novel);
        const ChildResult cp = RunChild(
            {QStringLiteral("--child"), QStringLiteral("copy"), in.path, QString::number(reps)},
            env);
        if (!cp.ok)
            targets.Failed(QStringLiteral("copy"));
        const QList<QByteArray> parts = cp.line.split(' ');
        const double copyMs = parts.value(0).toDouble(), readMs = parts.value(1).toDouble();
        Print(QStringLiteral("copy %1: select all and copy %2 ms, clipboard text read back %3 ms, "
                             "as UTF-8 for another program %4 ms")
                  .arg(in.name, Fixed(copyMs), Fixed(readMs), Fixed(parts.value(2).toDouble())));
        check(QStringLiteral("50 MB select all + copy, ms"), copyMs, 50);
    }

    {
        const Input& in = Find(inputs, kUtf8Gigabyte);
        std::vector<double> ms;
        for (int rep = 0; rep < reps; ++rep) {
            const ChildResult r =
                RunChild({QStringLiteral("--child"), QStringLiteral("ctrlend"), in.path}, env);
            if (r.ok)
                ms.push_back(r.line.split(' ').value(0).toDouble());
            else
                targets.Failed(QStringLiteral("ctrlend"));
        }
        Print(QStringLiteral("ctrl+end %1: %2 ms").arg(in.name, Fixed(Median(ms))));
        check(QStringLiteral("Ctrl+End on 1 GB, ms"), Median(ms), 100);
    }

    MeasureBlockPass(inputs, reps, targets);
    for (const char* name : {kUtf8Gigabyte, kGbkGigabyte})
        MeasureSearch(Find(inputs, name).path, Find(inputs, name).name, reps, HooksOf(targets));
    MeasureTypedSearch(novel.path, env, reps, targets);
    MeasureHeadings(inputs, dir.path(), env, reps, targets);

    // Start-up with the 10 MB novel as the last document, at 90 %: to its first paint.
    const QString withNovel = dir.filePath(QStringLiteral("start-novel"));
    QDir().mkpath(withNovel + QStringLiteral("/lirabo"));
    {
        QFile ini(withNovel + QStringLiteral("/lirabo/tini.ini"));
        if (!ini.open(QIODevice::WriteOnly))
            return 1;
        ini.write("[group0]\nrecentfiles=" + QFile::encodeName(novel.path) +
                  ";\nrecentfilesp=" + QByteArray::number(novel.offset) + ";\nlastindex=0\n");
    }
    std::vector<double> reader, bare, atPlace;
    for (int rep = 0; rep < reps + 1; ++rep) {
        // A fresh, empty configuration folder each time: an empty history.
        const QString fresh = dir.filePath(QStringLiteral("start-%1").arg(rep));
        QDir().mkpath(fresh);
        const QStringList freshEnv = {QStringLiteral("XDG_CONFIG_HOME=") + fresh, runtimeVar,
                                      cacheVar};
        const ChildResult r = RunChild(
            {QStringLiteral("--child"), QStringLiteral("startup"), QStringLiteral("reader")},
            freshEnv);
        const ChildResult w =
            RunChild({QStringLiteral("--child"), QStringLiteral("startup"), QStringLiteral("bare")},
                     freshEnv);
        const ChildResult n = RunChild(
            {QStringLiteral("--child"), QStringLiteral("startup"), QStringLiteral("reader")},
            {QStringLiteral("XDG_CONFIG_HOME=") + withNovel, runtimeVar, cacheVar});
        if (rep == 0)
            continue; // the first start of each reads the libraries from disk
        if (!n.ok || !r.ok || !w.ok)
            targets.Failed(QStringLiteral("startup"));
        if (n.ok)
            atPlace.push_back(n.ms);
        if (r.ok)
            reader.push_back(r.ms);
        if (w.ok)
            bare.push_back(w.ms);
    }
    const double rs = Median(reader), bs = Median(bare);
    Print(QStringLiteral("startup: reader %1 ms, bare window %2 ms, ratio %3")
              .arg(Fixed(rs), Fixed(bs), Fixed(rs / bs, 2)));
    check(QStringLiteral("start-up reader / bare window"), rs / bs, 1.3);
    const double ps = Median(atPlace);
    Print(
        QStringLiteral("startup at the place: 10 MB GBK novel at 90 % %1 ms, empty history %2 ms, "
                       "ratio %3")
            .arg(Fixed(ps), Fixed(rs), Fixed(ps / rs, 2)));
    check(QStringLiteral("start-up at the 10 MB novel's place / with an empty history"), ps / rs,
          1.3);
    MeasureRtfStall(dir.path(), env, targets);
    MeasureSaveStall(dir.path(), env, targets);
    MeasureBackgroundPass(dir.path(), inputs, runtimeVar, keptCache, reps, targets);
    return targets.Finish();
}

// The search lines alone, over the gigabyte files that --generate wrote into
// `folder`, and the find bar as the word is typed in its 10 MB GBK novel.
int SearchOnly(const QString& folder) {
    Targets targets;
    for (const char* name : {kUtf8Gigabyte, kGbkGigabyte})
        MeasureSearch(folder + u'/' + QLatin1StringView(name), QLatin1StringView(name), 3,
                      HooksOf(targets));
    const QTemporaryDir config;
    if (!config.isValid())
        return 1;
    MeasureTypedSearch(
        folder + u'/' + QLatin1StringView(kGbkNovel),
        {QStringLiteral("XDG_CONFIG_HOME=") + config.path(),
         QStringLiteral("XDG_CACHE_HOME=") + config.filePath(QStringLiteral("cache"))},
        3, targets);
    return targets.Finish();
}

} // namespace

int main(int argc, char** argv) {
    // The windows open at their place and full size, as on a desktop screen;
    // the children inherit the screen.
    const lirabo::test::OffscreenDesktopScreen screen;
    const QByteArray first = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (first == "--child" && argc > 2) {
        const QByteArray mode(argv[2]);
        qInstallMessageHandler(QuietChild);
        if (mode == "open" && argc > 5)
            return ChildOpen(argc, argv);
        if (mode == "pagedown" && argc > 5)
            return ChildPageDown(argc, argv);
        if (mode == "copy" && argc > 4)
            return ChildCopy(argc, argv);
        if (mode == "startup" && argc > 3)
            return ChildStartup(argc, argv);
        if (mode == "ctrlend" && argc > 3)
            return ChildCtrlEnd(argc, argv);
        if (mode == "stall" && argc > 3)
            return ChildRtfStall(argc, argv);
        if (mode == "savestall" && argc > 3)
            return ChildSaveStall(argc, argv);
        if (mode == "holdlock" && argc > 4)
            return ChildHoldLock(argv);
        if (mode == "passstall" && argc > 3)
            return ChildPassStall(argc, argv);
        if (mode == "startplace")
            return ChildStartAtPlace(argc, argv);
        if (mode == "chapters" && argc > 3)
            return ChildChapters(argc, argv);
        if (mode == "findtype" && argc > 4)
            return ChildFindType(argc, argv);
        return 2;
    }
    if (first == "--profile" && argc > 2)
        return Profile(argc, argv);
    if (first == "--generate" && argc > 2)
        return Generate(QString::fromLocal8Bit(argv[2]));
    if (first == "--only" && argc > 2 && QByteArray(argv[2]) == "settings")
        return SettingsOnly();
    if (first == "--search" && argc > 2)
        return SearchOnly(QString::fromLocal8Bit(argv[2]));
    // "[--reps N] [--only memory|pass|headings]": the whole run by default.
    int reps = 7;
    bool memoryOnly = false;
    bool passOnly = false;
    bool headingsOnly = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--reps" && i + 1 < argc) {
            reps = std::max(1, QByteArray(argv[++i]).toInt());
        } else if (arg == "--only" && i + 1 < argc && QByteArray(argv[i + 1]) == "memory") {
            memoryOnly = true;
            ++i;
        } else if (arg == "--only" && i + 1 < argc && QByteArray(argv[i + 1]) == "pass") {
            passOnly = true;
            ++i;
        } else if (arg == "--only" && i + 1 < argc && QByteArray(argv[i + 1]) == "headings") {
            headingsOnly = true;
            ++i;
        } else {
            std::fprintf(stderr,
                         "usage: lirabo-bench [--reps N] [--only memory|settings|pass|headings]\n"
                         "       lirabo-bench --generate FOLDER | --search FOLDER | "
                         "--profile PATH\n");
            return 2;
        }
    }
    return Parent(reps, memoryOnly, passOnly, headingsOnly);
}
