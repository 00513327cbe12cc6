#include "platform/ErrorBox.h"

#include "tests/support/LocaleText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(ErrorBox, AppendsAFullStopAfterCharactersThatSortAfterIt) {
    const std::vector<std::pair<std::string, QString>> cases = {
        {"Unable to write to tini.ini", "Unable to write to tini.ini."},
        {"List index out of bounds (3)", "List index out of bounds (3)"}, // ')' sorts before '.'
        {"Cannot open file \"/a\". No such file or directory",
         "Cannot open file \"/a\". No such file or directory."},
        {"Done.", "Done."},
        {"A-", "A-"},
        {"", ""},
        // A message as the system gives it, in the locale's language and encoding.
        {std::strerror(ENOENT), lirabo::test::SystemMessage(ENOENT) + "."},
        {lirabo::test::ToLocale("中文"), "中文."},
    };
    for (const auto& [message, shown] : cases) {
        SCOPED_TRACE(message);
        EXPECT_EQ(lirabo::ErrorBoxText(message), shown);
    }
}

TEST(ErrorBox, TitleComesFromTheExecutableName) {
    const std::vector<std::pair<QByteArray, QString>> cases = {
        {"lirabo", "lirabo"},
        {"/usr/bin/lirabo", "lirabo"},
        {"./LIRABO.bin", "Lirabo"},
        {"/opt/Reader.Tool.x", "Reader"},
    };
    for (const auto& [path, title] : cases) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(lirabo::ApplicationTitleFor(path), title);
    }
}

} // namespace

namespace {

// What leaves a handler shows in the box, out of memory as words of its own.
TEST(ErrorBox, RunHandlerShowsWhatItsHandlerThrows) {
    std::vector<QString> shown;
    lirabo::SetErrorBoxHook(
        [&shown](const QString&, const QString& text) { shown.push_back(text); });
    EXPECT_FALSE(lirabo::RunHandler([] { throw std::bad_alloc(); }));
    EXPECT_FALSE(lirabo::RunHandler([] { throw std::runtime_error("Disk on fire"); }));
    EXPECT_TRUE(lirabo::RunHandler([] {}));
    lirabo::SetErrorBoxHook({});
    EXPECT_EQ(shown, (std::vector<QString>{"Out of memory.", "Disk on fire."}));
}

} // namespace

namespace {

// The real box, as the reader meets it: Qt's own button in Chinese whatever the
// locale (Debian's Qt translations), the caption from the executable's name.
TEST(ErrorBox, TheRealBoxSpeaksChinese) {
    QString button;
    QString caption;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        poll.stop();
        button = box->button(QMessageBox::Ok)->text();
        caption = box->windowTitle();
        box->accept();
    });
    poll.start(10);
    lirabo::ShowException(std::runtime_error("Disk on fire"));
    EXPECT_EQ(button, QStringLiteral("确定"));
    EXPECT_EQ(caption, QStringLiteral("reader_tests"));
}

} // namespace
