#pragma once
// Room for megabytes about to be filled (a settings file read whole, the ends
// of millions of list entries). What filling fresh memory costs is mostly its
// first touch, one fault for each 4 KB page, so such room is asked of the
// kernel in huge pages where it grants them (transparent huge pages in
// "madvise" mode). Only the speed changes: where they are refused, the room
// is made of small pages as before.

#include <cstddef>
#include <new>

namespace lirabo {

// Advises huge pages for the whole 2 MB-aligned stretches of [data, data + size).
// Meant for room not yet touched; nothing below a few megabytes.
void AdviseHugePages(const void* data, std::size_t size);

// Room of its own from the kernel for blocks of megabytes, so that they are
// fresh memory, whole huge pages where granted, and never pages of the heap
// shared with a parent process (each of which costs a copy at its first
// write); smaller blocks as std::allocator makes them.
void* AllocateLarge(std::size_t bytes);
void FreeLarge(void* data, std::size_t bytes) noexcept;

template <class T> struct LargeAllocator {
    using value_type = T;
    LargeAllocator() = default;
    template <class U>
    LargeAllocator(const LargeAllocator<U>&) noexcept {} // NOLINT: as std::allocator
    T* allocate(std::size_t n) { return static_cast<T*>(AllocateLarge(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { FreeLarge(p, n * sizeof(T)); }
    template <class U> bool operator==(const LargeAllocator<U>&) const noexcept { return true; }
};

// container.reserve(count), the new room advised as above.
template <class Container> void ReserveLarge(Container& container, std::size_t count) {
    container.reserve(count);
    AdviseHugePages(container.data() + container.size(),
                    (container.capacity() - container.size()) * sizeof(*container.data()));
}

} // namespace lirabo
