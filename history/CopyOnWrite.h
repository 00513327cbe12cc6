#pragma once
// A value shared by its copies until one of them changes it: copying costs a
// count, and a change copies the value first when another copy still holds it.
//
// Copies may live on different threads (the saver's thread holds a snapshot
// of the window's history): the count is atomic, and a shared value is never
// changed, only read. Each object itself is used by one thread at a time, like
// any standard container.

#include <atomic>
#include <cstddef>
#include <utility>

namespace lirabo {

template <class T> class CopyOnWrite {
public:
    CopyOnWrite() = default;
    explicit CopyOnWrite(T value) : block_(new Block(std::move(value))) {}
    CopyOnWrite(const CopyOnWrite& other) noexcept : block_(other.block_) {
        if (block_ != nullptr)
            block_->holders.fetch_add(1, std::memory_order_relaxed);
    }
    CopyOnWrite(CopyOnWrite&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    CopyOnWrite& operator=(CopyOnWrite other) noexcept {
        std::swap(block_, other.block_);
        return *this;
    }
    ~CopyOnWrite() { Release(); }

    // Null when no value was ever given.
    [[nodiscard]] const T* Get() const { return block_ != nullptr ? &block_->value : nullptr; }
    // True when this object alone holds its value. Acquire: what other holders
    // did with the value before letting it go comes before a change made here.
    [[nodiscard]] bool Unique() const {
        return block_ != nullptr && block_->holders.load(std::memory_order_acquire) == 1;
    }
    [[nodiscard]] bool SameAs(const CopyOnWrite& other) const { return block_ == other.block_; }

    // The value to change, this object's alone: copied first when shared,
    // made (empty) when there is none.
    T& Mutable() {
        if (!Unique())
            *this = CopyOnWrite(block_ != nullptr ? T(block_->value) : T());
        return block_->value;
    }

private:
    struct Block {
        explicit Block(T v) : value(std::move(v)) {}
        std::atomic<std::size_t> holders{1};
        T value;
    };
    void Release() noexcept {
        if (block_ != nullptr && block_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete block_;
        block_ = nullptr;
    }

    Block* block_ = nullptr;
};

} // namespace lirabo
