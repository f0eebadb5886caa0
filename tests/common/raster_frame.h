// A frame context of a chosen geometry with its page reserved, the grey
// patterns of the job built and a small display-list buffer, for tests of
// the raster engine and the raster interpreter.
#pragma once

#include <cstdint>
#include <vector>

#include "core/frame.h"
#include "tests/common/fixture.h"

struct RasterGeometry {
    uint16_t usStride = 16;  // bytes per row
    uint32_t ulRows = 64;
    uint16_t usBandHeight = 8;
    uint16_t usResolution = 600;
    uint16_t usHalftoneMode = 0;
};

class RasterFrameTest : public PlatformTest {
protected:
    FRAME* f = nullptr;

    // Opens a job's frame and a page of the geometry (no band committed).
    void OpenFrame(const RasterGeometry& g = {});
    // Closes the frame; checks that nothing stays allocated or reserved.
    void TearDown() override;

    // Commits every band (zero-filled).
    void CommitAll();
    // Pixel (x, y): 1 black; 0 for white or a band that is not committed.
    int Pixel(uint32_t x, uint32_t y) const;
    void SetPixel(uint32_t x, uint32_t y, int v);
    // All pixels of the rows, one byte each (0 for rows of uncommitted bands).
    std::vector<uint8_t> Pixels() const;
    uint32_t Width() const { return 8u * f->usFrameStride; }

    // Makes the brush current and selects the ROP3 with it, as the
    // interpreter does.
    void SelectRopBrush(uint8_t ubRop, uint32_t ulBrushId);
    // Clears every pixel (committing every band).
    void ClearFrame();

    // Appends records to the display-list buffer.
    void Append(const std::vector<uint8_t>& bytes);
};
