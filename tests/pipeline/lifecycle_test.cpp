// Frame geometry, the display-list overflow rule, the vector/raster choice,
// band commit on demand and the release of memory at the end of a sheet.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/bands.h"
#include "core/bytes.h"
#include "core/page.h"
#include "core/frame_registry.h"
#include "entry/controller.h"
#include "pipeline/dlrecord.h"
#include "pipeline/lifecycle.h"
#include "tests/common/fixture.h"
#include "tests/common/jobs.h"

namespace {

class LifecycleTest : public PlatformTest {
protected:
    FRAME* f = nullptr;
    PINFO p = MakePInfo(4);

    // A job's frame initialised from p (not through the controller).
    void Init() {
        f = AllocateFrame();
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(InitializeFrameBuffer(&p), 1);
    }
    void TearDown() override {
        if (f != nullptr && FrameIsLive(f)) {
            lpFrame = f;
            CloseFrameBuffer();
            FreeFrame(f);
        }
        EXPECT_EQ(PkTestLiveGlobalBlocks(), 0);
        EXPECT_EQ(PkTestReservedBytes(), 0u);
        PlatformTest::TearDown();
    }
};

TEST_F(LifecycleTest, GeometryByPaperResolutionEmulationAndPoster) {
    struct Case {
        const char* name;
        uint32_t paper, dpi, emulation, poster, customW, customH;
        uint32_t rows;
        uint16_t stride, band, bandBase;
    } cases[] = {
        {"A4 at 300", 5, 300, 1, 0, 0, 0, 3407, 300, 64, 64},
        {"A4 at 600", 5, 600, 1, 0, 0, 0, 6814, 596, 128, 128},
        {"A4 at 1200", 5, 1200, 1, 0, 0, 0, 13628, 1192, 128, 128},
        {"custom at 300 keeps its size", 15, 300, 1, 0, 1000, 2000, 2000, 128, 64, 64},
        {"custom at 600", 15, 600, 1, 0, 1000, 2000, 2000, 128, 128, 128},
        {"custom at 1200 doubles", 15, 1200, 1, 0, 1000, 2000, 4000, 256, 128, 128},
        {"emulation 5 at 300", 0, 300, 5, 0, 0, 0, 4100, 308, 256, 256},
        {"emulation 5 at 600", 0, 600, 5, 0, 0, 0, 8200, 616, 128, 128},
        {"poster 3 at 600", 0, 600, 1, 3, 0, 0, 24600, 1848, 43, 128},
        {"poster 250 (one row of 3)", 0, 600, 1, 250, 0, 0, 24600, 1848, 43, 128},
        {"custom of the widest row at 600", 15, 600, 4, 0, 65504, 10, 10, 8188, 128, 128},
        {"custom of the widest row at 1200", 15, 1200, 5, 0, 32736, 10, 20, 8184, 128, 128},
    };
    for (const Case& c : cases) {
        FRAME frame{};
        lpFrame = &frame;
        frame.usPaperSize = static_cast<uint16_t>(c.paper);
        frame.usResolution = static_cast<uint16_t>(c.dpi);
        frame.ubEmulation = static_cast<uint8_t>(c.emulation);
        frame.usPosterSize = c.poster > 100 ? static_cast<uint16_t>((c.poster + 99) / 100 + 100)
                                            : static_cast<uint16_t>(c.poster);
        frame.usCustomWidth = static_cast<uint16_t>(c.customW);
        frame.usCustomHeight = static_cast<uint16_t>(c.customH);
        ASSERT_EQ(ComputeFrameGeometry(), 1) << c.name;
        EXPECT_EQ(frame.ulFrameHeight, c.rows) << c.name;
        EXPECT_EQ(frame.usFrameStride, c.stride) << c.name;
        EXPECT_EQ(frame.usBandHeight, c.band) << c.name;
        EXPECT_EQ(frame.usBandHeightBase, c.bandBase) << c.name;
        EXPECT_EQ(frame.ulBandBytes, uint32_t{c.stride} * c.band) << c.name;
        EXPECT_EQ(frame.ulReserveBytes,
                  (c.rows + c.band - 1) / c.band * uint32_t{c.stride} * c.band) << c.name;
        if (c.poster != 0) {
            EXPECT_EQ(frame.aPosterTile[2][2].usByteOffset, 2 * 616) << c.name;
        }
    }
    lpFrame = nullptr;
}

TEST_F(LifecycleTest, GeometryOutsideTheFrameLimitsIsRefused) {
    struct Case {
        const char* name;
        uint16_t paper, dpi, poster, customW, customH;
        uint8_t emulation = 1;
    } cases[] = {
        {"PCL5e at 1200 dpi", 0, 1200, 0, 0, 0, 3},
        {"paper code 16", 16, 600, 0, 0, 0},
        {"paper code 255", 255, 600, 0, 0, 0},
        {"poster of 7 tiles", 0, 600, 7, 0, 0},
        {"more than 2291 bands", 0, 1200, 6, 0, 0},
        {"custom paper without width", 15, 600, 0, 0, 1000},
        {"custom paper without rows", 15, 600, 0, 1000, 0},
        {"resolution 0", 0, 0, 0, 0, 0},
        {"resolution 1", 0, 1, 0, 0, 0},
        {"resolution 2400", 0, 2400, 0, 0, 0},
        // Rows of 65536 pixels or more: their width would wrap in the headers.
        {"custom row of 65536 pixels at 600", 15, 600, 0, 65505, 10, 4},
        {"custom row of 65536 pixels at 1200", 15, 1200, 0, 32737, 10, 5},
        {"custom row of 65536 pixels in TZPL", 15, 600, 0, 65535, 10, 1},
    };
    for (const Case& c : cases) {
        FRAME frame{};
        lpFrame = &frame;
        frame.usPaperSize = c.paper;
        frame.usResolution = c.dpi;
        frame.usPosterSize = c.poster;
        frame.usCustomWidth = c.customW;
        frame.usCustomHeight = c.customH;
        frame.ubEmulation = c.emulation;
        EXPECT_EQ(ComputeFrameGeometry(), 0) << c.name;
    }
    lpFrame = nullptr;
}

TEST_F(LifecycleTest, OverflowRuleAtTheLimit) {
    Init();
    ASSERT_EQ(StartPageFrameBuffer(&p), 1);
    std::vector<uint8_t> chunk(1000, 0x00);  // opcode 0: one-byte records, no drawing
    // Appending exactly up to one byte below the limit keeps the buffer.
    f->ulDLSize = 0x3FE000 - 1000 - 100 - 1;
    ASSERT_EQ(SavePrintData(chunk.data(), 1000, 100, 0, 0), 1);
    EXPECT_EQ(f->bDLOverflow, 0);
    EXPECT_EQ(f->ulDLSize, 0x3FE000u - 101);
    // One byte more and the buffer is interpreted first.
    f->ulDLSize = 0x3FE000 - 1000 - 100;
    ASSERT_EQ(SavePrintData(chunk.data(), 1000, 100, 0, 0), 1);
    EXPECT_EQ(f->bDLOverflow, 1);
    EXPECT_EQ(f->bPartFlushed, 1);
    EXPECT_EQ(f->bResumeParse, 1);
    EXPECT_EQ(f->ulDLSize, 1000u);
    EXPECT_EQ(f->usLastChunkLen, 1000);
}

// Data a host built in place, at the room the buffer hands out, is taken as
// a copy of the same bytes would be: the same buffer afterwards, past its end
// too (zero there), whether the buffer overflows first or not, and wherever
// the record cut by the overflow starts.
TEST_F(LifecycleTest, DataBuiltInPlaceIsTakenAsACopyWouldBe) {
    Init();
    ASSERT_EQ(StartPageFrameBuffer(&p), 1);
    constexpr uint32_t kNone = UINT32_MAX;
    struct Case {
        const char* name;
        uint32_t before;  // bytes of one-byte records already in the buffer
        uint32_t cutAt;   // where a bitmap record of `rows` rows of 64 bytes starts, cut by the end (kNone: none)
        uint32_t rows;
        uint32_t cb;
    } cases[] = {
        {"appended", 5000, kNone, 0, 3000},
        {"after an overflow", 0x3FE000 - 2000, kNone, 0, 3000},
        {"after an overflow that keeps a short cut record", 0x3FE000 - 2000, 0x3FE000 - 2013, 100, 6000},
        {"moved down by less than its length", 0x3FE000 - 2000, 1000, 65000, 3000},
    };
    std::vector<uint8_t> data(65535);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + 1);
    auto prepare = [&](const Case& c) {
        std::memset(f->lpDLBuffer, 0, kDLBufferSize);
        if (c.cutAt != kNone) {
            f->lpDLBuffer[c.cutAt] = DL_Bitmap;
            PutLE16(f->lpDLBuffer + c.cutAt + 5, uint16_t(c.rows));
            PutLE16(f->lpDLBuffer + c.cutAt + 7, 512);  // 64 bytes a row
        }
        f->ulDLSize = c.before;
        f->bDLOverflow = f->bPartFlushed = f->bResumeParse = 0;
    };
    for (const Case& c : cases) {
        prepare(c);
        ASSERT_EQ(SavePrintData(data.data(), c.cb, 0, 0, 0), 1) << c.name;
        const std::vector<uint8_t> copied(f->lpDLBuffer, f->lpDLBuffer + kDLBufferSize);
        const uint32_t copiedSize = f->ulDLSize;
        const uint8_t overflow = f->bDLOverflow;

        prepare(c);
        uint8_t* room = PrintDataRoom(c.cb);
        ASSERT_EQ(room, f->lpDLBuffer + c.before) << c.name;
        std::memcpy(room, data.data(), c.cb);
        ASSERT_EQ(SavePrintData(room, c.cb, 0, 0, 0), 1) << c.name;
        EXPECT_EQ(f->ulDLSize, copiedSize) << c.name;
        EXPECT_EQ(f->bDLOverflow, overflow) << c.name;
        EXPECT_TRUE(std::equal(copied.begin(), copied.end(), f->lpDLBuffer)) << c.name;
    }
    // No room where the buffer could not hold the data.
    f->ulDLSize = kDLBufferSize - 100;
    EXPECT_EQ(PrintDataRoom(101), nullptr);
    EXPECT_NE(PrintDataRoom(100), nullptr);
    f->ulDLSize = 0;
}

