// The hatch patterns: six line patterns of 32-pixel period over 96 x 96
// pixels, a set bit marking the hatch line, and the empty null pattern.
#include "raster/brush.h"

namespace {

constexpr int Mod32(int v) { return ((v % 32) + 32) % 32; }

constexpr bool HatchPixel(int style, int x, int y) {
    switch (style) {
    case 0: return Mod32(y - 12) < 8;                          // horizontal
    case 1: return Mod32(x - 12) < 8;                          // vertical
    case 2: return Mod32(x - y - 10) < 12;                     // top left to bottom right
    case 3: return Mod32(x + y - 20) < 12;                     // bottom left to top right
    case 4: return Mod32(y - 12) < 8 || Mod32(x - 12) < 8;     // cross
    default: return Mod32(x + y - 23) < 7 || Mod32(x - y - 2) < 7;  // diagonal cross
    }
}

constexpr PATTERN96 MakeHatch(int style) {
    PATTERN96 p{};
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x)
            if (HatchPixel(style, x, y)) p.aub[y * 12 + x / 8] |= uint8_t(0x80 >> (x % 8));
    return p;
}

}  // namespace

const PATTERN96 PCR_Hatch600[kHatchStyles] = {MakeHatch(0), MakeHatch(1), MakeHatch(2),
                                              MakeHatch(3), MakeHatch(4), MakeHatch(5)};
const PATTERN96 PCR_HollowBrush = {};
