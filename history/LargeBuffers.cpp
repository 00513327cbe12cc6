/*
 * Blocks of 4 MiB or more come from anonymous mmap with a huge-page advice, and smaller ones from
 * operator new. FreeLarge must get the same size to release a block the same way.
 */
#include "history/LargeBuffers.h"

#include <cstdint>
#include <new>
#include <sys/mman.h>

namespace lirabo {

void AdviseHugePages(const void* data, std::size_t size) {
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    if (size < 2 * kHuge)
        return;
    // Start is rounded up and end down to 2 MiB, so at address 0x1000 with 5 MiB only 0x200000 to
    // 0x400000 is advised.
    const auto start = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHuge - 1);
    // A refusal (no such support, an old kernel) leaves small pages: nothing to do.
    if (end > start)
        (void)madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

namespace {

constexpr std::size_t kLarge = std::size_t{4} << 20;

} // namespace

void* AllocateLarge(std::size_t bytes) {
    if (bytes < kLarge)
        return ::operator new(bytes);
    void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED)
        throw std::bad_alloc();
    AdviseHugePages(data, bytes);
    return data;
}

void FreeLarge(void* data, std::size_t bytes) noexcept {
    if (bytes < kLarge)
        ::operator delete(data);
    else
        munmap(data, bytes);
}

} // namespace lirabo
