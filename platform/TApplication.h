#pragma once
// The application object: a QApplication that catches every exception leaving
// an event handler, shows it in the error box and goes on with the next event.

#include <QApplication>

namespace lirabo {

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace lirabo
