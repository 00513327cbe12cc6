// The mouse and the zoom in the reader window: what they leave in the settings
// file, and file drops working as before once the mouse has been used.

#include "document/DocumentLoader.h"
#include "history/FileIO.h"
#include "tests/app/ReaderFixture.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>

namespace lirabo::test {
namespace {

using namespace std::chrono_literals;

class MouseAndZoom : public ReaderFixture {
protected:
    void Mouse(QEvent::Type type, QPointF at) {
        QWidget* vp = Form1->RichEdit1->viewport();
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent ev(type, at, vp->mapToGlobal(at),
                       type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                       Qt::NoModifier);
        QCoreApplication::sendEvent(vp, &ev);
    }
    void Key(int key, Qt::KeyboardModifiers mods) {
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QCoreApplication::sendEvent(Form1->RichEdit1, &press);
    }
};

TEST_F(MouseAndZoom, APlaceReachedByADragIsStoredAndDropsStillOpen) {
    const QString novel = WriteNovel("novel.txt");
    const QString other = dir.Write("other.txt", "另一本书\n");
    Start();
    Drop({novel});
    TRichEdit* view = Form1->RichEdit1;
    view->SetReadingPosition(40000);
    const qint32 from = view->ReadingPosition();
    // A drag below the view scrolls it, then the window closes.
    Mouse(QEvent::MouseButtonPress, {200, 200});
    Mouse(QEvent::MouseMove, {200, 900});
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->ReadingPosition() > from + 2000; }, 5000));
    Mouse(QEvent::MouseButtonRelease, {200, 900});
    EXPECT_TRUE(view->HasSelection());
    const qint32 place = view->ReadingPosition();
    Restart();
    EXPECT_EQ(Form1->RichEdit1->ReadingPosition(), place);
    EXPECT_TRUE(Settings().contains("recentfilesp=" + QByteArray::number(place) + ";"));

    // Clicks and a double click in the view, then a drop: it opens as ever.
    view = Form1->RichEdit1;
    Mouse(QEvent::MouseButtonPress, {300, 100});
    Mouse(QEvent::MouseButtonRelease, {300, 100});
    Mouse(QEvent::MouseButtonDblClick, {300, 100});
    Mouse(QEvent::MouseButtonRelease, {300, 100});
    ASSERT_TRUE(view->HasSelection());
    Drop({other});
    EXPECT_EQ(Caption(), other);
    EXPECT_EQ(Shown(), QStringLiteral("另一本书\n"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(MouseAndZoom, TheZoomIsStoredInASectionOfItsOwn) {
    const QString novel = WriteNovel("novel.txt");
    Start();
    Drop({novel});
    Form1->RichEdit1->SetReadingPosition(30000);
    const qint32 place = Form1->RichEdit1->ReadingPosition();
    Key(Qt::Key_Equal, Qt::ControlModifier);
    Key(Qt::Key_Equal, Qt::ControlModifier);
    ASSERT_EQ(Form1->RichEdit1->Zoom(), 125);
    EXPECT_EQ(Form1->RichEdit1->ReadingPosition(), place) << "the place stored is the same";
    Restart();
    EXPECT_EQ(Form1->RichEdit1->Zoom(), 125);
    const auto [top, topEnd] = Form1->RichEdit1->LineBounds(Form1->RichEdit1->ReadingPosition());
    EXPECT_LE(top, place); // reopened on the line that holds it
    EXPECT_GT(topEnd, place);
    EXPECT_EQ(Settings(), HistoryText(novel.toUtf8() + ";", QByteArray::number(place) + ";", 0) +
                              "\n[view]\nzoom=125\n");

    // Back at 100 %, which is stored too; a bad value reads as 100 %.
    Key(Qt::Key_0, Qt::ControlModifier);
    Restart();
    EXPECT_EQ(Form1->RichEdit1->Zoom(), 100);
    EXPECT_TRUE(Settings().endsWith("[view]\nzoom=100\n")) << Settings().toStdString();
    ASSERT_TRUE(Close());
    const std::pair<const char*, int> stored[] = {
        {"zoom=abc", 100}, {"zoom=", 100}, {"zoom=99999", 400}, {"zoom=-5", 50}};
    for (const auto& [value, zoom] : stored) {
        SCOPED_TRACE(value);
        WriteSettings(HistoryText(novel.toUtf8() + ";", "0;", 0) + "[view]\n" + value + "\n");
        Start();
        EXPECT_EQ(Form1->RichEdit1->Zoom(), zoom);
        Stop();
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// A zoom is stored a moment after its last step, the window open, through the
// saver: the write waits for a lock another reader keeps without holding the
// window's thread. A close right after a step stores it too.
TEST_F(MouseAndZoom, TheZoomIsStoredSoonAfterItChangesOffTheWindowsThread) {
    const QString novel = WriteNovel("novel.txt");
    Start();
    Drop({novel});
    const QByteArray history = Settings();
    auto held = std::make_unique<FileLock>(::SettingsFile->LockPath(), 0ms);
    ASSERT_TRUE(held->Held());
    ::SettingsFile->SetLockWait(20s);
    Key(Qt::Key_Equal, Qt::ControlModifier);
    Key(Qt::Key_Equal, Qt::ControlModifier);
    ASSERT_EQ(Form1->RichEdit1->Zoom(), 125);
    ASSERT_TRUE(QTest::qWaitFor([] { return Form1->IsSaving(); }, 10000)) << "the zoom's write";
    // The window's timers run while the write waits: the lock goes after a few ticks.
    int ticks = 0;
    QTimer timer;
    timer.setInterval(10ms);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticks == 10)
            held.reset();
    });
    timer.start();
    EXPECT_EQ(SettingsNow(), history) << "nothing written while the lock is kept";
    const QByteArray zoomed = history + "\n[view]\nzoom=125\n";
    EXPECT_TRUE(QTest::qWaitFor([&] { return SettingsNow() == zoomed; }, 15000))
        << SettingsNow().toStdString();
    EXPECT_GE(ticks, 10);
    EXPECT_TRUE(Form1->isVisible());

    Key(Qt::Key_Minus, Qt::ControlModifier);
    ASSERT_TRUE(Close());
    EXPECT_EQ(Settings(), history + "\n[view]\nzoom=110\n");
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// The pointer over the text is the I-beam, busy while a slow read runs, and
// the I-beam again after it.
TEST_F(MouseAndZoom, ThePointerIsTheIBeamAroundASlowRead) {
    const QString rtf = dir.Write("a.rtf", "{\\rtf1\\ansi text\\par}");
    WriteSettings(HistoryText(rtf.toUtf8() + ";", "0;", 0));
    auto released = std::make_shared<std::atomic<bool>>(false);
    SetBackgroundReadHook([released](const std::atomic<bool>& cancel) {
        while (!released->load() && !cancel.load())
            QThread::msleep(1);
    });
    Start();
    QWidget* text = Form1->RichEdit1->viewport();
    ASSERT_TRUE(Form1->IsReading());
    QTRY_COMPARE_WITH_TIMEOUT(text->cursor().shape(), Qt::BusyCursor, 5000);
    released->store(true);
    QTRY_VERIFY_WITH_TIMEOUT(!Form1->IsReading(), 60000);
    SetBackgroundReadHook({});
    EXPECT_EQ(text->cursor().shape(), Qt::IBeamCursor);
    EXPECT_EQ(Shown(), QStringLiteral("text"));
}

} // namespace
} // namespace lirabo::test
