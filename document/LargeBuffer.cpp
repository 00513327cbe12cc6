#include "document/LargeBuffer.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace lirabo {
namespace {

// madvise() wants whole pages: the range widened to page boundaries.
void Advise(const void* data, qsizetype bytes, int advice) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto at = reinterpret_cast<std::uintptr_t>(data);
    const auto begin = at & ~(page - 1);
    const auto end = (at + static_cast<std::uintptr_t>(bytes) + page - 1) & ~(page - 1);
    madvise(reinterpret_cast<void*>(begin), end - begin,
            advice); // advice only: failure is harmless
}

} // namespace

void AdviseHugePages(const void* data, qsizetype bytes) {
    Advise(data, bytes, MADV_HUGEPAGE);
}

void PopulatePages(const void* data, qsizetype bytes) {
    Advise(data, bytes, MADV_POPULATE_WRITE);
}

} // namespace lirabo
