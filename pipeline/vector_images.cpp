// Image records of a vector page sent as bitmaps.
#include "pipeline/vector_images.h"

#include <cstring>

#include "output/vector_commands.h"
#include "core/frame.h"
#include "core/memory.h"
#include "raster/image.h"

// Cuts the bitmap to the frame and passes the rest to WriteBitmapToPrinter. A bitmap that is empty
// or starts outside the frame counts as success, so false is left for a failed send. Only width
// and row count shrink; ulRowBytes stays the distance between source rows.
bool SendBitmap(const uint8_t* lpBits, uint16_t usTop, uint16_t usLeft, uint16_t usWidth, uint16_t usRows,
                uint8_t ubSkip, uint32_t ulRowBytes) {
    const FRAME* f = lpFrame;
    const uint32_t ulFrameWidth = 8u * f->usFrameStride;
    if (usTop >= f->ulFrameHeight || usRows == 0 || usWidth == 0 || uint32_t(usLeft) + ubSkip >= ulFrameWidth)
        return true;
    // Columns right of the frame are not sent either.
    if (uint32_t(usLeft) + ubSkip + usWidth > ulFrameWidth) usWidth = uint16_t(ulFrameWidth - usLeft - ubSkip);
    // Rows below the frame are not sent, as the raster path does not draw them.
    if (uint32_t(usTop) + usRows > f->ulFrameHeight) usRows = uint16_t(f->ulFrameHeight - usTop);
    // The byte count uses the clipped row count, so rows below the frame are not counted in the
    // data.
    return WriteBitmapToPrinter(lpFrame, usLeft, usTop, usWidth, usRows, ubSkip, uint16_t(ulRowBytes),
                                uint32_t(usRows) * ulRowBytes, 0, f->ubRopEffective, lpBits, f->usBandHeightBase,
                                f->ubEmulation);
}

// Scales and screens the image into a new 1-bit bitmap, then sends that through SendBitmap. The
// bitmap belongs to this method and is freed whether or not the send succeeds; lpData stays with
// the caller.
bool StretchDibToDev_GEU(uint8_t* lpData, uint16_t usTop, uint16_t usLeft, uint8_t ubSkip, uint8_t ubDepth,
                         uint16_t usSrcRows, uint16_t usSrcWidth, uint16_t usDstRows, uint16_t usDstWidth,
                         uint16_t usPaletteBytes, uint8_t bRotate) {
    const FRAME* f = lpFrame;
    if (usTop > f->ulFrameHeight) return true;
    IMAGEBITMAP bm;
    if (!StretchDibToBitmap(lpFrame, lpData, usTop, usLeft, ubSkip, ubDepth, usSrcRows, usSrcWidth, usDstRows, usDstWidth,
                            usPaletteBytes, bRotate, 8u * f->usFrameStride, f->ulFrameHeight, &bm))
        return false;
    // The conversion can succeed without producing a bitmap; there is then nothing to send or
    // free, and the image counts as done.
    if (bm.lpBits == nullptr) return true;
    // A quarter turn swaps the axes, so the destination row count becomes the width. The height
    // comes from bm.usRows, the rows actually produced.
    const uint16_t usWidth = bRotate ? usDstRows : usDstWidth;
    const bool bOk = SendBitmap(bm.lpBits, usTop, usLeft, usWidth, bm.usRows, ubSkip, bm.usRowBytes);
    FbGlobalFreePtr(bm.lpBits);
    return bOk;
}

// Chooses between screening, sending the rows directly and sending them turned. *pbOk is not
// written when a turned direct image has no rows or no columns, so the caller must set it to true
// beforehand. The returned end of the source data does not depend on the outcome.
uint8_t* ColorDepth1_GEU(uint8_t* lpData, uint8_t bRotate, uint8_t ubLeftSkip, uint8_t, uint8_t bPalette,
                         uint16_t usSrcRows, uint16_t usSrcWidth, uint16_t usDstRows, uint16_t usDstWidth,
                         bool* pbOk) {
    const FRAME* f = lpFrame;
    const uint32_t t = ImagePaletteBytes(1, bPalette);
    uint8_t* lpRows = lpData + t;
    const uint32_t ulRowBytes = ImageRowBytes(1, ubLeftSkip, usSrcWidth);
    uint8_t* lpEnd = lpRows + size_t(usSrcRows) * ulRowBytes;
    // Black on white at its own size goes as it is; white on black is
    // screened too, as the display list stays unchanged for the raster path.
    if (ImageOneBitForm(lpData, bPalette, usSrcRows, usSrcWidth, usDstRows, usDstWidth) != OneBitForm::Direct) {
        *pbOk = StretchDibToDev_GEU(lpData, f->usCurY, f->usCurX, ubLeftSkip, 1, usSrcRows, usSrcWidth, usDstRows,
                                    usDstWidth, uint16_t(t), bRotate);
    } else if (!bRotate) {
        *pbOk = SendBitmap(lpRows, f->usCurY, f->usCurX, usSrcWidth, usSrcRows, ubLeftSkip, ulRowBytes);
    } else if (usSrcRows && usSrcWidth) {
        // The turned bitmap has usSrcRows columns and usSrcWidth rows: 100 pixels by 40 rows
        // becomes 40 by 100. RotateLandBitmap is given the left skip, so the result is sent with
        // skip 0.
        const uint32_t ulTurnBytes = ImageRowBytes(1, 0, usSrcRows);
        uint8_t* lpTurn = static_cast<uint8_t*>(FbGlobalAllocPtr(GHND, size_t(ulTurnBytes) * usSrcWidth));
        if (lpTurn == nullptr) {
            *pbOk = false;
        } else {
            RotateLandBitmap(lpRows, lpTurn, usSrcRows, usSrcWidth, ubLeftSkip);
            *pbOk = SendBitmap(lpTurn, f->usCurY, f->usCurX, usSrcRows, usSrcWidth, 0, ulTurnBytes);
            FbGlobalFreePtr(lpTurn);
        }
    }
    return lpEnd;
}

