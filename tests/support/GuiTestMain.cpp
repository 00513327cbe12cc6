// GoogleTest main for tests that need Qt's GUI: an offscreen application unless
// the caller chose a platform. Built twice: with LIRABO_TEST_GUI_ONLY a
// QGuiApplication (fonts and layout, no widgets), otherwise a QApplication.
#ifdef LIRABO_TEST_GUI_ONLY
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QApplication>
using TestApplication = QApplication;
#endif
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
