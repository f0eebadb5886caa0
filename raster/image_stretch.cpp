// Halftoned images: source lines converted to darkness, replicated to the
// destination size, screened with the image halftone screen and merged into
// the frame word by word under the current ROP3.
#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/bands.h"
#include "core/bytes.h"
#include "core/page.h"
#include "core/memory.h"
#include "raster/brush.h"
#include "raster/image.h"
#include "raster/rop.h"

namespace {

// Working memory of one image, freed when it goes out of scope.
class ImageBuffers {
public:
    ImageBuffers(size_t cbRep, size_t cbLine, size_t cbScreen)
        : lpRep_(static_cast<uint16_t*>(FbGlobalAllocPtr(GHND, cbRep))),
          lpLine_(static_cast<uint8_t*>(FbGlobalAllocPtr(GHND, cbLine))),
          lpScreen_(static_cast<uint8_t*>(FbGlobalAllocPtr(GHND, cbScreen))) {}
    ~ImageBuffers() {
        FbGlobalFreePtr(lpRep_);
        FbGlobalFreePtr(lpLine_);
        FbGlobalFreePtr(lpScreen_);
    }
    ImageBuffers(const ImageBuffers&) = delete;
    ImageBuffers& operator=(const ImageBuffers&) = delete;
    bool Ok() const { return lpRep_ && lpLine_ && lpScreen_; }
    uint16_t* Rep() const { return lpRep_; }
    uint8_t* Line() const { return lpLine_; }
    uint8_t* Screen() const { return lpScreen_; }

private:
    uint16_t* lpRep_;
    uint8_t* lpLine_;
    uint8_t* lpScreen_;
};

constexpr auto MakeBitReverse() {
    struct Table {
        uint8_t a[256];
    } t{};
    for (int v = 0; v < 256; ++v) {
        uint8_t r = 0;
        for (int b = 0; b < 8; ++b) r = uint8_t(r | (((v >> b) & 1) << (7 - b)));
        t.a[v] = r;
    }
    return t;
}
constexpr auto kBitReverse = MakeBitReverse();

// 32 halftoned pixels: bit 31 - b is set when darkness b exceeds threshold b.
inline uint32_t ScreenWord(const uint8_t* lpDark, const uint8_t* lpThreshold) {
#if defined(__SSE2__)
    // a > b exactly when the saturated difference a - b is not zero; the
    // byte masks give pixel b in bit b, which the byte reversal turns round.
    const __m128i z = _mm_setzero_si128();
    const __m128i d0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lpDark));
    const __m128i d1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lpDark + 16));
    const __m128i t0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lpThreshold));
    const __m128i t1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lpThreshold + 16));
    const uint32_t lo = ~uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(d0, t0), z))) & 0xFFFF;
    const uint32_t hi = ~uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(d1, t1), z))) & 0xFFFF;
    const uint32_t m = lo | (hi << 16);
    return (uint32_t(kBitReverse.a[m & 0xFF]) << 24) | (uint32_t(kBitReverse.a[(m >> 8) & 0xFF]) << 16) |
           (uint32_t(kBitReverse.a[(m >> 16) & 0xFF]) << 8) | kBitReverse.a[m >> 24];
#else
    uint32_t s = 0;
    for (int b = 0; b < 32; ++b) s |= uint32_t(lpDark[b] > lpThreshold[b]) << (31 - b);
    return s;
#endif
}

inline bool RopReadsPattern(uint8_t ubCode) { return ((ubCode >> 4) ^ ubCode) & 0x0F; }

}  // namespace