TEST_F(LifecycleTest, HugeSizeHintNeverRunsPastTheBuffer) {
    Init();
    ASSERT_EQ(StartPageFrameBuffer(&p), 1);
    std::vector<uint8_t> chunk(65535, 0x00);
    f->ulDLSize = 0x3FE000 - 10;
    // A hint that would wrap a 32-bit sum to a small number.
    ASSERT_EQ(SavePrintData(chunk.data(), 65535, 0xFFFFFFFFu - 0x3FE000 + 20, 0, 0), 1);
    EXPECT_EQ(f->bDLOverflow, 1);
    EXPECT_EQ(f->ulDLSize, 65535u);
    // The length is a 16-bit number: the high half of a count is dropped.
    ASSERT_EQ(SavePrintData(chunk.data(), 0x10005, 0, 0, 0), 1);
    EXPECT_EQ(f->ulDLSize, 65535u + 5);
}

TEST_F(LifecycleTest, VectorPathThreshold) {
    struct Case {
        uint8_t emulation;
        uint32_t size;
        uint32_t rotate, poster;
        bool vector;
    } cases[] = {
        {0, 0x80000 - 1, 0, 0, true}, {0, 0x80000, 0, 0, false}, {1, 100, 0, 0, false},
        {0, 100, 1, 0, false},        {0, 100, 0, 2, false},
    };
    for (const Case& c : cases) {
        FRAME frame{};
        frame.ubEmulation = c.emulation;
        frame.ulDLSize = c.size;
        frame.ulRotate180 = c.rotate;
        frame.usPosterSize = static_cast<uint16_t>(c.poster);
        EXPECT_EQ(PageTakesVectorPath(&frame), c.vector) << c.size;
    }
    // An overflowed page always takes the raster path.
    FRAME frame{};
    frame.bDLOverflow = 1;
    EXPECT_FALSE(PageTakesVectorPath(&frame));
}

