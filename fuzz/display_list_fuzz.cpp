// Fuzz target: the raster display-list interpreter on arbitrary display
// lists, drawing into a small page (records may reach anywhere; nothing may
// be read or written outside the buffer, the caches and the page).
#include <cstring>

#include "core/frame.h"
#include "core/frame_registry.h"
#include "pipeline/lifecycle.h"
#include "pipeline/raster_interp.h"
#include "raster/brush.h"

namespace {

constexpr uint32_t kDLBytes = 1 << 16;

// One page for the whole run, closed at exit (before the platform layer's
// tables go).
struct Page {
    FRAME* f;
    Page();
    ~Page() {
        if (f == nullptr) return;
        lpFrame = f;
        CloseFrameBuffer();
        FreeFrame(f);
    }
};

FRAME* OpenPage() {
    FRAME* f = AllocateFrame();
    if (f == nullptr) return nullptr;
    f->ubEmulation = 1;
    f->usResolution = 600;
    f->usFrameStride = 64;  // 512 pixels
    f->ulFrameHeight = 300;
    f->usBandHeight = f->usBandHeightBase = 32;
    f->ulBandBytes = 64 * 32;
    f->ulPageBytes = 64 * 300;
    f->ulReserveBytes = f->ulHeldReserveBytes = 10 * f->ulBandBytes;
    f->lpFrameBuffer =
        static_cast<uint8_t*>(VirtualAlloc(nullptr, f->ulReserveBytes, MEM_RESERVE, PAGE_READWRITE));
    f->lpDLBase = f->lpDLBuffer = static_cast<uint8_t*>(GlobalLock(GlobalAlloc(GHND, kDLBytes)));
    for (uint16_t level = 0; level < kGreyLevels; ++level) GeneratePreDefinedBrush(lpFrame, 0, level);
    return f->lpFrameBuffer && f->lpDLBase ? f : nullptr;
}

Page::Page() : f(OpenPage()) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Page page;
    FRAME* f = page.f;
    if (f == nullptr) return 0;
    lpFrame = f;
    if (size > kDLBytes) size = kDLBytes;
    if (size) std::memcpy(f->lpDLBuffer, data, size);
    f->ulDLSize = uint32_t(size);
    // The first byte chooses a fresh page or a continued one.
    f->bResumeParse = size && (data[0] & 1);
    DoParserFrameBuffer_Bitmap(int16_t(size ? data[size - 1] : 0), 0);
    f->ulDLSize = 0;
    return 0;
}