namespace {

// The screening of one image, shared by the frame merge (raster path) and
// the bitmap of the vector path: emit(y, word, s, mask) receives, for every
// destination row y and frame word of the image's columns, the 32 screened
// pixels s (1 = black) and the mask of the image's own pixels in the word.
// Rows at or beyond ulFrameHeight and columns at or beyond ulFrameWidth are
// left out. prepare(rowEnd) runs before the first row (false: draw nothing).
// Returns false when a working buffer cannot be allocated.
template <typename Prepare, typename Emit>
bool ScreenImage(PAGE* f, uint8_t* lpData, uint16_t usTop, uint16_t usLeft, uint8_t ubSkip, uint8_t ubDepth,
                 uint16_t usSrcRows, uint16_t usSrcWidth, uint16_t usDstRows, uint16_t usDstWidth,
                 uint16_t usPaletteBytes, uint8_t bRotate, uint32_t ulFrameWidth, uint32_t ulFrameHeight,
                 Prepare&& prepare, Emit&& emit) {
    uint8_t ubCellWidth = 0, ubCellHeight = 0;
    uint16_t usMatrixBytes = 0, usLcmWidth = 0, usLcmBytes = 0, usLcmWords = 0;
    const uint8_t* lpMatrix =
        GetHalftoneInfo(f, &ubCellWidth, &ubCellHeight, &usMatrixBytes, &usLcmWidth, &usLcmBytes, &usLcmWords);
    const uint32_t c = ubCellWidth;
    if (!lpMatrix || c == 0) return true;

    const uint32_t x0 = uint32_t(usLeft) + ubSkip;
    const uint32_t e = x0 % 32;
    const uint32_t xw = x0 - e;  // frame x of darkness index 0
    const uint32_t W = bRotate ? usDstRows : usDstWidth;
    const uint32_t H = bRotate ? usDstWidth : usDstRows;
    const uint32_t n = bRotate ? usSrcRows : usSrcWidth;
    const uint32_t m = bRotate ? usSrcWidth : usSrcRows;
    if (W == 0 || H == 0 || n == 0 || m == 0) return true;

    // The part of the destination inside the frame.
    const uint32_t ulRowEnd = std::min<uint32_t>(usTop + H, ulFrameHeight);
    const uint32_t ulXEnd = std::min<uint32_t>(x0 + W, ulFrameWidth);
    if (usTop >= ulRowEnd || x0 >= ulXEnd) return true;
    if (!prepare(ulRowEnd)) return true;

    // Darkness indices 0 .. ulLineBytes - 1 cover whole frame words.
    const uint32_t ulWord0 = xw / 32;
    const uint32_t ulWords = (ulXEnd + 31) / 32 - ulWord0;
    const uint32_t ulLineBytes = 32 * ulWords;
    ImageBuffers buf(size_t(n) * sizeof(uint16_t), ulLineBytes, size_t(c) * ulLineBytes);
    if (!buf.Ok()) {
        NotePageFault(f, kFaultDrawing);
        return false;
    }

    uint8_t* lpPalette = usPaletteBytes ? lpData : nullptr;
    if (lpPalette) SetPaletteIntensities(lpPalette, uint16_t(usPaletteBytes / 4));
    uint8_t aubTone[256];
    BuildToneTable(f, aubTone, lpPalette, ubDepth);
    BuildReplicationTable(buf.Rep(), n, W);
    // One threshold row per screen row, laid out across the line: the pixel
    // at darkness index j is black when its darkness exceeds it.
    for (uint32_t r = 0; r < c; ++r) {
        uint8_t* lpThr = buf.Screen() + size_t(r) * ulLineBytes;
        for (uint32_t j = 0; j < ulLineBytes; ++j) lpThr[j] = uint8_t(255 - lpMatrix[r * c + (xw + j) % c]);
    }

    const uint8_t* lpRows = lpData + usPaletteBytes;
    const uint32_t ulFirst = ubDepth == 1 ? ubSkip : 0;
    const uint32_t ulRowBytes = ImageRowBytes(ubDepth, ulFirst, usSrcWidth);
    uint8_t* lpLine = buf.Line();
    const uint32_t ulLastWord = ulWord0 + ulWords - 1;
    const uint32_t ulFirstMask = 0xFFFFFFFFu >> (x0 % 32);
    const uint32_t ulLastMask = (ulXEnd % 32) ? ~(0xFFFFFFFFu >> (ulXEnd % 32)) : 0xFFFFFFFFu;

    for (uint32_t k = 0; k < m; ++k) {
        const uint32_t ulY0 = usTop + ImageLineStart(k, m, H);
        if (ulY0 >= ulRowEnd) break;
        const uint32_t ulY1 = std::min<uint32_t>(usTop + ImageLineStart(k + 1, m, H), ulRowEnd);
        if (ulY1 <= ulY0) continue;  // dropped by shrinking
        std::memset(lpLine, 0, e);
        const uint32_t ulEnd =
            bRotate ? ConvertLBitmap(aubTone, lpRows, lpLine, buf.Rep(), ulRowBytes, ulFirst, uint16_t(n),
                                     usSrcWidth, uint16_t(k), e, ulLineBytes, ubDepth)
                    : ConvertPBitmap(aubTone, lpRows + size_t(k) * ulRowBytes, lpLine, buf.Rep(), ulFirst,
                                     uint16_t(n), e, ulLineBytes, ubDepth);
        std::memset(lpLine + ulEnd, 0, ulLineBytes - ulEnd);

        for (uint32_t y = ulY0; y < ulY1; ++y) {
            const uint8_t* lpThr = buf.Screen() + size_t(y % c) * ulLineBytes;
            for (uint32_t w = 0; w < ulWords; ++w) {
                const uint32_t ulWord = ulWord0 + w;
                uint32_t ulMask = 0xFFFFFFFFu;
                if (ulWord == ulWord0) ulMask &= ulFirstMask;
                if (ulWord == ulLastWord) ulMask &= ulLastMask;
                emit(y, ulWord, ScreenWord(lpLine + 32 * w, lpThr + 32 * w), ulMask);
            }
        }
    }
    return true;
}

}  // namespace

