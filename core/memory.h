// Memory helpers of the renderer. Every block comes from the platform's
// global memory, allocated with the given flags and locked at once; it is
// released by unlocking and freeing the handle of its address.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

// Allocates `bytes` with GlobalAlloc(flags) and returns the locked address,
// NULL on failure.
void* FbGlobalAllocPtr(UINT flags, SIZE_T bytes);
// Unlocks and frees the block at p (NULL is ignored). Always clears p.
template <typename P>
void FbGlobalFreePtr(P*& p);
void FbGlobalFreeAddress(const void* p);

// n bytes of value. Returns 1.
int fbmemset(void* p, uint8_t value, size_t n);
// Copies n bytes. Returns 1.
int fbmemcpy(void* dst, const void* src, size_t n);
// Copies n bytes, each complemented. Returns 1.
int fbinvmemcpy(void* dst, const void* src, size_t n);

template <typename P>
void FbGlobalFreePtr(P*& p) {
    FbGlobalFreeAddress(p);
    p = nullptr;
}
