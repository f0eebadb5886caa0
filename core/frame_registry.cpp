// The module-wide pointer to the current job's frame context, and the
// registry of live frames.
#include <algorithm>
#include <vector>

#include "core/frame_registry.h"
#include "core/memory.h"

// Keeps a list of the frames allocated and not yet freed, so that a handle is checked by address
// alone, without reading its memory, before it becomes lpFrame.
FRAME* lpFrame = nullptr;

namespace {
std::vector<FRAME*>& LiveFrames() {
    static std::vector<FRAME*> live;
    return live;
}
}  // namespace

FRAME* AllocateFrame() {
    FRAME* f = static_cast<FRAME*>(FbGlobalAllocPtr(GHND, sizeof(FRAME)));
    // A failed allocation clears lpFrame too; the earlier frame then stays registered but is no
    // longer current.
    lpFrame = f;
    if (f != nullptr) LiveFrames().push_back(f);
    return f;
}

void FreeFrame(FRAME* f) {
    if (f == nullptr) return;
    auto& live = LiveFrames();
    live.erase(std::remove(live.begin(), live.end(), f), live.end());
    // Must precede the next call, since lpPInfo is stored inside the frame block.
    FbGlobalFreePtr(f->lpPInfo);
    FbGlobalFreeAddress(f);
    if (lpFrame == f) lpFrame = nullptr;
}

bool FrameIsLive(const FRAME* h) {
    if (h == nullptr) return false;
    const auto& live = LiveFrames();
    return std::find(live.begin(), live.end(), h) != live.end();
}

FRAME* BindFrame(FRAME* h) {
    lpFrame = FrameIsLive(h) ? h : nullptr;
    return lpFrame;
}
