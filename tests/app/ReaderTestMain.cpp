// The reader's tests run inside Lirabo's own application object, with its
// title and fonts, but with its last-resort catch turned into a failure: every
// handler shows its own errors, so an exception that reaches the application
// object has unwound through Qt, which is a fault.
#include "platform/TApplication.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class TestApplication : public lirabo::TApplication {
public:
    using TApplication::TApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            // Past TApplication's own catch, which would show the error as if all were well.
            return QApplication::notify(receiver, event); // NOLINT(bugprone-parent-virtual-call)
        } catch (const std::exception& e) {
            ADD_FAILURE() << "an exception reached the application object: " << e.what();
        }
        return true;
    }
};

} // namespace

int main(int argc, char** argv) {
    // The offscreen screen is a 1080p desktop screen, on which the window
    // opens at its place and its full size (Qt's own offscreen screen is smaller).
    QTemporaryDir screens;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if ((platform.isEmpty() || platform == "offscreen") && screens.isValid()) {
        QFile config(screens.filePath(QStringLiteral("screens.json")));
        if (config.open(QIODevice::WriteOnly)) {
            config.write(R"({"screens": [{"name": "1080p", "x": 0, "y": 0, "width": 1920,)"
                         R"( "height": 1080, "logicalDpi": 96, "dpr": 1}]})");
            config.close();
            qputenv("QT_QPA_PLATFORM",
                    "offscreen:configfile=" + QFile::encodeName(config.fileName()));
        }
    }
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
