// A fixture for the printer-output components: a job frame writing to a
// recording printer, with a page whose geometry comes from the frame's
// settings and whose bands are committed on demand as the pipeline does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/frame.h"
#include "tests/common/fixture.h"

class OutputTest : public PlatformTest {
protected:
    FRAME* f = nullptr;

    void SetUp() override;
    void TearDown() override;

    // Everything written since the last call (the channel is flushed first).
    std::vector<uint8_t> TakeOutput();
    // What one writer writes for the frame.
    std::vector<uint8_t> Written(void (*writer)(PAGE* pPage));
    // Reserves the page for the frame's current settings (paper, resolution,
    // emulation, poster); fails the test when the geometry is refused.
    void OpenPage();
    void ClosePage();
    // Band memory as the raster engine gets it.
    uint8_t* Band(uint16_t usBand, uint8_t bPlain = 1);
    // Sets the pixel (x, y) of the frame to black.
    void Ink(uint32_t x, uint32_t y, uint8_t bPlain = 1);

private:
    size_t taken_ = 0;
};

// Bytes of a text, for comparisons with output.
std::vector<uint8_t> Bytes(const std::string& s);
std::string Printable(const std::vector<uint8_t>& bytes);
