/*
 * Gathers the benchmark's measurements: wall and per-thread CPU time, medians of repeated runs,
 * memory figures from /proc/self/status, and runs of this same executable as a child. RunChild
 * builds the child's argument and environment arrays, spawns it with standard output on a pipe,
 * times until its first line arrives, then reaps it; the line and the exit status together decide
 * whether the run counts.
 */
#include "bench/Measure.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace lirabo::bench {

double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    // Even counts average the two middle values: {4, 1, 3, 2} sorts to 1 2 3 4, mid is 2, giving
    // (2 + 3) / 2 = 2.5.
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

double StatusMB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The colon stops a field from matching a longer name that starts with it; "VmRSS:   20480 kB"
    // yields 20480 / 1024 = 20 MB.
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toDouble() / 1024.0; // kB
    }
    return -1;
}

bool ResetPeakMemory() {
    FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (f == nullptr)
        return false;
    // Success needs both the write and the close, since the buffered byte only reaches the kernel
    // when the file is closed.
    const bool ok = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

ChildResult RunChild(const QStringList& args, const QStringList& env) {
    ChildResult result;
    int fds[2];
    if (pipe(fds) != 0)
        return result;

    std::vector<QByteArray> argStore{QFile::encodeName(QStringLiteral("/proc/self/exe"))};
    for (const QString& a : args)
        argStore.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    argv.reserve(argStore.size() + 1);
    for (QByteArray& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<QByteArray> envStore;
    for (const QString& e : env)
        envStore.push_back(e.toLocal8Bit());
    for (char** e = environ; *e != nullptr; ++e) {
        const QByteArray entry(*e);
        // The name keeps its '=' so PATH does not also match PATHS=...; an entry given in env
        // replaces the inherited one of that name.
        const QByteArray name = entry.left(entry.indexOf('=') + 1);
        const bool replaced =
            std::any_of(envStore.begin(), envStore.end(),
                        [&](const QByteArray& mine) { return mine.startsWith(name); });
        if (!replaced)
            envStore.push_back(entry);
    }
    std::vector<char*> envp;
    envp.reserve(envStore.size() + 1);
    for (QByteArray& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);

    const Stopwatch watch;
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write end at once, so read returns 0 when the child exits instead of
    // blocking.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return result;
    }
    char c = 0;
    for (;;) {
        const ssize_t n = read(fds[0], &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || c == '\n')
            break;
        result.line += c;
    }
    // Timed at the first line, before waiting for exit, so the child's teardown is not counted.
    result.ms = watch.Ms();
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.ok = !result.line.isEmpty() && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

} // namespace lirabo::bench
