#pragma once
// SIGTERM and SIGHUP, and the end of the desktop session, turned into Qt
// signals on the GUI thread, so the reader can store its place before it goes.

#include <QObject>

namespace lirabo {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    // SIGTERM or SIGHUP: the process is asked to end.
    void TerminationRequested();
    // The desktop session is ending; the process may yet be asked to stay.
    void SessionEnding();

private:
    void ReadSignal();
};

} // namespace lirabo
