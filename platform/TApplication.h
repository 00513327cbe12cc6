#pragma once
// The application object: a QApplication named "Lirabo" for the desktop (its
// window class, and the desktop entry io.github.lirabo.Lirabo it belongs to),
// with font substitutes. The error box keeps its caption from the executable's name
// (ErrorBoxCaption). Handlers show their own errors (RunHandler,
// platform/ErrorBox.h); notify() catches only what slipped past them.

#include <QApplication>

namespace lirabo {

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace lirabo
