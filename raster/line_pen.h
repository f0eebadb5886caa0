// The two-pixel pen on the frame: the pen pair at (x, y) is pixels x and
// x + 1 of row y, seen as the 16-bit unit of the two frame bytes from byte
// x / 8 (most significant bit leftmost), mask 0xC000 >> (x mod 8). Pixels
// outside the frame are left out of the mask, so a pen pair is never written
// outside the frame.
#pragma once

#include <cstdint>

#include "core/page.h"

struct PenFrame {
    uint8_t* lpBase;
    int32_t lStride;  // bytes per row
    int32_t lWidth;   // pixels per row, 8 x lStride
    int32_t lHeight;  // rows

    static PenFrame Of(const BANDFRAME* f) {
        return PenFrame{f->lpFrameBuffer, int32_t(f->usFrameStride),
                        8 * int32_t(f->usFrameStride), int32_t(f->ulFrameHeight)};
    }

    // Applies op(d, m, x, y) to the pen pair at (x, y): d is the 16-bit unit,
    // m the pen mask (in-frame pixels only); the bits of m in the returned
    // value replace those of the unit. Nothing happens when both pixels lie
    // outside the frame.
    template <typename Op>
    void Apply(int32_t x, int32_t y, Op&& op) const {
        if (uint32_t(y) >= uint32_t(lHeight) || x < -1 || x >= lWidth) return;
        const int32_t lByte = x >> 3;  // floor: byte -1 for x = -1
        uint16_t m = uint16_t(0xC000u >> (x & 7));
        if (x < 0) m &= 0x00FF;
        if (x + 1 >= lWidth) m &= 0xFF00;
        uint8_t* p = lpBase + int64_t(y) * lStride + lByte;
        const bool bHigh = lByte >= 0;
        const bool bLow = lByte + 1 < lStride;
        const uint16_t d = uint16_t((bHigh ? p[0] << 8 : 0) | (bLow ? p[1] : 0));
        const uint16_t n = uint16_t((d & ~m) | (op(d, m, x, y) & m));
        if (bHigh) p[0] = uint8_t(n >> 8);
        if (bLow) p[1] = uint8_t(n);
    }
};
