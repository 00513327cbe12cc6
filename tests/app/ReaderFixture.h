#pragma once
// Starts the reader as the program body does, with its settings in a
// temporary folder, and reads what the error box would show.

#include "Unit1.h"
#include "Unit2.h"
#include "history/HistoryStore.h"
#include "platform/ErrorBox.h"
#include "platform/ShellDrop.h"
#include "platform/TerminationSignals.h"
#include "tests/support/LocaleText.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace lirabo::test {

// The test's temporary folder, with the QString paths the reader works with.
class ReaderFolder {
public:
    [[nodiscard]] QString Path() const { return QFile::decodeName(folder_.Path().c_str()); }
    [[nodiscard]] QString File(const QString& name) const { return Path() + u'/' + name; }
    // Writes bytes to a file in the folder and returns its full path.
    QString Write(const QString& name, const QByteArray& bytes) const {
        const QString path = File(name);
        TempFolder::Write(QFile::encodeName(path).toStdString(), bytes.toStdString());
        return path;
    }

private:
    TempFolder folder_;
};

class ReaderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        configHome.emplace("XDG_CONFIG_HOME", QFile::encodeName(dir.File("config")).constData());
        cacheHome.emplace("XDG_CACHE_HOME", QFile::encodeName(dir.File("cache")).constData());
        QDir().mkpath(dir.File("runtime")); // the windows' slots (platform/WindowSlot.h)
        QFile::setPermissions(dir.File("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        runtimeHome.emplace("XDG_RUNTIME_DIR", QFile::encodeName(dir.File("runtime")).constData());
        dataHome.emplace("XDG_DATA_HOME", QFile::encodeName(dir.File("data")).constData());
        SetErrorBoxHook([this](const QString& caption, const QString& text) {
            errors.append(text);
            captions.append(caption);
        });
        SetRetryBoxHook([this](const QString& caption, const QString& text, const QString& goOn) {
            errors.append(text);
            captions.append(caption);
            choices.append(goOn);
            if (retries.empty())
                return false;
            const std::function<bool()> answer = std::move(retries.front());
            retries.pop_front();
            return answer();
        });
        // A termination signal would end the test's own process.
        TerminationSignals::SetEndHook([this](int signo) { endedBy = signo; });
    }
    void TearDown() override {
        Stop();
        SetErrorBoxHook({});
        SetRetryBoxHook({});
        TerminationSignals::SetEndHook({});
        configHome.reset();
        cacheHome.reset();
        runtimeHome.reset();
        dataHome.reset();
    }

    void Start() {
        Stop();
        Form1 = new TForm1;
        Form2 = new TForm2(Form1);
        Form1->show();
        QCoreApplication::processEvents();
    }
    // Closes the window as the reader would, once its save has landed; true
    // when it closed.
    static bool Close() {
        Form1->close();
        EXPECT_TRUE(QTest::qWaitFor([] { return !Form1->IsClosing(); }, kSaveTimeoutMs));
        return !Form1->isVisible();
    }
    // Waits, the event loop running, for the saves asked for to land (and the
    // boxes of those that failed to be shown).
    static void Settle() {
        if (Form1 != nullptr) {
            EXPECT_TRUE(QTest::qWaitFor([] { return !Form1->IsSaving(); }, kSaveTimeoutMs));
        }
    }
    void Stop() {
        delete Form1;
        Form1 = nullptr;
        Form2 = nullptr;
    }
    void Restart() {
        ASSERT_TRUE(Close());
        Start();
    }

    [[nodiscard]] QString SettingsPath() const { return dir.File("config/lirabo/tini.ini"); }
    // What the settings file holds once the saves asked for have landed.
    [[nodiscard]] QByteArray Settings() const {
        Settle();
        return SettingsNow();
    }
    // What it holds now, a save perhaps on its way.
    [[nodiscard]] QByteArray SettingsNow() const {
        QFile f(SettingsPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(no file)");
    }
    void WriteSettings(const QByteArray& text) const {
        QDir().mkpath(dir.File("config/lirabo"));
        dir.Write("config/lirabo/tini.ini", text);
    }
    static QByteArray HistoryText(const QByteArray& files, const QByteArray& positions, int last) {
        return "[group0]\nrecentfiles=" + files + "\nrecentfilesp=" + positions +
               "\nlastindex=" + QByteArray::number(last) + "\n";
    }

    // A drop of local files on the reading view, as the desktop delivers it;
    // it returns once the drop's save has landed.
    void Drop(const QStringList& paths, QWidget* target = nullptr) {
        DropUris(UrisOf(paths), target);
    }
    void DropUris(const QByteArray& uris, QWidget* target = nullptr) {
        SendDropUris(uris, target);
        Settle();
    }
    // The drop alone, its save perhaps still on its way.
    static void SendDrop(const QStringList& paths) { SendDropUris(UrisOf(paths), nullptr); }
    static QByteArray UrisOf(const QStringList& paths) {
        QByteArray uris;
        for (const QString& p : paths)
            uris += QUrl::fromLocalFile(p).toEncoded() + "\r\n";
        return uris;
    }
    static void SendDropUris(const QByteArray& uris, QWidget* target) {
        if (target == nullptr)
            target = Form1->RichEdit1->viewport();
        QMimeData mime;
        mime.setData(QStringLiteral("text/uri-list"), uris);
        const QPoint at(100, 100);
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        if (!enter.isAccepted())
            return;
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
    }

    // A document of many numbered paragraphs, long enough to scroll far.
    QString WriteNovel(const QString& name, int paragraphs = 3000) const {
        QString text;
        for (int i = 0; i < paragraphs; ++i)
            text += QStringLiteral(
                        "第%1段：少年背着书箱，沿着崎岖的山路慢慢向前走去。天色渐渐暗了下来。\n")
                        .arg(i);
        return dir.Write(name, text.toUtf8());
    }
    QString Shown() const { return Form1->RichEdit1->Document().Text(); }
    QString Caption() const { return Form1->windowTitle(); }

    // The error box's text for a document the system could not open, with its
    // reason in the locale's language.
    static QString OpenError(const QString& path, int error) {
        return QStringLiteral("Cannot open file \"%1\". %2.").arg(path, SystemMessage(error));
    }

    static constexpr int kSaveTimeoutMs = 20000;
    ReaderFolder dir;
    std::optional<ScopedEnv> configHome;
    std::optional<ScopedEnv> cacheHome;
    std::optional<ScopedEnv> runtimeHome;
    std::optional<ScopedEnv> dataHome; // the desktop's recently used files
    QStringList errors;
    QStringList captions;
    QStringList choices; // the button that goes on, of each retry box shown
    // The answers to the next retry boxes (true: retry); past them, the reader goes on.
    std::deque<std::function<bool()>> retries;
    int endedBy = 0; // the signal the reader would have ended by
};

} // namespace lirabo::test