// The rows follow a 64-byte palette, whose length is also passed on as usPaletteBytes. The left
// skip is ignored and 0 is used both for drawing and for the returned end.
uint8_t* ColorDepth4_GEU(uint8_t* lpData, uint8_t bRotate, uint8_t, uint8_t, uint8_t, uint16_t usSrcRows,
                         uint16_t usSrcWidth, uint16_t usDstRows, uint16_t usDstWidth, bool* pbOk) {
    *pbOk = StretchDibToDev_GEU(lpData, lpFrame->usCurY, lpFrame->usCurX, 0, 4, usSrcRows, usSrcWidth, usDstRows,
                                usDstWidth, 64, bRotate);
    return lpData + 64 + size_t(usSrcRows) * ImageRowBytes(4, 0, usSrcWidth);
}

// Passes a palette length of 0 and takes the rows as starting at lpData itself; otherwise it works
// as ColorDepth4_GEU does.
uint8_t* ColorDepth8_GEU(uint8_t* lpData, uint8_t bRotate, uint8_t, uint8_t, uint8_t, uint16_t usSrcRows,
                         uint16_t usSrcWidth, uint16_t usDstRows, uint16_t usDstWidth, bool* pbOk) {
    *pbOk = StretchDibToDev_GEU(lpData, lpFrame->usCurY, lpFrame->usCurX, 0, 8, usSrcRows, usSrcWidth, usDstRows,
                                usDstWidth, 0, bRotate);
    return lpData + size_t(usSrcRows) * ImageRowBytes(8, 0, usSrcWidth);
}

// Reads the header, mirrors a copy if asked and hands the data to the method for its depth.
// *ppNext is set before any return and always refers to the record, never to the mirrored copy,
// which is why the pointers returned by the ColorDepth methods are not used.
VectorImage RenderingImage_GEU(uint8_t* lpRecord, uint8_t** ppNext) {
    const IMAGEHEADER h = ReadImageHeader(lpRecord);
    uint8_t* lpData = lpRecord + 12;
    const uint32_t ulData = ImagePaletteBytes(h.ubBitsPerPixel, h.bPalette) +
                            uint32_t(h.usSrcRows) * ImageRowBytes(h.ubBitsPerPixel, h.ubLeftSkip, h.usSrcWidth);
    *ppNext = lpData + (h.ubBitsPerPixel == 24 ? 0 : ulData);
    // A 24-bit image draws nothing but lets the page go on, with *ppNext just after the header.
    // Other unsupported depths return Stop, on which VectorPage::Run drops the rest of the page.
    if (h.ubBitsPerPixel == 24) return VectorImage::Sent;
    if (h.ubBitsPerPixel != 1 && h.ubBitsPerPixel != 4 && h.ubBitsPerPixel != 8) return VectorImage::Stop;
    // Palettes get their intensities written in place (as on the raster
    // path, the same values again); mirroring works on a copy.
    uint8_t* lpCopy = nullptr;
    if (h.ubImageFlags & kImageMirror) {
        // The copy holds palette and rows in the same layout as the record, so the code below can
        // use either one through lpData. Mirroring comes before any quarter turn.
        lpCopy = static_cast<uint8_t*>(FbGlobalAllocPtr(GHND, ulData));
        if (lpCopy == nullptr) return VectorImage::NoMemory;
        std::memcpy(lpCopy, lpData, ulData);
        MirrorBitmap(lpCopy, h.ubLeftSkip, h.ubBitsPerPixel, h.bPalette, h.usSrcRows, h.usSrcWidth);
        lpData = lpCopy;
    }
    // This is the masked flag bit, so test it for zero or nonzero rather than comparing it with 1.
    const uint8_t bRotate = h.ubImageFlags & kImageRotate;
    bool bOk = true;
    switch (h.ubBitsPerPixel) {
    case 1:
        ColorDepth1_GEU(lpData, bRotate, h.ubLeftSkip, 1, h.bPalette, h.usSrcRows, h.usSrcWidth, h.usDstRows,
                        h.usDstWidth, &bOk);
        break;
    case 4:
        ColorDepth4_GEU(lpData, bRotate, h.ubLeftSkip, 4, h.bPalette, h.usSrcRows, h.usSrcWidth, h.usDstRows,
                        h.usDstWidth, &bOk);
        break;
    default:
        ColorDepth8_GEU(lpData, bRotate, h.ubLeftSkip, 8, h.bPalette, h.usSrcRows, h.usSrcWidth, h.usDstRows,
                        h.usDstWidth, &bOk);
        break;
    }
    // The copy can be released only now, because lpData points into it while the image is drawn.
    FbGlobalFreePtr(lpCopy);
    // Any false result is reported as NoMemory, which makes VectorPage::Run give up the page and
    // return null.
    return bOk ? VectorImage::Sent : VectorImage::NoMemory;
}