TEST_F(LifecycleTest, VectorPageUsesTheScanLineBufferAndRasterPageDoesNot) {
    p.ulResolution = 600;
    for (uint32_t size : {0x80000u - 1, 0x80000u}) {
        Init();
        f->ubEmulation = 0;
        ASSERT_EQ(StartPageFrameBuffer(&p), 1);
        f->ulDLSize = size;  // zero bytes: one-byte records that draw nothing
        ASSERT_EQ(EndPageFrameBuffer(0, 0, 1), 1);
        EXPECT_EQ(f->lpScanBuffer != nullptr, size < 0x80000) << size;
        EXPECT_EQ(f->lpFrameBuffer, nullptr);
        CloseFrameBuffer();
        FreeFrame(f);
        f = nullptr;
    }
}

TEST_F(LifecycleTest, BandsCommittedOnDemandAndReleasedAtEndOfSheet) {
    Init();
    ASSERT_EQ(StartPageFrameBuffer(&p), 1);
    EXPECT_EQ(PkTestReservedBytes(), f->ulReserveBytes);
    EXPECT_EQ(PkTestCommittedBytes(), 0u);
    uint8_t* band = AllocateBandMemory(lpFrame, 3, 1);
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band, f->lpFrameBuffer + 3 * f->ulBandBytes);
    EXPECT_EQ(f->abBandCommitted[3], 1);
    EXPECT_EQ(f->abBandPlain[3], 1);
    EXPECT_GE(PkTestCommittedBytes(), f->ulBandBytes);
    EXPECT_LT(PkTestCommittedBytes(), 2u * f->ulBandBytes);
    band[0] = 0xFF;
    // A second use returns the same memory; one non-plain drawing clears the mark.
    EXPECT_EQ(AllocateBandMemory(lpFrame, 3, 0), band);
    EXPECT_EQ(AllocateBandMemory(lpFrame, 3, 1), band);
    EXPECT_EQ(f->abBandPlain[3], 0);
    EXPECT_EQ(band[0], 0xFF);
    EXPECT_EQ(f->abBandCommitted[2], 0);
    // Bands past the page do not exist.
    const uint16_t bands = static_cast<uint16_t>((f->ulFrameHeight + 127) / 128);
    EXPECT_EQ(AllocateBandMemory(lpFrame, bands, 1), nullptr);
    EXPECT_EQ(AllocateBandMemory(lpFrame, 5000, 1), nullptr);
    ASSERT_EQ(EndPageFrameBuffer(0, 0, 1), 1);
    EXPECT_EQ(PkTestCommittedBytes(), 0u);
    EXPECT_EQ(PkTestReservedBytes(), 0u);
    EXPECT_EQ(f->abBandCommitted[3], 0);
    // The next page starts white.
    ASSERT_EQ(StartPageFrameBuffer(&p), 1);
    band = AllocateBandMemory(lpFrame, 3, 1);
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band[0], 0);
}

