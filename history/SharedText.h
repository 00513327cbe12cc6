#pragma once
// A text whose copies share its bytes: a part of a buffer held by an atomic
// count (see CopyOnWrite). The history's texts, its lists and the settings
// file's text are such views of one buffer, the file's bytes as read, so a
// history tens of megabytes long is held once however many copies of it there
// are (the window's, the snapshot the saver's thread writes, what the last
// save wrote).
//
// A change copies the bytes first unless this text is the buffer's only
// holder and shows all of it, so that no other holder ever sees it.

#include "history/CopyOnWrite.h"

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

namespace lirabo {

class SharedText {
public:
    SharedText() = default;
    explicit SharedText(std::string bytes);
    explicit SharedText(std::string_view bytes) : SharedText(std::string(bytes)) {}
    explicit SharedText(const char* bytes) : SharedText(std::string(bytes)) {}
    SharedText& operator=(std::string bytes) { return *this = SharedText(std::move(bytes)); }
    SharedText& operator=(std::string_view bytes) { return *this = SharedText(bytes); }
    SharedText& operator=(const char* bytes) { return *this = SharedText(bytes); }

    // The bytes [pos, pos + count) of this text, sharing its buffer; the part
    // is clamped to the text.
    [[nodiscard]] SharedText Part(std::size_t pos,
                                  std::size_t count = std::string_view::npos) const;

    [[nodiscard]] std::string_view View() const { return view_; }
    operator std::string_view() const { return view_; } // NOLINT: a text reads as its bytes
    [[nodiscard]] std::string Str() const { return std::string(view_); }
    [[nodiscard]] const char* data() const { return view_.data(); }
    [[nodiscard]] std::size_t size() const { return view_.size(); }
    [[nodiscard]] bool empty() const { return view_.empty(); }

    // True when both texts hold the same buffer (copies, or parts of one).
    [[nodiscard]] bool SharesBufferWith(const SharedText& other) const {
        return buffer_.Get() != nullptr && buffer_.SameAs(other.buffer_);
    }

    // Changes the bytes through `change(std::string&)`, copying them first
    // unless they are this text's alone.
    // `grown` is the size the change makes, so that a copy is made with room for it.
    template <class Change> void Edit(Change&& change, std::size_t grown = 0) {
        CopyOnWrite<std::string> before; // kept until the change is made: it may read from it
        std::string& bytes = Own(before, grown);
        change(bytes);
        view_ = bytes;
    }
    SharedText& operator+=(std::string_view more);
    void resize(std::size_t size);
    void clear() { *this = SharedText(); }

    friend bool operator==(const SharedText& a, std::string_view b) {
        return (a.view_.data() == b.data() && a.view_.size() == b.size()) || a.view_ == b;
    }
    friend bool operator==(const SharedText& a, const SharedText& b) { return a == b.view_; }
    friend std::string operator+(const std::string& a, const SharedText& b) {
        return a + std::string(b.view_);
    }
    friend std::string operator+(const SharedText& a, const std::string& b) {
        return std::string(a.view_) + b;
    }

private:
    std::string& Own(CopyOnWrite<std::string>& before, std::size_t grown);

    CopyOnWrite<std::string> buffer_;
    std::string_view view_;
};

std::ostream& operator<<(std::ostream& out, const SharedText& text);

} // namespace lirabo
