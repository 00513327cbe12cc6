#pragma once
// SIGTERM, SIGINT and SIGHUP, and the end of the desktop session, turned into
// Qt signals on the GUI thread, so the reader can store its place before it goes.
//
// A termination signal always ends the process: the receiver stores what it
// can and calls EndProcess(), which ends it by the same signal whatever is on
// screen. Should the GUI thread not come round to it (start-up still running),
// a second signal ends the process at once. SIGINT or SIGHUP ignored when this
// object is made (as `nohup` or a shell's background job leaves them) stays
// ignored; SIGTERM is always taken.

#include <QObject>
#include <functional>
#include <vector>

namespace lirabo {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // Ends the process by the signal that asked for it (its default action),
    // after flushing standard output and error.
    void EndProcess();

    // Tests in the reader's own process replace the end; an empty function restores it.
    using EndHook = std::function<void(int signo)>;
    static void SetEndHook(EndHook hook);

signals:
    // SIGTERM, SIGINT or SIGHUP: the process is asked to end.
    void TerminationRequested();
    // The desktop session is ending; the process may yet be asked to stay.
    void SessionEnding();

private:
    void ReadSignal();
    int signal_ = 0;
    std::vector<int> taken_; // the signals this object handles, restored to their default after
};

} // namespace lirabo
