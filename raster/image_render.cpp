// The image record: mirroring, the choice of depth, and the direct path of
// black-and-white bitmaps at their own size (the source of a span record).
#include <algorithm>
#include <cstring>

#include "core/page.h"
#include "core/memory.h"
#include "raster/image.h"
#include "raster/rop.h"

namespace {

uint32_t Rgb(const uint8_t* c) { return uint32_t(c[0]) | (uint32_t(c[1]) << 8) | (uint32_t(c[2]) << 16); }

// Draws rows of 1-bit source (ulRowBytes apart; pixel ubSkip of each row at
// column usLeft + ubSkip, ulBits pixels a row counted from pixel 0) as the S
// operand of the current ROP3. Rows below the frame are left out; a row too
// wide for 16-bit span edges is cut at the last column they can name (the
// frame is never that wide).
void DrawSourceBits(PAGE* f, const uint8_t* lpBits, uint32_t ulRowBytes, uint16_t usTop, uint16_t usLeft, uint8_t ubSkip,
                    uint32_t ulBits, uint32_t ulRows) {
    if (usTop >= f->ulFrameHeight) return;
    ulRows = std::min<uint32_t>(ulRows, f->ulFrameHeight - usTop);
    if (ulRows == 0 || ulBits <= ubSkip) return;
    const uint32_t ulMaxBits = 0xFFFFu - usLeft;
    uint8_t* lpCopy = nullptr;
    if (ulBits > ulMaxBits) {
        ulBits = ulMaxBits;
        const uint32_t ulCopyBytes = 4 * ((ulBits + 31) / 32);
        lpCopy = static_cast<uint8_t*>(FbGlobalAllocPtr(GHND, size_t(ulCopyBytes) * ulRows));
        if (!lpCopy) {
            NotePageFault(f, kFaultDrawing);
            return;
        }
        for (uint32_t r = 0; r < ulRows; ++r)
            std::memcpy(lpCopy + size_t(r) * ulCopyBytes, lpBits + size_t(r) * ulRowBytes, ulCopyBytes);
        lpBits = lpCopy;
    }
    RENDERREC rec{};
    rec.usTop = usTop;
    rec.usLeft = usLeft;
    rec.usRight = uint16_t(usLeft + ulBits);
    rec.usRows = uint16_t(ulRows);
    rec.lpSource = lpBits;
    rec.bLeft = ubSkip;
    rec.bPlainBand = 0;
    if (rec.usLeft < rec.usRight) DoRender(f, &rec);
    FbGlobalFreePtr(lpCopy);
}

// The halftone path, for an image whose top row is not below the frame.
void Halftone(PAGE* f, uint8_t* lpData, uint8_t ubSkip, uint8_t ubDepth, uint16_t usPaletteBytes, uint8_t bRotate,
              uint16_t usSrcRows, uint16_t usSrcWidth, uint16_t usDstRows, uint16_t usDstWidth) {
    if (f->usCurY > f->ulFrameHeight) return;
    StretchDibToDev(f, lpData, f->usCurY, f->usCurX, ubSkip, ubDepth, usSrcRows, usSrcWidth, usDstRows,
                    usDstWidth, usPaletteBytes, f->lpCurPattern, bRotate);
}

}  // namespace

OneBitForm ImageOneBitForm(const uint8_t* lpPalette, uint8_t bPalette, uint16_t usSrcRows, uint16_t usSrcWidth,
                           uint16_t usDstRows, uint16_t usDstWidth) {
    if (usSrcWidth != usDstWidth || usSrcRows != usDstRows) return OneBitForm::Halftone;
    if (!bPalette) return OneBitForm::Direct;
    const uint32_t c0 = Rgb(lpPalette), c1 = Rgb(lpPalette + 4);
    if (c0 == 0xFFFFFF && c1 == 0) return OneBitForm::Direct;
    if (c0 == 0 && c1 == 0xFFFFFF) return OneBitForm::Inverted;
    return OneBitForm::Halftone;
}

