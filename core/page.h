// PAGE: the part of the frame context that does not depend on the edition.
// The raster engine and the printer output receive it (or the view of it
// they use) from their callers: the band frame of the page, the output
// channel, the render state and the job's page settings. FRAME
// (core/frame.h) adds the edition's texts and its print information copy.
//
// The record lives only in memory, so it uses natural alignment and native
// pointers and handles (no wire layout depends on it).
#pragma once

#include <cstdint>

#include "core/page_fault.h"
#include "platform/platform.h"

inline constexpr int kMaxBands = 2291;
inline constexpr int kGlyphSlots = 4096;
inline constexpr int kPatternSlots = 256;
inline constexpr int kGreyLevels = 256;
inline constexpr int kPageOriginSlots = 1000;
inline constexpr int kMaxPosterTiles = 6;
inline constexpr uint32_t kOutBufferSize = 4096;
inline constexpr uint32_t kDLBufferSize = 0x400000;     // display-list buffer, 4 MiB
inline constexpr uint32_t kDLOverflowLimit = 0x3FE000;  // interpret before reaching this
inline constexpr uint32_t kVectorPathLimit = 0x80000;   // vector path below this many bytes
inline constexpr uint32_t kPatternBytes = 1152;         // 96 x 96 pixels, 1 bit

// The poster setting as the frame keeps it (usPosterSize; the senders get
// its low byte): up to 100 the tiles per side of an n x n poster; above 100
// the poster marker with (value - 100) tiles across a single row of sheets.
inline uint32_t PosterTilesPerSide(uint32_t ulPosterSize) {
    return ulPosterSize > 100 ? ulPosterSize - 100u : ulPosterSize;
}
inline uint32_t PosterTileRows(uint32_t ulPosterSize) {
    return ulPosterSize > 100 ? 1u : PosterTilesPerSide(ulPosterSize);
}

struct POSTERTILE {
    uint16_t usByteOffset;  // byte at which the tile column starts within a frame row
};

// The band frame buffer of the page: one address-space reservation, bands
// committed on demand (core/bands.h).
struct BANDFRAME {
    uint32_t ulBandBytes;                // usFrameStride x usBandHeight
    uint8_t* lpFrameBuffer;              // base of the page's reservation; NULL when no page is open
    uint8_t abBandCommitted[kMaxBands];  // 1 once the band's memory is committed
    uint8_t abBandPlain[kMaxBands];      // pattern-free mark of the band
    uint8_t* alpBand[kMaxBands];         // address of the committed band
    uint32_t ulReserveBytes;  // address space the page's geometry needs
    uint32_t ulHeldReserveBytes;  // size of the reservation at lpFrameBuffer
    uint32_t ulPageBytes;     // usFrameStride x ulFrameHeight
    uint32_t ulFrameHeight;   // rows of the frame
    uint16_t usBandHeight;    // rows per band as rendered
    uint16_t usBandHeightBase;  // rows per transmitted band
    uint16_t usFrameStride;   // bytes per frame row, a multiple of 4
    uint8_t bCommitFailed;    // a band's commit failed since the record last took it
};

// The buffered output channel to the spooler (output/channel.h).
struct OUTCHANNEL {
    DWORD ulBytesWritten;  // count reported by WritePrinter; never examined
    HANDLE hPrinter;       // spooler printer handle; NULL when no stream is written
    uint32_t ulOutCount;   // bytes waiting in aubOutBuffer (below 4096 between calls)
    int32_t lSpoolOpen;    // > 0: output accepted
    uint8_t aubOutBuffer[kOutBufferSize];
    // Output held back while a vector page is translated (sent or dropped
    // as a whole once the page is complete).
    uint8_t* lpHoldBuffer;
    uint32_t ulHoldCount;
    uint32_t ulHoldCap;
    uint8_t bHold;
    uint8_t bHoldFailed;  // the held output did not fit in memory
    // Why the channel closed on a failure (PAGEFAULTCAUSE; 0: it did not):
    // a write, a page start or a page end the spooler refused.
    uint16_t usChannelFault;
};

