#pragma once
// The application object: a QApplication named "Lirabo" for the desktop (its
// window class, and the desktop entry io.github.lirabo.Lirabo it belongs to),
// with Qt's own texts (buttons, dialogs) in Chinese whatever the locale, and
// font substitutes. The error box keeps its caption from the executable's name
// (ErrorBoxCaption). Handlers show their own errors (RunHandler,
// platform/ErrorBox.h); notify() catches only what slipped past them.

#include <QApplication>
#include <QTranslator>

namespace lirabo {

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

private:
    QTranslator qtTexts_;
};

} // namespace lirabo
