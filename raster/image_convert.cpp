// Image conversions: pixel masks, row sizes, replication tables, palette
// intensities and darkness, source lines to darkness lines, mirroring and
// the quarter turn of 1-bit bitmaps.
#include <algorithm>
#include <cstring>

#include "core/bytes.h"
#include "raster/brush.h"
#include "raster/image.h"

namespace {

// Pixel i of a source row at the given depth.
inline uint8_t PixelValue(const uint8_t* lpRow, uint32_t i, uint8_t ubDepth) {
    // Pixels are packed from the most significant bit or nibble down: 1-bit pixel 10 is bit 5 of
    // byte 1, and 4-bit pixel 0 is the high nibble of byte 0.
    switch (ubDepth) {
    case 1: return (lpRow[i >> 3] >> (7 - (i & 7))) & 1;
    case 4: return (i & 1) ? (lpRow[i >> 1] & 0x0F) : (lpRow[i >> 1] >> 4);
    default: return lpRow[i];
    }
}

inline void SetPixelValue(uint8_t* lpRow, uint32_t i, uint8_t ubDepth, uint8_t v) {
    switch (ubDepth) {
    case 1: {
        // Selects the bit that PixelValue reads for i, so a value written here reads back from the
        // same index.
        const uint8_t m = ByteBitTable[7 - (i & 7)];
        lpRow[i >> 3] = v ? (lpRow[i >> 3] | m) : (lpRow[i >> 3] & ~m);
        break;
    }
    case 4:
        // The neighbouring pixel's nibble is kept. v is not masked, so it must be below 16, as
        // 4-bit values from PixelValue are.
        lpRow[i >> 1] = (i & 1) ? uint8_t((lpRow[i >> 1] & 0xF0) | v) : uint8_t((lpRow[i >> 1] & 0x0F) | (v << 4));
        break;
    default: lpRow[i] = v; break;
    }
}

// n copies of v; short runs (the usual replication counts) without a call.
inline void Repeat(uint8_t* p, uint8_t v, uint32_t n) {
    if (n <= 8) {
        for (uint32_t k = 0; k < n; ++k) p[k] = v;
    } else {
        std::memset(p, v, n);
    }
}

}  // namespace

const uint32_t BitTable[32] = {
    0x80000000, 0x40000000, 0x20000000, 0x10000000, 0x08000000, 0x04000000, 0x02000000, 0x01000000,
    0x00800000, 0x00400000, 0x00200000, 0x00100000, 0x00080000, 0x00040000, 0x00020000, 0x00010000,
    0x00008000, 0x00004000, 0x00002000, 0x00001000, 0x00000800, 0x00000400, 0x00000200, 0x00000100,
    0x00000080, 0x00000040, 0x00000020, 0x00000010, 0x00000008, 0x00000004, 0x00000002, 0x00000001,
};
const uint8_t ByteBitTable[8] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};

IMAGEHEADER ReadImageHeader(const uint8_t* p) {
    return IMAGEHEADER{p[0], p[1], p[2], p[3], GetLE16(p + 4), GetLE16(p + 6), GetLE16(p + 8), GetLE16(p + 10)};
}

uint32_t ImageRowBytes(uint8_t ubDepth, uint32_t ulSkip, uint32_t ulWidth) {
    switch (ubDepth) {
    // Skipped pixels take up room in the row: skip 3 and width 30 make 33 bits, hence 8 bytes.
    case 1: return 4 * ((ulSkip + ulWidth + 31) / 32);
    case 4: return 4 * ((4 * ulWidth + 31) / 32);
    case 8: return (ulWidth + 3) & ~3u;
    default: return 0;
    }
}

uint32_t ImagePaletteBytes(uint8_t ubDepth, uint8_t bPalette) {
    switch (ubDepth) {
    case 1: return bPalette ? 8 : 0;
    case 4: return 64;
    default: return 0;
    }
}

void BuildReplicationTable(uint16_t* lpRep, uint32_t n, uint32_t w) {
    // Differences of running starts add up to exactly w, so rounding leaves no gap at the end.
    // With n = 3 and w = 8 the starts 0, 2, 5, 8 give 2, 3, 3; with n = 4 and w = 2 the entries
    // are 0, 1, 0, 1.
    for (uint32_t i = 0; i < n; ++i) lpRep[i] = uint16_t(ImageLineStart(i + 1, n, w) - ImageLineStart(i, n, w));
}

uint32_t ImageLineStart(uint32_t k, uint32_t m, uint32_t h) {
    return m ? uint32_t(uint64_t(k) * h / m) : 0;
}

void SetPaletteIntensities(uint8_t* lpPalette, uint16_t usColours) {
    // Must run before BuildToneTable, which takes the intensity of a palette colour from this
    // fourth byte.
    for (uint16_t i = 0; i < usColours; ++i) lpPalette[4 * i + 3] = ColorIntensity(lpPalette + 4 * i);
}

