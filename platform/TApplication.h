#pragma once
// The application object: a QApplication with Lirabo's title (from the
// executable's name) and font substitutes. Handlers show their own errors
// (RunHandler, platform/ErrorBox.h); notify() catches only what slipped past them.

#include <QApplication>

namespace lirabo {

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace lirabo
