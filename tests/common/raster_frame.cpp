/*
 * Builds a frame by hand, without the job controller, so that raster code can run on a small page
 * of known geometry. OpenFrame reserves address space for the page and fills the frame's fields;
 * bands become usable only once they are committed, by CommitAll or by the code under test. The
 * pixel helpers then read and write the one-bit rows directly, and TearDown releases the frame
 * before it checks for leftovers.
 */
#include "tests/common/raster_frame.h"

#include <cstring>

#include "core/bands.h"
#include "core/frame_registry.h"
#include "core/memory.h"
#include "pipeline/lifecycle.h"
#include "raster/brush.h"
#include "raster/rop.h"

namespace {
constexpr uint32_t kTestDLBytes = 1 << 20;
}

void RasterFrameTest::OpenFrame(const RasterGeometry& g) {
    f = AllocateFrame();
    ASSERT_NE(f, nullptr);
    f->ubEmulation = 1;  // no scan-line buffer of the vector path to release
    f->usResolution = g.usResolution;
    f->usHalftoneMode = g.usHalftoneMode;
    f->usFrameStride = g.usStride;
    f->ulFrameHeight = g.ulRows;
    f->usBandHeight = f->usBandHeightBase = g.usBandHeight;
    f->ulBandBytes = uint32_t(g.usStride) * g.usBandHeight;
    f->ulPageBytes = uint32_t(g.usStride) * g.ulRows;
    // Rounded up to whole bands: with a stride of 16 and bands of 8 rows, 60 rows reserve 8 bands
    // or 1024 bytes, while ulPageBytes is 960.
    f->ulReserveBytes = (g.ulRows + g.usBandHeight - 1) / g.usBandHeight * f->ulBandBytes;
    f->lpFrameBuffer =
        static_cast<uint8_t*>(VirtualAlloc(nullptr, f->ulReserveBytes, MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(f->lpFrameBuffer, nullptr);
    f->ulHeldReserveBytes = f->ulReserveBytes;
    f->lpDLBase = f->lpDLBuffer = static_cast<uint8_t*>(FbGlobalAllocPtr(GHND, kTestDLBytes));
    ASSERT_NE(f->lpDLBase, nullptr);
    for (uint16_t level = 0; level < kGreyLevels; ++level)
        ASSERT_NE(GeneratePreDefinedBrush(lpFrame, g.usHalftoneMode, level), nullptr);
    static const uint8_t kBack[4] = {255, 255, 255, 0};
    std::memcpy(f->aubHatchBack, kBack, 4);
}

void RasterFrameTest::TearDown() {
    if (f != nullptr) {
        // CloseFrameBuffer takes no argument, so the frame to close is made current first.
        lpFrame = f;
        CloseFrameBuffer();
        FreeFrame(f);
        f = nullptr;
    }
    EXPECT_EQ(PkTestLiveGlobalBlocks(), 0);
    EXPECT_EQ(PkTestReservedBytes(), 0u);
    PlatformTest::TearDown();
}

void RasterFrameTest::CommitAll() {
    const uint32_t bands = (f->ulFrameHeight + f->usBandHeight - 1) / f->usBandHeight;
    for (uint32_t b = 0; b < bands; ++b) ASSERT_NE(AllocateBandMemory(lpFrame, uint16_t(b), 1), nullptr);
}

int RasterFrameTest::Pixel(uint32_t x, uint32_t y) const {
    // Reserved memory that is not committed cannot be read, so the band is checked before the byte
    // is touched.
    if (!f->abBandCommitted[y / f->usBandHeight] || f->alpBand[y / f->usBandHeight] == nullptr) return 0;
    const uint8_t byte = f->lpFrameBuffer[size_t(y) * f->usFrameStride + x / 8];
    // The leftmost pixel is the top bit: x = 10 reads byte 1, shifted right by 5.
    return (byte >> (7 - x % 8)) & 1;
}

// Unlike Pixel, this makes no band check: the band must be committed before the call.
void RasterFrameTest::SetPixel(uint32_t x, uint32_t y, int v) {
    uint8_t& byte = f->lpFrameBuffer[size_t(y) * f->usFrameStride + x / 8];
    const uint8_t bit = uint8_t(0x80 >> (x % 8));
    byte = v ? uint8_t(byte | bit) : uint8_t(byte & ~bit);
}

std::vector<uint8_t> RasterFrameTest::Pixels() const {
    std::vector<uint8_t> out;
    out.reserve(size_t(Width()) * f->ulFrameHeight);
    for (uint32_t y = 0; y < f->ulFrameHeight; ++y)
        for (uint32_t x = 0; x < Width(); ++x) out.push_back(uint8_t(Pixel(x, y)));
    return out;
}

void RasterFrameTest::Append(const std::vector<uint8_t>& bytes) {
    ASSERT_LE(f->ulDLSize + bytes.size(), kTestDLBytes);
    if (!bytes.empty()) std::memcpy(f->lpDLBuffer + f->ulDLSize, bytes.data(), bytes.size());
    f->ulDLSize += uint32_t(bytes.size());
}

void RasterFrameTest::SelectRopBrush(uint8_t ubRop, uint32_t ulBrushId) {
    Frame_prhMAPuid(lpFrame, ulBrushId);
    FrameSelectRopBrush(lpFrame, ubRop, ulBrushId);
}

void RasterFrameTest::ClearFrame() {
    CommitAll();
    // The fill runs across the whole page in one go, which is why every band has to be committed
    // first.
    std::memset(f->lpFrameBuffer, 0, f->ulPageBytes);
}
