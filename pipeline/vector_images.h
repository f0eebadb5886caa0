// Image records on the vector path: every image becomes 1-bit bitmaps sent
// to the printer (WriteBitmapToPrinter) with the effective ROP3. Black-and-
// white bitmaps at their own size go as they are (turned a quarter when the
// record asks); everything else is scaled and screened as on the raster
// path. The display list is not changed: a mirrored image is mirrored in a
// copy, so the page can still be drawn on the raster path afterwards.
#pragma once

#include <cstdint>

enum class VectorImage : uint8_t {
    Sent,      // drawn (or nothing of it on the page)
    Stop,      // an unsupported depth: the page ends here, as on the raster path
    NoMemory,  // a working buffer could not be allocated: nothing was sent
};

// lpRecord: the 12-byte header after the DL_Image opcode (the whole record is
// present). *ppNext receives the byte after the image data.
// Sends usRows rows (ulRowBytes apart, ink polarity) at (usLeft, usTop) with
// the effective ROP3, pixels usSkip .. usSkip + usWidth - 1 of each row on
// columns usLeft + usSkip on; rows below the frame are left out. False when
// memory runs out.
bool SendBitmap(const uint8_t* lpBits, uint16_t usTop, uint16_t usLeft, uint16_t usWidth, uint16_t usRows,
                uint8_t ubSkip, uint32_t ulRowBytes);

VectorImage RenderingImage_GEU(uint8_t* lpRecord, uint8_t** ppNext);

uint8_t* ColorDepth1_GEU(uint8_t* lpData, uint8_t bRotate, uint8_t ubLeftSkip, uint8_t ubDepth, uint8_t bPalette,
                         uint16_t usSrcRows, uint16_t usSrcWidth, uint16_t usDstRows, uint16_t usDstWidth,
                         bool* pbOk);
uint8_t* ColorDepth4_GEU(uint8_t* lpData, uint8_t bRotate, uint8_t ubLeftSkip, uint8_t ubDepth, uint8_t bPalette,
                         uint16_t usSrcRows, uint16_t usSrcWidth, uint16_t usDstRows, uint16_t usDstWidth,
                         bool* pbOk);
uint8_t* ColorDepth8_GEU(uint8_t* lpData, uint8_t bRotate, uint8_t ubLeftSkip, uint8_t ubDepth, uint8_t bPalette,
                         uint16_t usSrcRows, uint16_t usSrcWidth, uint16_t usDstRows, uint16_t usDstWidth,
                         bool* pbOk);
bool StretchDibToDev_GEU(uint8_t* lpData, uint16_t usTop, uint16_t usLeft, uint8_t ubSkip, uint8_t ubDepth,
                         uint16_t usSrcRows, uint16_t usSrcWidth, uint16_t usDstRows, uint16_t usDstWidth,
                         uint16_t usPaletteBytes, uint8_t bRotate);
