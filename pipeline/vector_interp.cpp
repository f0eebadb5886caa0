// The scan-line accumulator's buffer, and the entry of the vector
// interpreter.
#include "pipeline/vector_interp.h"

#include "core/frame.h"
#include "core/memory.h"

namespace {
constexpr uint32_t kScanBufferBytes = 65536;

void InitializeScanLine(FRAME* f) {
    fbmemset(f->lpScanBuffer, 0, kScanBufferBytes);
    f->lpScanPtr = f->lpScanBuffer;
    f->ulScanStartX = 0;
    f->ulScanStartY = 0;
    f->ulScanLastX = 0;
    f->ulScanLastY = 0;
    f->ulScanWords = 0;
}
}  // namespace

uint16_t AllocateScanLine() {
    FRAME* f = lpFrame;
    if (f == nullptr) return 0;
    if (f->lpScanBuffer == nullptr) {
        f->lpScanBuffer = static_cast<uint8_t*>(FbGlobalAllocPtr(GHND, kScanBufferBytes));
        if (f->lpScanBuffer == nullptr) return 0;
    }
    InitializeScanLine(f);
    return 1;
}

void ClearScanLine() {
    FRAME* f = lpFrame;
    if (f == nullptr) return;
    FbGlobalFreePtr(f->lpScanBuffer);
    f->lpScanPtr = nullptr;
}

const uint8_t* DoParserFrameBuffer_GEU(int16_t, int16_t) {
    // The printer's vector command set is not part of this build yet: a
    // page that qualifies for it is framed (header and tailer) but its
    // drawing is not sent. Say so instead of failing silently.
    FRAME* f = lpFrame;
    if (f == nullptr) return nullptr;
    f->bVectorPath = 1;
    OutputDebugString("[FB] vector commands are not available: page drawing not sent");
    const uint8_t* end = f->lpDLBuffer + f->ulDLSize;
    fbmemset(f->lpDLBuffer, 0, f->ulDLSize);
    return end;
}
