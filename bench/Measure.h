#pragma once
// Timing, medians, the process's memory figures and child processes for the benchmark.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <vector>

namespace lirabo::bench {

class Stopwatch {
public:
    Stopwatch() : start_(Clock::now()) {}
    [[nodiscard]] double Ms() const {
        return std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
    }

private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point start_;
};

// CPU time of the calling thread (user and system), in ms: steadier than the
// wall clock on a busy machine, for the step-by-step profile.
double ThreadCpuMs();

double Median(std::vector<double> values);

// Figures of /proc/self/status in MB ("VmRSS", "VmHWM"), or -1.
double StatusMB(const char* field);
// Resets VmHWM to the current resident size; false if the kernel refused.
bool ResetPeakMemory();

struct ChildResult {
    double ms = 0;   // from just before the spawn to the child's first line
    QByteArray line; // that line, without its end
    bool ok = false;
};

// Runs this program again with `args` and environment additions `env` ("NAME=value"),
// reads the first line the child writes to its standard output, then waits for it.
ChildResult RunChild(const QStringList& args, const QStringList& env = {});

} // namespace lirabo::bench
