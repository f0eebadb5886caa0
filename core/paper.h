// The paper table: the printable frame of every paper code at 600 dpi.
#pragma once

#include <cstdint>

// Width in pixels, height in rows, bytes per frame row (a multiple of 4).
struct PAPERENTRY {
    uint32_t ulWidth;
    uint32_t ulHeight;
    uint32_t ulRowBytes;
};
inline constexpr int kPaperCodes = 16;
// Paper code of a custom page: its size comes from the print information.
inline constexpr uint16_t kCustomPaper = 15;
extern const PAPERENTRY PaperTable[kPaperCodes];
