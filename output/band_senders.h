// The band senders behind ClippingFrameBuffer and PostClippingFrameBuffer:
// the senders of every page language, band compression and band records
// of the host-based languages, and the walks over a page's bands (normal,
// rotated by 180 degrees, poster tiles) that every page language shares.
#pragma once

#include <cstdint>

#include "core/page.h"
#include "output/emulation.h"

// ------------------------------------------- senders of the page languages
// (the rows of output/page_language.h)

void ClippingFrameBuffer_BITMAP(PAGE* pPage);
void ClippingFrameBuffer180_BITMAP(PAGE* pPage);
void PostClippingFrameBuffer_BITMAP(PAGE* pPage, uint8_t ubPosterSize);
void ClippingFrameBuffer_OLDGDI(PAGE* pPage);
void ClippingFrameBuffer180_OLDGDI(PAGE* pPage);
void PostClippingFrameBuffer_OLDGDI(PAGE* pPage, uint8_t ubPosterSize);
void ClippingFrameBuffer_PCL5e(PAGE* pPage);
void ClippingFrameBuffer180_PCL5e(PAGE* pPage);
void PostClippingFrameBuffer_PCL5e(PAGE* pPage, uint8_t ubPosterSize);
void ClippingFrameBuffer_PCLXL(PAGE* pPage);
void ClippingFrameBuffer180_PCLXL(PAGE* pPage);
void PostClippingFrameBuffer_PCLXL(PAGE* pPage, uint8_t ubPosterSize);

// ------------------------------------------------------- band compression
// Band codes of the band records.
enum : uint8_t {
    kBandCodeRunMapOldGdi = 4,
    kBandCodeRowRleOldGdi = 6,
    kBandCodeRunMap = 13,
    kBandCodeRowRle = 14,
    kBandCodeDict = 15,
    kBandCodeDictOldGdi = 16,
    kBandCodeFBB = 17,
    kBandCodeLZW77 = 18,
};

// Chooses and runs a compressor for one prepared band (TZPL rows inverted,
// OLDGDI rows in ink polarity) and writes its band record. pOut holds at
// least BandCodeBound(usRows, usRowBytes) bytes; pWork BandWorkSize(usRows,
// usRowBytes) bytes (needed for codes 0 and 2; for the run-length codes it
// saves coding the chosen band a second time), or null. Returns the data
// length written, 0 when nothing was sent.
uint32_t CompressOneBand(PAGE* pPage, uint8_t* pOut, const uint8_t* pIn, uint16_t usRows, uint16_t usRowBytes,
                         uint16_t usBandIndex, uint8_t* pWork, uint8_t bPlain, uint8_t ubEmulation);
uint32_t BandWorkSize(uint16_t usRows, uint16_t usRowBytes);
// Offset-search setting of the FBB code for a band of a page of usBands bands.
int FbbSearchForBand(uint16_t usBandIndex, uint16_t usBands);

// The TZPL band record header (11 bytes) or, for emulation code 5, the
// OLDGDI one (12 bytes); numbers big-endian.
void WriteBandHeader(OUTCHANNEL* pChannel, uint16_t usBandIndex, uint8_t ubCode, uint16_t usWidthPixels, uint16_t usRows,
                     uint32_t ulLength, uint8_t ubEmulation);
void WriteBandBuffer(OUTCHANNEL* pChannel, const uint8_t* pData, uint32_t ulLength);
uint32_t SwapLong(uint32_t ulValue);
uint16_t SwapInt(uint16_t usValue);

// ---------------------------------------------------------- band building
// TZPL row width in bytes at a resolution; 0 at any other than 300, 600, 1200.
uint16_t TzplExtRowBytes(uint16_t usResolution);
// Bands of the page: (ulFrameHeight + usBandHeightBase - 1) / usBandHeightBase
// in 16 bits, at most the size of the band table.
uint16_t PageBandCount(const PAGE* pPage);
// Width in pixels of the page as the rotated senders mirror it: the paper's
// width at the resolution, never more than the frame row.
uint32_t RotatedPageWidth(const PAGE* pPage);

// Fills pExt (usRows x usExtRowBytes) with white (0xFF) and copies each band
// row inverted into the start of its TZPL row, as far as the narrower of the
// two rows reaches.
void CopyBandToExtBand(const uint8_t* pBand, uint8_t* pExt, uint16_t usRows, uint16_t usStride,
                       uint16_t usExtRowBytes);
// One band of the page rotated by 180 degrees, from a frame band and the band
// above it (either may be NULL): white first (0xFF for TZPL, 0 otherwise),
// then the rows bottom up, each mirrored; TZPL rows inverted.
void CopyBandToExtBand180(const PAGE* pPage, const uint8_t* pBand, const uint8_t* pPrevBand, uint8_t* pExt,
                          uint16_t usRows, uint16_t usStride, uint16_t usExtRowBytes,
                          uint8_t ubEmulation);

// ------------------------------------------------------------ band walks
// Receives the bands of a page in increasing band index: each band holds
// usRows rows of usRowBytes bytes.
struct BANDSINK {
    void* pContext;
    // Start and end of a page whose bands are usRowBytes wide; may be NULL.
    void (*pfBeginPage)(void* pContext, uint16_t usRowBytes);
    void (*pfEndPage)(void* pContext);
    void (*pfBand)(void* pContext, uint16_t usIndex, const uint8_t* pBand, uint16_t usRows,
                   uint16_t usRowBytes, uint8_t bPlain);
};

// The page's committed bands as they are (ink polarity, usFrameStride bytes).
void WalkNormalBands(PAGE* pPage, const BANDSINK& sink);
// The page rotated by 180 degrees, bottom band first, built with
// CopyBandToExtBand180 for ubEmulation into rows of usRowBytes.
void WalkRotatedBands(PAGE* pPage, const BANDSINK& sink, uint8_t ubEmulation, uint16_t usRowBytes);
// Every poster tile as a page of its own (page header, bands, page tailer):
// the tile's bands that hold a black pixel, in ink polarity, marked not
// pattern-free.
void WalkPosterTiles(PAGE* pPage, const BANDSINK& sink, uint8_t ubPosterSize);
