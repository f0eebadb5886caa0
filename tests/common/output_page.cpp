/*
 * Gives each test a frame with an open document on a recording printer, and takes back what was
 * written. The frame is made first and a page is reserved only when a test calls OpenPage; bands
 * then get memory through Band or Ink. Most helpers set the global lpFrame to this frame before
 * calling the code under test, and TakeOutput remembers how much of the spool it has already
 * handed out.
 */
#include "tests/common/output_page.h"

#include <cstdio>

#include "core/bands.h"
#include "core/frame_registry.h"
#include "output/channel.h"
#include "output/pcl_writer.h"
#include "pipeline/lifecycle.h"
#include "platform/platform.h"
#include "tests/common/jobs.h"

void OutputTest::SetUp() {
    PlatformTest::SetUp();
    PCL_Comp_ResetState();
    f = AllocateFrame();
    ASSERT_NE(f, nullptr);
    f->hPrinter = OpenRecordingPrinter();
    DOC_INFO_1A doc{const_cast<char*>("output test"), nullptr, nullptr};
    ASSERT_NE(StartDocPrinterA(f->hPrinter, 1, &doc), 0u);
    f->lSpoolOpen = 1;
    f->usResolution = 600;
    f->usCopies = 1;
    f->usPaperSize = 1;
    f->ubEmulation = 1;
}

void OutputTest::TearDown() {
    if (f != nullptr) {
        lpFrame = f;
        // Does nothing harmful when no page was opened, since the null buffer is skipped. It must
        // run before the frame that holds the pointers is freed.
        ClosePage();
        EndDocPrinter(f->hPrinter);
        ClosePrinter(f->hPrinter);
        FreeFrame(f);
        f = nullptr;
    }
    PCL_Comp_ResetState();
    EXPECT_EQ(PkTestLiveGlobalBlocks(), 0);
    PlatformTest::TearDown();
}

std::vector<uint8_t> OutputTest::TakeOutput() {
    lpFrame = f;
    myEndSpoolPage(f);
    std::vector<uint8_t> all = PkTestSpoolBytes();
    // The spool bytes are the whole output so far, so what earlier calls returned is skipped.
    std::vector<uint8_t> out(all.begin() + static_cast<long>(taken_), all.end());
    taken_ = all.size();
    return out;
}

std::vector<uint8_t> OutputTest::Written(void (*writer)(PAGE* pPage)) {
    // Output still pending from before is taken and dropped, so the result holds the writer's
    // bytes alone.
    TakeOutput();
    lpFrame = f;
    writer(f);
    return TakeOutput();
}

void OutputTest::OpenPage() {
    lpFrame = f;
    ASSERT_EQ(ComputeFrameGeometry(), 1);
    for (int b = 0; b < kMaxBands; ++b) {
        f->abBandCommitted[b] = 0;
        f->abBandPlain[b] = 0;
        f->alpBand[b] = nullptr;
    }
    // Only address space is reserved here; touching a band before Band has been called for it
    // would fault.
    f->lpFrameBuffer =
        static_cast<uint8_t*>(VirtualAlloc(nullptr, f->ulReserveBytes, MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(f->lpFrameBuffer, nullptr);
    f->ulHeldReserveBytes = f->ulReserveBytes;
}

void OutputTest::ClosePage() {
    if (f->lpFrameBuffer != nullptr) VirtualFree(f->lpFrameBuffer, 0, MEM_RELEASE);
    f->lpFrameBuffer = nullptr;
    f->ulHeldReserveBytes = 0;
    for (int b = 0; b < kMaxBands; ++b) {
        f->abBandCommitted[b] = 0;
        f->alpBand[b] = nullptr;
    }
}

uint8_t* OutputTest::Band(uint16_t usBand, uint8_t bPlain) {
    lpFrame = f;
    return AllocateBandMemory(lpFrame, usBand, bPlain);
}

void OutputTest::Ink(uint32_t x, uint32_t y, uint8_t bPlain) {
    uint8_t* band = Band(static_cast<uint16_t>(y / f->usBandHeight), bPlain);
    ASSERT_NE(band, nullptr);
    // Pixel 10 of a row is byte 1, mask 0x80 >> 2 = 0x20.
    band[(y % f->usBandHeight) * f->usFrameStride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::string Printable(const std::vector<uint8_t>& bytes) {
    std::string s;
    for (uint8_t b : bytes) {
        // The backslash is escaped too, so that it can't be confused with the start of an escape.
        if (b >= 0x20 && b < 0x7F && b != '\\') {
            s += static_cast<char>(b);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            s += hex;
        }
    }
    return s;
}