// What the raster engine draws with besides the current code and runner
// (raster/rop.h): the display list's ROP3 code, the brush pattern and the
// pen.
struct RENDERREC;
using PFNRENDER = void (*)(RENDERREC* rec);

struct RENDERSTATE {
    uint8_t ubRop;
    uint8_t ubRopEffective;
    uint8_t ubRopCode;        // ubRopEffective in ink polarity: what the runner applies
    PFNRENDER pfRenderFunc;   // the runner chosen for ubRopEffective (NULL: none yet)
    uint8_t ubPenStyle;
    uint16_t usStylePhase;
    int16_t sPenPhase;
    uint8_t* lpCurPattern;    // current brush pattern (may be NULL)
    uint8_t* lpHatchPattern;  // hatch work buffer
    uint8_t aubHatchFore[4];  // blue, green, red, darkness
    uint8_t aubHatchBack[4];
};

struct PAGE : BANDFRAME, OUTCHANNEL, RENDERSTATE {
    // ------------------------------------------------------------ band codes
    // What the FBB band code remembers from band to band of the job: the
    // distances (negated) and the match lengths of its last search; all zero
    // until the first search. The band sender hands them to the coder.
    int32_t alFbbOffsets[64];
    int32_t alFbbMaxMatch[64];
    // PCL5e rows: 1 = compact choice (the smallest method of each row), 0 =
    // the designed stream. Read from the settings at the start of the job.
    uint8_t ubPclRows;
    // Run-length codes: 1 when the run map was no larger than the row code
    // in the band coded last. The band sender codes that one first and
    // gives the other up at its length (speed only: the choice is the same).
    uint8_t bRunMapLead;

    // --------------------------------------------------------- page pipeline
    uint16_t usLastChunkLen;  // length of the last chunk appended
    uint8_t bPartFlushed;     // page interpreted in pieces
    uint8_t ubEmulation;      // emulation code 0..5
    uint8_t bDLOverflow;      // display list overflowed: forces the raster path
    uint8_t bVectorPath;      // 1 while the vector interpreter runs
    uint8_t* lpScanPtr;       // scan-line accumulator of the vector path
    uint8_t* lpScanBuffer;
    uint32_t ulScanStartX;
    uint32_t ulScanStartY;
    uint32_t ulScanLastX;
    uint32_t ulScanLastY;
    uint32_t ulScanWords;
    uint32_t ulDLSize;        // bytes held in the display-list buffer
    uint8_t* lpDLBuffer;      // where records are appended
    uint8_t* lpDLBase;        // the display-list buffer (kDLBufferSize bytes)
    uint16_t usCurY;          // interpreter registers kept between pieces of a page
    uint16_t usCurX;
    uint16_t usCurX2;
    uint16_t usCurHeight;
    uint16_t usCurGlyph;
    uint16_t usResolution;    // 300, 600 or 1200
    uint8_t bResumeParse;     // next interpretation continues the page
    uint16_t usPaperSize;     // paper code 0..15
    uint32_t ulBrush;         // current brush id kept between pieces

    // ---------------------------------------------------------------- caches
    uint8_t* alpGlyph[kGlyphSlots];  // [u16 rows][u16 width][bits]
    uint8_t abGlyphSent[kGlyphSlots];
    uint8_t* alpUserPattern[kPatternSlots];
    uint8_t* alpGreyPattern[kGreyLevels];
    uint8_t abGreyPatternSent[kGreyLevels];
    POSTERTILE aPosterTile[kMaxPosterTiles][kMaxPosterTiles];

    // ------------------------------------------- job settings from the PINFO
    uint16_t usCopies;
    uint16_t usReserved44;
    uint16_t usPaperType;
    uint16_t usReserved20;
    uint16_t usHalftoneMode;  // 1 = photo halftone screen
    uint16_t usDensity;
    uint16_t usRetMode;
    uint16_t usTonerSave;
    uint16_t usPowerSave;
    uint16_t usPaperSource;
    uint16_t usAltitude;
    uint16_t usPagesPerSheet;
    uint16_t usSheetPageCount;  // logical pages on the open sheet
    uint8_t bJobHeaderPending;
    uint8_t bJobHeaderWritten;