void BuildToneTable(PAGE* f, uint8_t* aubTone, const uint8_t* lpPalette, uint8_t ubDepth) {
    const uint8_t* remap = ChangeBrushId[RemapRow(f)];
    for (int v = 0; v < 256; ++v) aubTone[v] = 0;
    switch (ubDepth) {
    case 1:
        if (lpPalette) {
            aubTone[0] = uint8_t(255 - remap[lpPalette[3]]);
            aubTone[1] = uint8_t(255 - remap[lpPalette[7]]);
        } else {
            aubTone[0] = uint8_t(255 - remap[0xFF]);
            aubTone[1] = uint8_t(255 - remap[0x00]);
        }
        break;
    case 4:
        // lpPalette is read without a null test here, unlike the 1-bit case, so 16 colours must be
        // present.
        for (int v = 0; v < 16; ++v) aubTone[v] = uint8_t(255 - remap[lpPalette[4 * v + 3]]);
        break;
    default:
        for (int v = 0; v < 256; ++v) aubTone[v] = uint8_t(255 - remap[v]);
        break;
    }
}

uint32_t ConvertPBitmap(const uint8_t* aubTone, const uint8_t* lpRow, uint8_t* lpLine, const uint16_t* lpRep,
                        uint32_t ulFirstPixel, uint16_t usCount, uint32_t ulStart, uint32_t ulLimit,
                        uint8_t ubDepth) {
    uint32_t j = ulStart;
    for (uint32_t i = 0; i < usCount && j < ulLimit; ++i) {
        // Cuts the last run at the limit: from index 5 with limit 32, two runs of 20 become 20 and
        // 7, and the loop ends at 32.
        const uint32_t ulRun = std::min<uint32_t>(lpRep[i], ulLimit - j);
        Repeat(lpLine + j, aubTone[PixelValue(lpRow, ulFirstPixel + i, ubDepth)], ulRun);
        j += ulRun;
    }
    return j;
}

uint32_t ConvertLBitmap(const uint8_t* aubTone, const uint8_t* lpData, uint8_t* lpLine, const uint16_t* lpRep,
                        uint32_t ulRowBytes, uint32_t ulFirstPixel, uint16_t usCount, uint16_t usSrcWidth,
                        uint16_t usLine, uint32_t ulStart, uint32_t ulLimit, uint8_t ubDepth) {
    const uint32_t ulColumn = ulFirstPixel + usSrcWidth - 1 - usLine;
    uint32_t j = ulStart;
    for (uint32_t i = 0; i < usCount && j < ulLimit; ++i) {
        const uint32_t ulRun = std::min<uint32_t>(lpRep[i], ulLimit - j);
        Repeat(lpLine + j, aubTone[PixelValue(lpData + size_t(i) * ulRowBytes, ulColumn, ubDepth)], ulRun);
        j += ulRun;
    }
    return j;
}

void MirrorBitmap(uint8_t* lpData, uint8_t ubLeftSkip, uint8_t ubDepth, uint8_t bPalette, uint16_t usRows,
                  uint16_t usWidth) {
    if (ubDepth != 1 && ubDepth != 4 && ubDepth != 8) return;
    // The row size below has to use the same skip as the code that later reads the rows, or every
    // row after the first would be misplaced.
    const uint32_t ulSkip = ubDepth == 1 ? ubLeftSkip : 0;
    const uint32_t ulRowBytes = ImageRowBytes(ubDepth, ulSkip, usWidth);
    uint8_t* lpRow = lpData + ImagePaletteBytes(ubDepth, bPalette);
    for (uint32_t r = 0; r < usRows; ++r, lpRow += ulRowBytes) {
        if (ubDepth == 8) {
            // Only the pixels are reversed; the padding bytes stay at the row's end.
            std::reverse(lpRow, lpRow + usWidth);
            continue;
        }
        // Swaps pairs from both ends inwards. With skip 2 and width 5, pixels 2 and 6 then 3 and 5
        // change places, and pixel 4 stays; widths 0 and 1 do nothing.
        for (uint32_t a = ulSkip, b = ulSkip + usWidth; a + 1 < b; ++a) {
            --b;
            const uint8_t va = PixelValue(lpRow, a, ubDepth);
            SetPixelValue(lpRow, a, ubDepth, PixelValue(lpRow, b, ubDepth));
            SetPixelValue(lpRow, b, ubDepth, va);
        }
    }
}

void RotateLandBitmap(const uint8_t* lpSrc, uint8_t* lpDst, uint16_t usRows, uint16_t usWidth, uint8_t ubLeftSkip) {
    const uint32_t ulSrcBytes = ImageRowBytes(1, ubLeftSkip, usWidth);
    const uint32_t ulDstBytes = ImageRowBytes(1, 0, usRows);
    for (uint32_t r = 0; r < usWidth; ++r) {
        uint8_t* lpOut = lpDst + size_t(r) * ulDstBytes;
        // The loop below only sets bits, so white pixels and padding depend on this clearing. The
        // two buffers must not overlap, since source rows are still being read.
        std::memset(lpOut, 0, ulDstBytes);
        // Byte and mask stay fixed for the whole destination row: skip 3, width 10 and r = 0 give
        // column 12, byte 1, mask 0x08.
        const uint32_t ulColumn = ubLeftSkip + usWidth - 1 - r;
        const uint32_t ulByte = ulColumn >> 3;
        const uint8_t ubMask = ByteBitTable[7 - (ulColumn & 7)];
        for (uint32_t k = 0; k < usRows; ++k) {
            if (lpSrc[size_t(k) * ulSrcBytes + ulByte] & ubMask) lpOut[k >> 3] |= ByteBitTable[7 - (k & 7)];
        }
    }
}