void StretchDibToDev(PAGE* f, uint8_t* lpData, uint16_t usTop, uint16_t usLeft, uint8_t ubSkip, uint8_t ubDepth,
                     uint16_t usSrcRows, uint16_t usSrcWidth, uint16_t usDstRows, uint16_t usDstWidth,
                     uint16_t usPaletteBytes, const uint8_t* lpPattern, uint8_t bRotate) {
    if (!f || !f->lpFrameBuffer || f->usBandHeight == 0) return;
    const uint8_t ubCode = f->ubRopCode;
    const bool bPattern = RopReadsPattern(ubCode);
    const bool bSourceCopy = ubCode == 0xCC;  // the usual case: the image replaces the frame
    const uint32_t ulStride = f->usFrameStride;
    auto prepare = [&](uint32_t ulRowEnd) {
        for (uint32_t b = usTop / f->usBandHeight; b <= (ulRowEnd - 1) / f->usBandHeight; ++b) {
            if (!AllocateBandMemory(f, uint16_t(b), 0)) return false;
        }
        return !(bPattern && !lpPattern);  // as the pattern runners: nothing to combine
    };
    ScreenImage(f, lpData, usTop, usLeft, ubSkip, ubDepth, usSrcRows, usSrcWidth, usDstRows, usDstWidth,
                usPaletteBytes, bRotate, 8u * f->usFrameStride, f->ulFrameHeight, prepare,
                [&](uint32_t y, uint32_t ulWord, uint32_t s, uint32_t ulMask) {
                    uint8_t* lpDest = f->lpFrameBuffer + size_t(y) * ulStride + 4 * size_t(ulWord);
                    const uint8_t* lpPatRow = bPattern ? lpPattern + (y % kPatternSize) * kPatternRowBytes : nullptr;
                    const uint32_t p = lpPatRow ? GetBE32(lpPatRow + 4 * (ulWord % 3)) : 0;
                    const uint32_t d = GetBE32(lpDest);
                    const uint32_t r = bSourceCopy ? s : SetRopImg(ubCode, s, p, d);
                    PutBE32(lpDest, (d & ~ulMask) | (r & ulMask));
                });
}

bool StretchDibToBitmap(PAGE* f, uint8_t* lpData, uint16_t usTop, uint16_t usLeft, uint8_t ubSkip, uint8_t ubDepth,
                        uint16_t usSrcRows, uint16_t usSrcWidth, uint16_t usDstRows, uint16_t usDstWidth,
                        uint16_t usPaletteBytes, uint8_t bRotate, uint32_t ulFrameWidth, uint32_t ulFrameHeight,
                        IMAGEBITMAP* pOut) {
    *pOut = IMAGEBITMAP{};
    const uint32_t W = bRotate ? usDstRows : usDstWidth;
    pOut->usRowBytes = uint16_t(ImageRowBytes(1, ubSkip, W));
    bool bAllocFailed = false;
    auto prepare = [&](uint32_t ulRowEnd) {
        pOut->usRows = uint16_t(ulRowEnd - usTop);
        pOut->lpBits = static_cast<uint8_t*>(FbGlobalAllocPtr(GHND, size_t(pOut->usRows) * pOut->usRowBytes));
        bAllocFailed = pOut->lpBits == nullptr;
        return !bAllocFailed;
    };
    const bool bOk = ScreenImage(
        f, lpData, usTop, usLeft, ubSkip, ubDepth, usSrcRows, usSrcWidth, usDstRows, usDstWidth, usPaletteBytes,
        bRotate, ulFrameWidth, ulFrameHeight, prepare, [&](uint32_t y, uint32_t ulWord, uint32_t s, uint32_t ulMask) {
            // Frame column 32 ulWord + i is bitmap bit 32 ulWord + i - usLeft.
            s &= ulMask;
            if (s == 0) return;
            uint8_t* lpRow = pOut->lpBits + size_t(y - usTop) * pOut->usRowBytes;
            const int64_t lBit0 = int64_t(ulWord) * 32 - usLeft;
            for (int i = 0; i < 32; ++i) {
                if (!(s & (0x80000000u >> i))) continue;
                const int64_t b = lBit0 + i;
                if (b >= 0 && b < int64_t(pOut->usRowBytes) * 8) lpRow[b / 8] |= uint8_t(0x80 >> (b % 8));
            }
        });
    if (!bOk || bAllocFailed) {
        FbGlobalFreePtr(pOut->lpBits);
        *pOut = IMAGEBITMAP{};
        return false;
    }
    return true;
}