    // ---------------------------------------------------------- job features
    HANDLE hOverlayFile;
    HANDLE hWatermarkFile;
    HANDLE hBookletStore;
    HANDLE hOrderStore;
    uint32_t ulOverlayMode;
    uint32_t ulOverlayParam;
    uint16_t usWatermarkMode;
    uint16_t usBooklet;
    uint32_t ulBookletPages;
    uint32_t ulBookletPageStart;
    uint32_t ulBookletPageEnd;
    uint16_t usReverseOrder;
    uint32_t ulOrderPages;
    uint32_t ulOrderPageStart;
    uint32_t ulOrderPageEnd;
    uint32_t ulFirstPageSourceFlag;
    uint8_t bDocStarted;
    uint16_t usPosterSize;  // tiles per side; above 100: (value - 100) with the poster marker
    uint16_t usPosterOverlap;
    uint16_t usCustomWidth;
    uint16_t usCustomHeight;
    uint16_t usMediaParam;
    uint32_t ulReserved1192;
    uint32_t ulReserved1196;
    uint32_t ulReserved1200;
    uint16_t usPageParam1204;
    uint16_t usPageParam1206;
    int16_t ausPageOriginY[kPageOriginSlots];
    int16_t ausPageOriginX[kPageOriginSlots];
    uint16_t ausPageOrientation[kPageOriginSlots];
    uint16_t ausPageCopies[kPageOriginSlots];  // each stored page's copy count
    uint32_t ulJamRecovery;
    uint32_t ulBorder;
    int16_t usOriginY;  // origin of the current logical page (N-up cell)
    int16_t usOriginX;
    uint16_t usSheetOrientation;
    uint16_t usOrientation;
    uint32_t ulNupOrder;
    uint32_t ulTimeout;
    uint32_t ulReserved1248;
    uint32_t ulReserved1212;
    uint32_t ulWatermarkFirstOnly;
    uint32_t ulReprint;
    uint32_t ulRotate180;
    uint32_t ulPageCount;  // pages emitted in the job
    uint32_t ulDuplexMode;
    uint32_t bSpoolJob;    // the job's temporary page-store file exists
    uint32_t ulOverlaySize;

    // ---------------------------------------------------------- failures
    uint32_t ulPageInProgress;  // page of the job being started, stored, drawn or replayed
    PAGEFAULT fault;            // the first page that could not be printed whole
};

// Records a failure on the page in progress. The first one of the job is
// kept, except that a page lost replaces a page printed in a degraded form.
inline void NotePageFault(PAGE* f, uint16_t usCause) {
    if (f == nullptr) return;
    const uint16_t held = f->fault.usCause;
    if (held != kFaultNone && !(PageFaultDegraded(held) && !PageFaultDegraded(usCause))) return;
    f->fault.usCause = usCause;
    f->fault.ulPage = f->ulPageInProgress != 0 ? f->ulPageInProgress : 1;
}

// Records a refusal of the job's settings or data: as NotePageFault, but
// before the first page it names the document (page 0).
inline void NoteRefusal(PAGE* f, uint16_t usCause) {
    NotePageFault(f, usCause);
    if (f != nullptr && f->fault.usCause == usCause) f->fault.ulPage = f->ulPageInProgress;
}

// Takes the failures the band frame and the channel keep into the record.
// True while no page of the job was lost; with bDegraded also while none
// was printed in a degraded form.
inline bool PageWhole(PAGE* f, bool bDegraded = true) {
    if (f->bCommitFailed) {
        NotePageFault(f, kFaultBandCommit);
        f->bCommitFailed = 0;
    }
    if (f->usChannelFault != kFaultNone) NotePageFault(f, f->usChannelFault);
    const uint16_t cause = f->fault.usCause;
    return cause == kFaultNone || (!bDegraded && PageFaultDegraded(cause));
}
