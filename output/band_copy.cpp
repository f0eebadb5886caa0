// Preparing bands for sending: widening into TZPL rows and rotating by 180
// degrees.
#include <cstring>

#include "core/page.h"
#include "core/paper.h"
#include "output/band_senders.h"

uint16_t TzplExtRowBytes(uint16_t usResolution) {
    switch (usResolution) {
        case 300: return 308;
        case 600: return 620;
        case 1200: return 1240;
        default: return 0;
    }
}

uint16_t PageBandCount(const PAGE* f) {
    if (f == nullptr || f->usBandHeightBase == 0) return 0;
    uint16_t n = static_cast<uint16_t>((f->ulFrameHeight + f->usBandHeightBase - 1) / f->usBandHeightBase);
    return n > kMaxBands ? static_cast<uint16_t>(kMaxBands) : n;
}

uint32_t RotatedPageWidth(const PAGE* f) {
    uint32_t frameWidth = 8u * f->usFrameStride;
    uint32_t width = frameWidth;
    if (f->usPaperSize == kCustomPaper) {
        // The custom size is taken as it is at 300 dpi, as the frame geometry does.
        width = f->usResolution == 1200 ? 2u * f->usCustomWidth : f->usCustomWidth;
    } else if (f->usPaperSize < kPaperCodes) {
        width = PaperTable[f->usPaperSize].ulWidth;
        if (f->usResolution == 300) width /= 2;
        if (f->usResolution == 1200) width *= 2;
    }
    return width < frameWidth ? width : frameWidth;
}

void CopyBandToExtBand(const uint8_t* pBand, uint8_t* pExt, uint16_t usRows, uint16_t usStride,
                       uint16_t usExtRowBytes) {
    // Each row once: its bytes inverted a word at a time, the rest of the
    // extended row white (0xFF).
    const uint16_t copy = usStride < usExtRowBytes ? usStride : usExtRowBytes;
    // The band was drawn before the page's other bands: its rows come from
    // memory no cache holds any more, so rows a few ahead are asked for early.
    constexpr uint16_t kAhead = 4;
    for (uint16_t r = 0; r < usRows; ++r) {
        const uint8_t* src = pBand + static_cast<size_t>(r) * usStride;
        if (r + kAhead < usRows)
            for (uint16_t at = 0; at < copy; at += 64) __builtin_prefetch(src + size_t{kAhead} * usStride + at);
        uint8_t* dst = pExt + static_cast<size_t>(r) * usExtRowBytes;
        uint16_t i = 0;
        for (; i + 8 <= copy; i += 8) {
            uint64_t w;
            std::memcpy(&w, src + i, 8);
            w = ~w;
            std::memcpy(dst + i, &w, 8);
        }
        for (; i < copy; ++i) dst[i] = static_cast<uint8_t>(~src[i]);
        if (copy < usExtRowBytes) std::memset(dst + copy, 0xFF, usExtRowBytes - copy);
    }
}

static uint8_t BitReverse(uint8_t b) {
    b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
    b = static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
    return b;
}

// Writes the first ulWidth pixels of a row mirrored: output pixel x is input
// pixel ulWidth - 1 - x. At most usOutBytes bytes are written.
static void MirrorRow(const uint8_t* row, uint8_t* out, uint32_t ulWidth, uint16_t usOutBytes,
                      bool bInvert) {
    const uint32_t w = (ulWidth + 7) / 8;
    const uint32_t v = ulWidth % 8;
    const uint32_t n = w < usOutBytes ? w : usOutBytes;
    for (uint32_t j = 0; j < n; ++j) {
        uint32_t bits = static_cast<uint32_t>(row[w - 1 - j]) >> v;
        if (j + 1 < w) bits |= static_cast<uint32_t>(row[w - 2 - j]) << (8 - v);
        uint8_t b = BitReverse(static_cast<uint8_t>(bits));
        out[j] = bInvert ? static_cast<uint8_t>(~b) : b;
    }
}

void CopyBandToExtBand180(const PAGE* f, const uint8_t* pBand, const uint8_t* pPrevBand, uint8_t* pExt,
                          uint16_t usRows, uint16_t usStride, uint16_t usExtRowBytes,
                          uint8_t ubEmulation) {
    const bool tzpl = IsTzplEmulation(ubEmulation);
    std::memset(pExt, tzpl ? 0xFF : 0x00, static_cast<size_t>(usRows) * usExtRowBytes);
    if (f == nullptr || usRows == 0) return;
    uint32_t split = f->ulFrameHeight % usRows;  // rows of the page in its last band
    if (split == 0) split = usRows;
    uint32_t width = RotatedPageWidth(f);
    if (width > 8u * usStride) width = 8u * usStride;
    for (uint32_t r = 0; r < usRows; ++r) {
        const uint8_t* src;
        if (r < split)
            src = pBand != nullptr ? pBand + static_cast<size_t>(split - 1 - r) * usStride : nullptr;
        else
            src = pPrevBand != nullptr
                      ? pPrevBand + static_cast<size_t>(usRows - 1 - (r - split)) * usStride
                      : nullptr;
        if (src != nullptr)
            MirrorRow(src, pExt + static_cast<size_t>(r) * usExtRowBytes, width, usExtRowBytes, tzpl);
    }
}
