/*
 * Implements the copy-on-write text. A constructed text wraps its bytes in a counted buffer and
 * views all of it, while Part hands out a narrower view of the same buffer. Every change goes
 * through Own, which first moves the bytes into a fresh buffer unless this text is their only
 * holder and shows them whole.
 */
#include "history/SharedText.h"

#include "history/LargeBuffers.h"

#include <algorithm>
#include <ostream>

namespace lirabo {

SharedText::SharedText(std::string bytes) : buffer_(std::move(bytes)), view_(*buffer_.Get()) {}

SharedText SharedText::Part(std::size_t pos, std::size_t count) const {
    SharedText part;
    part.buffer_ = buffer_;
    part.view_ = view_.substr(std::min(pos, view_.size()), count);
    return part;
}

// When the buffer is empty, shared, or shown only in part, the view is copied into room for the
// change plus sixteen more like it. For example, appending 10 bytes to 100 gives wanted 110, so
// 110 + 10 * 16 = 270 bytes are reserved.
std::string& SharedText::Own(CopyOnWrite<std::string>& before, std::size_t grown) {
    const std::string* held = buffer_.Get();
    if (held == nullptr || !buffer_.Unique() || held->data() != view_.data() ||
        held->size() != view_.size()) {
        // Room for a few more changes of the same kind, so that appending
        // entry after entry does not copy the whole text each time.
        const std::size_t wanted = std::max(grown, view_.size());
        std::string bytes;
        ReserveLarge(bytes, wanted + (wanted - view_.size()) * 16);
        bytes.assign(view_);
        // The old buffer moves into `before`, so bytes the change reads, such as an appended view
        // into this very text, stay alive.
        before = std::move(buffer_);
        buffer_ = CopyOnWrite<std::string>(std::move(bytes));
    }
    return buffer_.Mutable();
}

SharedText& SharedText::operator+=(std::string_view more) {
    Edit([&](std::string& bytes) { bytes += more; }, view_.size() + more.size());
    return *this;
}

void SharedText::resize(std::size_t size) {
    Edit([&](std::string& bytes) { bytes.resize(size); }, size);
}

std::ostream& operator<<(std::ostream& out, const SharedText& text) {
    return out << text.View();
}

} // namespace lirabo
