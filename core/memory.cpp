// Memory helpers over the platform's global memory.
#include "core/memory.h"

#include <cstring>

// Hands out global memory as locked addresses and finds the handle again from the address at
// release, so callers keep only the pointer.
void* FbGlobalAllocPtr(UINT flags, SIZE_T bytes) {
    HGLOBAL h = GlobalAlloc(flags, bytes);
    if (h == nullptr) return nullptr;
    void* p = GlobalLock(h);
    if (p == nullptr) GlobalFree(h);
    return p;
}

void FbGlobalFreeAddress(const void* p) {
    if (p == nullptr) return;
    HGLOBAL h = GlobalHandle(p);
    if (h == nullptr) return;
    GlobalUnlock(h);
    GlobalFree(h);
}

int fbmemset(void* p, uint8_t value, size_t n) {
    if (n != 0) std::memset(p, value, n);
    return 1;
}

int fbmemcpy(void* dst, const void* src, size_t n) {
    // memmove allows the ranges to overlap; with n = 0 neither pointer is used.
    if (n != 0) std::memmove(dst, src, n);
    return 1;
}

int fbinvmemcpy(void* dst, const void* src, size_t n) {
    uint8_t* d = static_cast<uint8_t*>(dst);
    const uint8_t* s = static_cast<const uint8_t*>(src);
    // Runs upwards, so dst may equal src or lie below it; 0x0F becomes 0xF0.
    for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(~s[i]);
    return 1;
}