uint8_t* ColorDepth1(PAGE* f, uint8_t* lpData, uint8_t bRotate, uint8_t ubLeftSkip, uint8_t, uint8_t bPalette,
                     uint16_t usSrcRows, uint16_t usSrcWidth, uint16_t usDstRows, uint16_t usDstWidth) {
    const uint32_t t = ImagePaletteBytes(1, bPalette);
    uint8_t* lpRows = lpData + t;
    const uint32_t ulRowBytes = ImageRowBytes(1, ubLeftSkip, usSrcWidth);
    uint8_t* lpEnd = lpRows + size_t(usSrcRows) * ulRowBytes;

    // White-on-black rows are drawn inverted, in place.
    const OneBitForm form = ImageOneBitForm(lpData, bPalette, usSrcRows, usSrcWidth, usDstRows, usDstWidth);
    if (form == OneBitForm::Inverted)
        for (uint8_t* p = lpRows; p < lpEnd; ++p) *p = uint8_t(~*p);
    if (form == OneBitForm::Halftone) {
        Halftone(f, lpData, ubLeftSkip, 1, uint16_t(t), bRotate, usSrcRows, usSrcWidth, usDstRows, usDstWidth);
    } else if (!bRotate) {
        DrawSourceBits(f, lpRows, ulRowBytes, f->usCurY, f->usCurX, ubLeftSkip,
                       uint32_t(ubLeftSkip) + usSrcWidth, usSrcRows);
    } else if (usSrcRows && usSrcWidth) {
        // The quarter turn of the visible pixels: source column c becomes
        // row usSrcWidth - 1 - c, the left-clipped pixels fall below it.
        const uint32_t ulTurnBytes = ImageRowBytes(1, 0, usSrcRows);
        uint8_t* lpTurn = static_cast<uint8_t*>(FbGlobalAllocPtr(GHND, size_t(ulTurnBytes) * usSrcWidth));
        if (lpTurn) {
            RotateLandBitmap(lpRows, lpTurn, usSrcRows, usSrcWidth, ubLeftSkip);
            DrawSourceBits(f, lpTurn, ulTurnBytes, f->usCurY, f->usCurX, 0, usSrcRows, usSrcWidth);
            FbGlobalFreePtr(lpTurn);
        } else {
            NotePageFault(f, kFaultDrawing);
        }
    }
    return lpEnd;
}

uint8_t* ColorDepth4(PAGE* f, uint8_t* lpData, uint8_t bRotate, uint8_t, uint8_t, uint8_t, uint16_t usSrcRows,
                     uint16_t usSrcWidth, uint16_t usDstRows, uint16_t usDstWidth) {
    Halftone(f, lpData, 0, 4, 64, bRotate, usSrcRows, usSrcWidth, usDstRows, usDstWidth);
    return lpData + 64 + size_t(usSrcRows) * ImageRowBytes(4, 0, usSrcWidth);
}

uint8_t* ColorDepth8(PAGE* f, uint8_t* lpData, uint8_t bRotate, uint8_t, uint8_t, uint8_t, uint16_t usSrcRows,
                     uint16_t usSrcWidth, uint16_t usDstRows, uint16_t usDstWidth) {
    Halftone(f, lpData, 0, 8, 0, bRotate, usSrcRows, usSrcWidth, usDstRows, usDstWidth);
    return lpData + size_t(usSrcRows) * ImageRowBytes(8, 0, usSrcWidth);
}

uint8_t* ColorDepth24(PAGE*, uint8_t* lpData, uint8_t, uint8_t, uint8_t, uint8_t, uint16_t, uint16_t, uint16_t,
                      uint16_t) {
    return lpData;
}

uint8_t* RenderingImage(PAGE* f, uint8_t* lpRecord, int16_t, int16_t) {
    if (!f) return nullptr;
    const IMAGEHEADER h = ReadImageHeader(lpRecord);
    uint8_t* lpData = lpRecord + 12;
    if (h.ubImageFlags & kImageMirror)
        MirrorBitmap(lpData, h.ubLeftSkip, h.ubBitsPerPixel, h.bPalette, h.usSrcRows, h.usSrcWidth);
    const uint8_t bRotate = h.ubImageFlags & kImageRotate;
    using Depth = uint8_t* (*)(PAGE*, uint8_t*, uint8_t, uint8_t, uint8_t, uint8_t, uint16_t, uint16_t, uint16_t, uint16_t);
    Depth pfDepth = nullptr;
    switch (h.ubBitsPerPixel) {
    case 1: pfDepth = ColorDepth1; break;
    case 4: pfDepth = ColorDepth4; break;
    case 8: pfDepth = ColorDepth8; break;
    case 24: pfDepth = ColorDepth24; break;
    default: return nullptr;
    }
    if (f->bVectorPath && h.ubBitsPerPixel != 24) {
        // Vector path (1-bit bitmaps for the printer): with the vector drawing of images.
        return lpData + ImagePaletteBytes(h.ubBitsPerPixel, h.bPalette) +
               size_t(h.usSrcRows) * ImageRowBytes(h.ubBitsPerPixel, h.ubLeftSkip, h.usSrcWidth);
    }
    return pfDepth(f, lpData, bRotate, h.ubLeftSkip, h.ubBitsPerPixel, h.bPalette, h.usSrcRows, h.usSrcWidth,
                   h.usDstRows, h.usDstWidth);
}
