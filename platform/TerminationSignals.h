#pragma once
// SIGTERM and SIGHUP, and the end of the desktop session, turned into one Qt
// signal on the GUI thread, so the reader can store its place before it goes.

#include <QObject>

namespace lirabo {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    // The process is asked to end (a signal) or the session is ending.
    void terminationRequested();

private:
    void ReadSignal();
};

} // namespace lirabo
