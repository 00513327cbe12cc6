#pragma once
// Which Lirabo window this is among those open on the desktop, so that a
// second window opens offset from the first rather than exactly over it.
//
// Each window holds the first free slot of a few: an exclusive flock on
// window-N.lock in $XDG_RUNTIME_DIR/lirabo, the user's own runtime folder
// (the lock goes with the window or its process, so a crash leaves no slot
// taken). It works across processes and window systems alike, X11 or Wayland,
// where a program cannot see the other programs' windows. The folder is used
// only when it is the user's own and no one else may write into it; a lock
// file is never opened through a link (that slot counts as taken). With no
// such folder every window is slot 0, as is any past the last slot.

namespace lirabo {

class WindowSlot {
public:
    static constexpr int kSlots = 8;

    WindowSlot(); // takes the first free slot
    ~WindowSlot();
    WindowSlot(const WindowSlot&) = delete;
    WindowSlot& operator=(const WindowSlot&) = delete;

    // 0 for the first window, 1 for a second one open meanwhile, …
    [[nodiscard]] int Index() const { return index_; }

private:
    int index_ = 0;
    int fd_ = -1;
};

} // namespace lirabo
