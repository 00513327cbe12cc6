// The reader's tests run inside Lirabo's own application object, with its
// title and fonts, but with its last-resort catch turned into a failure: every
// handler shows its own errors, so an exception that reaches the application
// object has unwound through Qt, which is a fault.
#include "platform/TApplication.h"
#include "tests/support/OffscreenScreen.h"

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
    // The window opens at its place and its full size, as on a desktop screen.
    const lirabo::test::OffscreenDesktopScreen screen;
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
