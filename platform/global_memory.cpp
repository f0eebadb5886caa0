// Global memory: a handle table over the C heap. A fixed block's handle is
// its address; a movable block's handle is the address of its table entry,
// which is never the address of a block. Blocks never move, so the address
// GlobalLock gives stays valid until the block is freed.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include "platform/internal.h"

namespace {

struct Block {
    void* data;
    SIZE_T bytes;
    bool movable;
    UINT locks;
};

std::mutex gMutex;
std::unordered_map<const void*, Block*> gByHandle;
std::unordered_map<const void*, Block*> gByAddress;

HGLOBAL HandleOf(Block* b) { return b->movable ? static_cast<HGLOBAL>(b) : b->data; }

Block* Find(HGLOBAL h) {
    auto it = gByHandle.find(h);
    return it != gByHandle.end() ? it->second : nullptr;
}

void Release(Block* b) {
    free(b->data);
    delete b;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    if (PkFailNow(PkFail::GlobalAlloc)) return PkFailWith(ERROR_NOT_ENOUGH_MEMORY, HGLOBAL{});
    // A zero-byte block still gets an address of its own.
    size_t real = bytes != 0 ? bytes : 1;
    void* data = (flags & GMEM_ZEROINIT) != 0 ? calloc(1, real) : malloc(real);
    if (data == nullptr) return PkFailWith(ERROR_NOT_ENOUGH_MEMORY, HGLOBAL{});
    Block* b = new (std::nothrow) Block{data, bytes, (flags & GMEM_MOVEABLE) != 0, 0};
    if (b == nullptr) {
        free(data);
        return PkFailWith(ERROR_NOT_ENOUGH_MEMORY, HGLOBAL{});
    }
    std::lock_guard<std::mutex> lock(gMutex);
    gByHandle[HandleOf(b)] = b;
    gByAddress[data] = b;
    SetLastError(ERROR_SUCCESS);
    return HandleOf(b);
}

LPVOID GlobalLock(HGLOBAL h) {
    std::lock_guard<std::mutex> lock(gMutex);
    Block* b = Find(h);
    if (b == nullptr) return PkFailWith(ERROR_INVALID_HANDLE, LPVOID{});
    if (b->movable) ++b->locks;
    return b->data;
}

BOOL GlobalUnlock(HGLOBAL h) {
    std::lock_guard<std::mutex> lock(gMutex);
    Block* b = Find(h);
    if (b == nullptr) return PkFailWith(ERROR_INVALID_HANDLE, FALSE);
    if (!b->movable) return TRUE;
    if (b->locks == 0) return PkFailWith(ERROR_NOT_LOCKED, FALSE);
    if (--b->locks == 0) return PkFailWith(ERROR_SUCCESS, FALSE);
    return TRUE;
}

HGLOBAL GlobalHandle(LPCVOID p) {
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = gByAddress.find(p);
    if (it != gByAddress.end()) return HandleOf(it->second);
    if (Block* b = Find(const_cast<void*>(p))) return HandleOf(b);
    return PkFailWith(ERROR_INVALID_HANDLE, HGLOBAL{});
}

HGLOBAL GlobalFree(HGLOBAL h) {
    if (h == nullptr) return nullptr;
    Block* b;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        b = Find(h);
        if (b == nullptr) return PkFailWith(ERROR_INVALID_HANDLE, h);
        gByHandle.erase(h);
        gByAddress.erase(b->data);
    }
    Release(b);
    return nullptr;
}

SIZE_T GlobalSize(HGLOBAL h) {
    std::lock_guard<std::mutex> lock(gMutex);
    Block* b = Find(h);
    if (b == nullptr) return PkFailWith(ERROR_INVALID_HANDLE, SIZE_T{0});
    return b->bytes;
}

int PkGlobalLiveBlocks() {
    std::lock_guard<std::mutex> lock(gMutex);
    return static_cast<int>(gByHandle.size());
}

void PkGlobalReset() {
    std::lock_guard<std::mutex> lock(gMutex);
    for (auto& [handle, b] : gByHandle) Release(b);
    gByHandle.clear();
    gByAddress.clear();
}
