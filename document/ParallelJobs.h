#pragma once
// Work shared out over every core: the block pass and the search of a
// document's bytes give each worker runs of whole blocks.

#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace lirabo {

// Runs `work` on every job, on the calling thread and on helper threads, and
// returns when all are done. The helpers are threads of their own rather
// than Qt's pool: a pool thread that cannot be made (no room for its stack)
// leaves the pool waiting for it for ever when the program ends, while a
// thread that cannot be made here says so at once and the calling thread does
// its share; ThreadSanitizer also follows these threads, which it cannot in
// Qt's uninstrumented pool. A job that throws (out of memory, say) is done
// again on the calling thread once the others are, so that what it throws
// reaches the caller.
template <typename Job, typename Work> void RunJobs(std::vector<Job>& jobs, Work work) {
    std::vector<unsigned char> failed(jobs.size(), 0); // each written by the job's taker
    std::atomic<std::size_t> next{0};
    const auto take = [&] {
        for (std::size_t j; (j = next.fetch_add(1)) < jobs.size();) {
            try {
                work(jobs[j]);
            } catch (...) {
                failed[j] = 1;
            }
        }
    };
    const std::size_t wanted = std::min<std::size_t>(
        static_cast<std::size_t>(std::max(1, QThread::idealThreadCount())) - 1,
        jobs.empty() ? 0 : jobs.size() - 1);
    std::vector<std::thread> helpers;
    helpers.reserve(wanted);
    for (std::size_t h = 0; h < wanted; ++h) {
        try {
            helpers.emplace_back(take);
        } catch (const std::system_error&) {
            break; // no more threads: those made and this one do the rest
        }
    }
    take();
    for (std::thread& t : helpers)
        t.join();
    for (std::size_t j = 0; j < jobs.size(); ++j)
        if (failed[j])
            work(jobs[j]);
}

} // namespace lirabo
