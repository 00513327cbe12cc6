#pragma once
// Room for megabytes about to be filled (a settings file read whole, the ends
// of millions of list entries). What filling fresh memory costs is mostly its
// first touch, one fault for each 4 KB page, so such room is asked of the
// kernel in huge pages where it grants them (transparent huge pages in
// "madvise" mode). Only the speed changes: where they are refused, the room
// is made of small pages as before.

#include <cstddef>

namespace lirabo {

// Advises huge pages for the whole 2 MB-aligned stretches of [data, data + size).
// Meant for room not yet touched; nothing below a few megabytes.
void AdviseHugePages(const void* data, std::size_t size);

// container.reserve(count), the new room advised as above.
template <class Container> void ReserveLarge(Container& container, std::size_t count) {
    container.reserve(count);
    AdviseHugePages(container.data() + container.size(),
                    (container.capacity() - container.size()) * sizeof(*container.data()));
}

} // namespace lirabo