TEST_F(LifecycleTest, FailedCommitIsNeverUsedAsMemory) {
    Init();
    ASSERT_EQ(StartPageFrameBuffer(&p), 1);
    PkTestFailNth(PkFail::Commit, 1);
    EXPECT_EQ(AllocateBandMemory(lpFrame, 2, 1), nullptr);
    EXPECT_EQ(f->abBandCommitted[2], 1) << "the band stays marked";
    EXPECT_EQ(f->alpBand[2], nullptr);
    // The next drawing retries and gets real, white memory.
    uint8_t* band = AllocateBandMemory(lpFrame, 2, 1);
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band[f->ulBandBytes - 1], 0);
    ASSERT_EQ(EndPageFrameBuffer(0, 0, 1), 1);
    EXPECT_EQ(PkTestCommittedBytes(), 0u);
}

TEST_F(LifecycleTest, EmptyLogicalPageOnTheRasterPathDoesNothing) {
    Init();
    ASSERT_EQ(StartPageFrameBuffer(&p), 1);
    uint8_t* base = f->lpFrameBuffer;
    ASSERT_EQ(EndPageFrameBuffer(0, 0, 0), 1);
    EXPECT_EQ(f->lpFrameBuffer, base) << "the sheet stays open";
}

TEST_F(LifecycleTest, StoredPagesThatGrowGetALargerReservation) {
    Init();
    ASSERT_EQ(StartPageFrameBuffer(&p), 1);
    const uint32_t small = f->ulReserveBytes;
    PINFO big = p;
    f->usResolution = 1200;  // as the controller's page refresh would set it
    ASSERT_EQ(StartPageFrameBuffer(&big), 1);
    EXPECT_GT(f->ulReserveBytes, small);
    EXPECT_EQ(PkTestReservedBytes(), f->ulReserveBytes);
    const uint16_t last = static_cast<uint16_t>((f->ulFrameHeight + 127) / 128 - 1);
    uint8_t* band = AllocateBandMemory(lpFrame, last, 1);
    ASSERT_NE(band, nullptr);
    band[f->ulBandBytes - 1] = 1;  // inside the reservation
}

TEST_F(LifecycleTest, ReservationFailureFailsThePageStart) {
    Init();
    PkTestFailNth(PkFail::Reserve, 1);
    EXPECT_EQ(StartPageFrameBuffer(&p), 0);
    EXPECT_EQ(f->lpFrameBuffer, nullptr);
}

TEST_F(PlatformTest, NoFrameMeansFailure) {
    lpFrame = nullptr;
    PINFO p = MakePInfo(0x8000);
    uint8_t b = 0;
    EXPECT_EQ(InitializeFrameBuffer(&p), 0);
    EXPECT_EQ(StartPageFrameBuffer(&p), 0);
    EXPECT_EQ(SavePrintData(&b, 1, 0, 0, 0), 0);
    EXPECT_EQ(EndPageFrameBuffer(0, 0, 1), 0);
    EXPECT_EQ(AllocateBandMemory(lpFrame, 0, 1), nullptr);
    EXPECT_EQ(CloseFrameBuffer(), 0);
    EXPECT_EQ(AbortFrameBuffer(), 0);
    EXPECT_EQ(ExecuteAbortDoc(), 0);
}

}  // namespace
