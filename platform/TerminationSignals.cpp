#include "platform/TerminationSignals.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace lirabo {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

int g_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_requested = 0;

TerminationSignals::EndHook& Hook() {
    static TerminationSignals::EndHook hook;
    return hook;
}

// Only async-signal-safe work here: wake the GUI thread. A second signal
// before the first was handled ends the process by its default action.
void OnSignal(int signo) {
    if (g_requested != 0) {
        signal(signo, SIG_DFL);
        raise(signo); // delivered as this handler returns
        return;
    }
    g_requested = 1;
    const char byte = static_cast<char>(signo);
    [[maybe_unused]] const ssize_t n = write(g_pipe[1], &byte, 1);
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    g_requested = 0;
    if (g_pipe[0] < 0 && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
        g_pipe[0] = g_pipe[1] = -1;
    if (g_pipe[0] >= 0) {
        auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, &TerminationSignals::ReadSignal);
        struct sigaction sa {};
        sa.sa_handler = OnSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        for (const int signo : kSignals) {
            struct sigaction before {};
            sigaction(signo, nullptr, &before);
            if (signo != SIGTERM && before.sa_handler == SIG_IGN)
                continue; // the parent asked for it to be ignored: so it stays
            sigaction(signo, &sa, nullptr);
            taken_.push_back(signo);
        }
    }
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::commitDataRequest, this,
                [this](QSessionManager&) { emit SessionEnding(); });
    }
}

TerminationSignals::~TerminationSignals() {
    for (const int signo : taken_)
        signal(signo, SIG_DFL);
}

void TerminationSignals::SetEndHook(EndHook hook) {
    Hook() = std::move(hook);
}

void TerminationSignals::ReadSignal() {
    char byte = 0;
    if (read(g_pipe[0], &byte, 1) == 1) {
        signal_ = static_cast<unsigned char>(byte);
        emit TerminationRequested();
    }
}

void TerminationSignals::EndProcess() {
    const int signo = signal_ != 0 ? signal_ : SIGTERM;
    if (Hook()) {
        g_requested = 0;
        Hook()(signo);
        return;
    }
    std::fflush(nullptr);
    signal(signo, SIG_DFL);
    raise(signo);
    _exit(128 + signo); // a signal whose default is not to end the process
}

} // namespace lirabo
