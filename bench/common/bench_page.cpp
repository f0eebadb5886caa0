/*
 * Opens one page on a reset platform layer and plays display-list records into it. Select works on
 * the global lpFrame, not on f_, so lpFrame must still point to this page's frame.
 */
#include "bench/common/bench_page.h"

#include <cstring>

#include "bench/common/bench_platform.h"

#include "core/frame_registry.h"
#include "pipeline/lifecycle.h"
#include "pipeline/raster_interp.h"
#include "platform/testctl.h"
#include "raster/brush.h"
#include "raster/rop.h"

BenchPage::BenchPage(uint32_t ulRetMode) {
    ResetBenchPlatform();
    std::memset(&p_, 0, sizeof(p_));
    p_.ulResolution = 600;
    p_.ulCopies = 1;
    p_.ulPagesPerSheet = 1;
    p_.ulRetMode = ulRetMode;
    p_.ulFlags = 4;
    f_ = AllocateFrame();
    // Each step runs only if the one before succeeded; the destructor frees the frame even when a
    // later step failed.
    ok_ = f_ && InitializeFrameBuffer(&p_) && StartPageFrameBuffer(&p_);
}

BenchPage::~BenchPage() {
    if (f_) {
        // CloseFrameBuffer takes no frame argument, so this one is made current first.
        lpFrame = f_;
        CloseFrameBuffer();
        FreeFrame(f_);
    }
    PkTestReset();
}

void BenchPage::Select(uint8_t rop, uint32_t brush) {
    Frame_prhMAPuid(lpFrame, brush);
    FrameSelectRopBrush(lpFrame, rop, brush);
}

void BenchPage::Interpret(const std::vector<uint8_t>& records) {
    std::memcpy(f_->lpDLBuffer, records.data(), records.size());
    f_->ulDLSize = uint32_t(records.size());
    DoParserFrameBuffer_Bitmap(0, 0);
    f_->ulDLSize = 0;
}

void BenchPage::Restart() { StartPageFrameBuffer(&p_); }
