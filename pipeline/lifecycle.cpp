// Page lifecycle of the frame context: initialisation, geometry, page start,
// display-list buffering with its overflow rule, end of page and the release
// of band memory, band commit on demand, close and abort.
#include "pipeline/lifecycle.h"

#include <algorithm>
#include <cstring>

#include "core/bands.h"
#include "core/chunk.h"
#include "core/frame.h"
#include "core/frame_registry.h"
#include "core/memory.h"
#include "core/paper.h"
#include "output/band_send.h"
#include "output/channel.h"
#include "output/page_framing.h"
#include "output/page_language.h"
#include "pipeline/job_settings.h"
#include "pipeline/raster_interp.h"
#include "pipeline/scan_line.h"
#include "pipeline/vector_interp.h"
#include "raster/brush.h"
#include "support/settings.h"

namespace {

// The widest row the band and image headers can describe.
constexpr uint32_t kMaxSentRowPixels = 0xFFFF;

void ResetDLBuffer(FRAME* f) {
    f->ulDLSize = 0;
    f->lpDLBuffer = f->lpDLBase;
    f->bPartFlushed = 0;
}

// The bytes of the record cut by the end of the display-list buffer, from
// where the interpreter stopped.
uint32_t CutRecordBytes(const FRAME* f, const uint8_t* pStop) {
    if (f->lpDLBuffer == nullptr || pStop == nullptr) return 0;
    return static_cast<uint32_t>(f->lpDLBuffer + f->ulDLSize - pStop);
}

// Moves the cut record to the start of the buffer, clearing the rest.
void KeepCutRecord(FRAME* f, uint32_t ulCut) {
    if (ulCut != 0) {
        uint8_t* pCut = f->lpDLBuffer + f->ulDLSize - ulCut;
        std::memmove(f->lpDLBuffer, pCut, ulCut);
        fbmemset(f->lpDLBuffer + ulCut, 0, f->ulDLSize - ulCut);
    }
    f->ulDLSize = ulCut;
}

// Clears a cut record that will not be drawn; empties the buffer.
void DropCutRecord(FRAME* f, uint32_t ulCut) {
    if (ulCut != 0) fbmemset(f->lpDLBuffer + f->ulDLSize - ulCut, 0, ulCut);
    f->ulDLSize = 0;
}

void FreeHatchPattern(FRAME* f) {
    if (f->lpHatchPattern == nullptr) return;
    if (f->lpCurPattern == f->lpHatchPattern) f->lpCurPattern = nullptr;
    FbGlobalFreePtr(f->lpHatchPattern);
}

// Frees the glyph, user-pattern and grey-pattern caches.
void FreeCaches(FRAME* f) {
    for (int i = 0; i < kGlyphSlots; ++i) {
        FbGlobalFreePtr(f->alpGlyph[i]);
        f->abGlyphSent[i] = 0;
    }
    for (int i = 0; i < kPatternSlots; ++i) {
        if (f->lpCurPattern == f->alpUserPattern[i]) f->lpCurPattern = nullptr;
        FbGlobalFreePtr(f->alpUserPattern[i]);
    }
    for (int i = 0; i < kGreyLevels; ++i) {
        if (f->lpCurPattern == f->alpGreyPattern[i]) f->lpCurPattern = nullptr;
        FbGlobalFreePtr(f->alpGreyPattern[i]);
        f->abGreyPatternSent[i] = 0;
    }
}

// End of sheet: band memory and the hatch work buffer go.
uint16_t ReleasePage(FRAME* f) {
    ReleaseBandMemory(f);
    FreeHatchPattern(f);
    return 1;
}

// Close (end of document) and abort: caches, band memory and the
// display-list buffer go.
uint16_t ShutDownFrame() {
    FRAME* f = lpFrame;
    if (f == nullptr) return 0;
    if (PageLanguage(f->ubEmulation).bVectorPath && f->usPosterSize == 0) ClearScanLine();
    // The hatch work buffer is freed on close too: a document that ends
    // while a sheet still holds it would otherwise leak it.
    FreeHatchPattern(f);
    FreeCaches(f);
    ReleaseBandMemory(f);
    FbGlobalFreePtr(f->lpDLBase);
    f->lpDLBuffer = nullptr;
    f->ulDLSize = 0;
    return 1;
}

}  // namespace

uint16_t ComputeFrameGeometry() {
    FRAME* f = lpFrame;
    if (f == nullptr) return 0;
    const uint16_t code = f->usPaperSize;
    if (code >= kPaperCodes) {
        OutputDebugString("[FB] paper code outside the paper table");
        NoteRefusal(f, kFaultPaperCode);
        return 0;
    }
    if (f->usResolution != 300 && f->usResolution != 600 && f->usResolution != 1200) {
        // Any other resolution has no band geometry and no printer mode: the
        // page header would announce a resolution the printer cannot print.
        OutputDebugString("[FB] resolution other than 300, 600 or 1200 dpi refused");
        NoteRefusal(f, kFaultResolution);
        return 0;
    }
    const PAGELANGUAGE& language = PageLanguage(f->ubEmulation);
    if (f->usResolution == 1200 && !language.b1200Dpi) {
        // PCL5e raster has no 1200-dpi mode: such a page would leave as a
        // blank sheet. Refuse it instead of reporting success.
        OutputDebugString("[FB] PCL5e pages cannot be printed at 1200 dpi: refused");
        NoteRefusal(f, kFault1200Pcl5e);
        return 0;
    }
    uint32_t rows;
    uint32_t stride;
    const bool custom = code == kCustomPaper;
    if (custom) {
        rows = f->usCustomHeight;
        stride = ((static_cast<uint32_t>(f->usCustomWidth) + 31) / 32) * 4;
    } else {
        rows = PaperTable[code].ulHeight;
        stride = PaperTable[code].ulRowBytes;
    }
    uint32_t band;
    switch (f->usResolution) {
    case 300:
        if (!custom) {
            rows /= 2;
            stride = ((stride / 2) + 3) & ~3u;
        }
        band = language.usBandRows300;
        break;
    case 1200:
        rows *= 2;
        stride *= 2;
        band = 128;
        break;
    default:
        band = 128;
        break;
    }
    f->usBandHeightBase = static_cast<uint16_t>(band);
    if (stride * 8 > kMaxSentRowPixels) {
        // The band and image headers carry a row's width in pixels in 16
        // bits: a wider row (a poster's tile row included) would be sent
        // with the width cut, which the printer reads as another page.
        OutputDebugString("[FB] page row wider than 65535 pixels refused");
        NoteRefusal(f, kFaultRowWidth);
        return 0;
    }
    const uint32_t n = PosterTilesPerSide(f->usPosterSize);
    if (n > kMaxPosterTiles) {
        OutputDebugString("[FB] poster of more than 6 tiles per side refused");
        NoteRefusal(f, kFaultPosterTiles);
        return 0;
    }
    if (n != 0) {
        band = (band + n - 1) / n;
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t j = 0; j < n; ++j)
                f->aPosterTile[i][j].usByteOffset = static_cast<uint16_t>(j * stride);
        rows *= n;
        stride *= n;
    }
    const uint64_t bands = rows == 0 ? 0 : (rows + band - 1) / band;
    const uint64_t reserve = bands * static_cast<uint64_t>(stride) * band;
    if (rows == 0 || stride == 0 || stride > 0xFFFF || bands > kMaxBands || reserve > 0xFFFFFFFFu) {
        OutputDebugString("[FB] page geometry outside the frame's limits refused");
        NoteRefusal(f, kFaultGeometry);
        return 0;
    }
    f->usBandHeight = static_cast<uint16_t>(band);
    f->ulFrameHeight = rows;
    f->usFrameStride = static_cast<uint16_t>(stride);
    f->ulPageBytes = stride * rows;
    f->ulBandBytes = stride * band;
    f->ulReserveBytes = static_cast<uint32_t>(reserve);
    return 1;
}

uint16_t InitializeFrameBuffer(PINFO* pPInfo) {
    FRAME* f = lpFrame;
    if (f == nullptr || pPInfo == nullptr) return 0;
    CopyJobSettings(f, pPInfo);
    const uint32_t ulEmulation = GetEmulation();
    if (ulEmulation >= kEmulationCodes) {
        // An emulation code the renderer does not know names no printer
        // language: guessing one would print its bytes as text pages.
        OutputDebugString("[FB] emulation code of the settings outside 0 to 5 refused");
        NoteRefusal(f, kFaultEmulation);
        return 0;
    }
    f->ubEmulation = static_cast<uint8_t>(ulEmulation);
    f->ubPclRows = f->ubEmulation == 3 ? GetPclRows() : 0;  // PCL5e only
    f->ulPageCount = 0;
    f->usPageParam1204 = 0;
    f->usPageParam1206 = 0;
    if (f->usResolution == 300) {
        f->usHalftoneMode = 0;
        f->usRetMode = 0;
    }
    if (!ComputeFrameGeometry()) return 0;
    f->ulDLSize = 0;
    // GHND memory comes zeroed (GMEM_ZEROINIT: fresh pages of the system);
    // clearing it again would fault in the whole buffer before the first
    // record, where a page uses a small part of it.
    f->lpDLBase = static_cast<uint8_t*>(FbGlobalAllocPtr(GHND, kDLBufferSize));
    if (f->lpDLBase == nullptr) return 0;
    for (int i = 0; i < kGlyphSlots; ++i) {
        f->alpGlyph[i] = nullptr;
        f->abGlyphSent[i] = 0;
    }
    for (int i = 0; i < kPatternSlots; ++i) f->alpUserPattern[i] = nullptr;
    for (int level = 0; level < kGreyLevels; ++level) {
        f->alpGreyPattern[level] = nullptr;
        f->alpGreyPattern[level] =
            GeneratePreDefinedBrush(f, f->usHalftoneMode, static_cast<uint16_t>(level));
        f->abGreyPatternSent[level] = 0;
    }
    static const uint8_t kFore[4] = {0, 0, 0, 0};
    static const uint8_t kBack[4] = {255, 255, 255, 0};
    std::memcpy(f->aubHatchFore, kFore, 3);
    std::memcpy(f->aubHatchBack, kBack, 3);
    f->lpFrameBuffer = nullptr;
    f->lpDLBuffer = f->lpDLBase;
    return 1;
}

uint16_t StartPageFrameBuffer(PINFO* pPInfo) {
    FRAME* f = lpFrame;
    if (f == nullptr || pPInfo == nullptr) return 0;
    ResetDLBuffer(f);
    RefreshPageFrameSettings(f, pPInfo);
    for (int b = 0; b < kMaxBands; ++b) {
        // Bands still committed from the open reservation stay committed
        // memory until it is released; only their marks are cleared here.
        f->abBandCommitted[b] = 0;
        f->alpBand[b] = nullptr;
    }
    if (!ComputeFrameGeometry()) return 0;
    if (f->lpFrameBuffer != nullptr && f->ulReserveBytes > f->ulHeldReserveBytes) {
        // The new page is larger than the reservation kept from the last
        // page start: take a new one rather than draw past its end.
        VirtualFree(f->lpFrameBuffer, 0, MEM_RELEASE);
        f->lpFrameBuffer = nullptr;
        f->ulHeldReserveBytes = 0;
    }
    if (f->lpFrameBuffer != nullptr) {
        // Reused reservation: its pages may still hold the last page's
        // drawing; decommit them so that every band starts white.
        VirtualFree(f->lpFrameBuffer, f->ulHeldReserveBytes, MEM_DECOMMIT);
    } else {
        f->lpFrameBuffer = static_cast<uint8_t*>(
            VirtualAlloc(nullptr, f->ulReserveBytes, MEM_RESERVE, PAGE_READWRITE));
        if (f->lpFrameBuffer == nullptr) {
            NotePageFault(f, kFaultSheetReserve);
            return 0;
        }
        f->ulHeldReserveBytes = f->ulReserveBytes;
    }
    f->bDLOverflow = 0;
    return 1;
}

uint16_t SavePrintData(const uint8_t* pData, uint32_t cbData, uint32_t ulSizeHint,
                       int16_t sOriginY, int16_t sOriginX) {
    FRAME* f = lpFrame;
    if (f == nullptr) return 0;
    const uint32_t cb = cbData & kMaxChunkBytes;
    if (cb != 0 && pData == nullptr) return 0;
    // Data built in place at PrintDataRoom's room.
    const bool bInPlace = f->lpDLBuffer != nullptr && cb != 0 && pData == f->lpDLBuffer + f->ulDLSize;
    // The size hint comes from outside: add in 64 bits so that no hint can
    // wrap the sum and let a chunk run past the end of the buffer.
    const uint64_t total = static_cast<uint64_t>(f->ulDLSize) + cb + ulSizeHint;
    if (total >= kDLOverflowLimit) {
        f->bDLOverflow = 1;
        f->bPartFlushed = 1;
        // A chunk need not end on a record boundary: the record cut by the
        // end of the buffer is carried over to the next interpretation, so
        // the rest of the page is not read from the middle of it.
        const uint32_t ulCut = CutRecordBytes(f, DoParserFrameBuffer_Bitmap(sOriginY, sOriginX));
        f->bResumeParse = 1;
        if (static_cast<uint64_t>(ulCut) + cb > kDLBufferSize) {
            // A record longer than the buffer can never be drawn.
            DropCutRecord(f, ulCut);
            if (bInPlace) fbmemset(const_cast<uint8_t*>(pData), 0, cb);
            OutputDebugString("[FB] display-list record longer than the buffer refused");
            NoteRefusal(f, kFaultLongRecord);
            return 0;
        }
        KeepCutRecord(f, ulCut);
    }
    uint8_t* const pDst = f->lpDLBuffer + f->ulDLSize;
    if (cb != 0 && pData != pDst) {
        if (bInPlace) {
            // Built at the room, before the overflow above moved the end of
            // the buffer down: moved after it, and the bytes it leaves past
            // the new end cleared, as the rest of the buffer is.
            std::memmove(pDst, pData, cb);
            uint8_t* const pStale = const_cast<uint8_t*>(std::max<const uint8_t*>(pData, pDst + cb));
            uint8_t* const pOldEnd = const_cast<uint8_t*>(pData) + cb;
            if (pOldEnd > pStale) fbmemset(pStale, 0, static_cast<uint32_t>(pOldEnd - pStale));
        } else {
            fbmemcpy(pDst, pData, cb);
        }
    }
    f->usLastChunkLen = static_cast<uint16_t>(cb);
    f->ulDLSize += cb;
    return 1;
}

uint8_t* PrintDataRoom(uint32_t cbMax) {
    FRAME* f = lpFrame;
    if (f == nullptr || f->lpDLBuffer == nullptr || cbMax > kMaxChunkBytes + 1) return nullptr;
    if (static_cast<uint64_t>(f->ulDLSize) + cbMax > kDLBufferSize) return nullptr;
    return f->lpDLBuffer + f->ulDLSize;
}

namespace {

void WriteJobHeaderIfPending(FRAME* f) {
    if (!f->bJobHeaderPending) return;
    PageLanguage(f->ubEmulation).pfWriteJobHeader(f);
    f->bJobHeaderPending = 0;
    f->bJobHeaderWritten = 1;
}

}  // namespace

bool PageTakesVectorPath(const FRAME* f) {
    return PageLanguage(f->ubEmulation).bVectorPath && f->bDLOverflow == 0 && f->usPosterSize == 0 &&
           f->ulDLSize < kVectorPathLimit && f->ulRotate180 == 0;
}

namespace {

bool AnyBandCommitted(const FRAME* f) {
    for (int b = 0; b < kMaxBands; ++b)
        if (f->abBandCommitted[b]) return true;
    return false;
}

// What a vector page changes in the frame besides the printer's state: put
// back when the page is drawn on the raster path instead.
struct VECTORSNAPSHOT {
    uint8_t abGreyPatternSent[kGreyLevels];
    uint32_t ulPageCount;
    uint8_t ubPenStyle;
    uint16_t usStylePhase;
    uint8_t aubHatchFore[4];
    uint8_t aubHatchBack[4];
};

void SaveVectorState(const FRAME* f, VECTORSNAPSHOT* s) {
    std::memcpy(s->abGreyPatternSent, f->abGreyPatternSent, kGreyLevels);
    s->ulPageCount = f->ulPageCount;
    s->ubPenStyle = f->ubPenStyle;
    s->usStylePhase = f->usStylePhase;
    std::memcpy(s->aubHatchFore, f->aubHatchFore, 4);
    std::memcpy(s->aubHatchBack, f->aubHatchBack, 4);
}

void RestoreVectorState(FRAME* f, const VECTORSNAPSHOT& s) {
    std::memcpy(f->abGreyPatternSent, s.abGreyPatternSent, kGreyLevels);
    f->ulPageCount = s.ulPageCount;
    f->ubPenStyle = s.ubPenStyle;
    f->usStylePhase = s.usStylePhase;
    std::memcpy(f->aubHatchFore, s.aubHatchFore, 4);
    std::memcpy(f->aubHatchBack, s.aubHatchBack, 4);
}

// Sends the page as vector commands: page header, the translation, page
// tailer, all held back until the translation is complete. False when it
// failed part-way: nothing of the page was sent and the frame is as before.
bool SendVectorPage(FRAME* f, int16_t sOriginY, int16_t sOriginX) {
    if (!AllocateScanLine()) {
        NotePageFault(f, kFaultVectorPath);  // drawn on the raster path instead
        return false;
    }
    VECTORSNAPSHOT saved;
    SaveVectorState(f, &saved);
    // What fails in the translation is not a loss: the page is drawn again.
    const PAGEFAULT savedFault = f->fault;
    const uint8_t bJobHeaderPending = f->bJobHeaderPending, bJobHeaderWritten = f->bJobHeaderWritten;
    ChannelHoldBegin(f);
    // A job or page header that could not be built leaves nothing held.
    WriteJobHeaderIfPending(f);
    bool bOk = !bJobHeaderPending || f->ulHoldCount != 0;
    const uint32_t ulHeld = f->ulHoldCount;
    WriteHeaderData(f);
    bOk = bOk && f->ulHoldCount != ulHeld && !f->bHoldFailed;
    // A page whose data ends inside a record goes to the raster path, which
    // reports it.
    bOk = bOk && (f->ulDLSize == 0 || DoParserFrameBuffer_GEU(sOriginY, sOriginX) == f->lpDLBuffer + f->ulDLSize);
    if (bOk) WriteTailerData(f);
    bOk = ChannelHoldEnd(f, bOk) && bOk;
    if (!bOk) {
        RestoreVectorState(f, saved);
        f->bJobHeaderPending = bJobHeaderPending;
        f->bJobHeaderWritten = bJobHeaderWritten;
        OutputDebugString("[FB] vector page could not be translated: drawn on the raster path");
        // The page is printed whole, in another form than asked for: the
        // caller is told through the job's record.
        f->fault = savedFault;
        NotePageFault(f, kFaultVectorPath);
        return false;
    }
    if (f->lpDLBuffer != nullptr) fbmemset(f->lpDLBuffer, 0, f->ulDLSize);
    return true;
}

}  // namespace

uint16_t EndPageFrameBuffer(int16_t sOriginY, int16_t sOriginX, uint8_t bEndOfSheet) {
    FRAME* f = lpFrame;
    if (f == nullptr) return 0;
    // A vector page is a whole sheet: a sheet of several logical pages (N-up)
    // is drawn into bands, so that one page header carries all of them.
    if (bEndOfSheet && PageTakesVectorPath(f) && !AnyBandCommitted(f) && SendVectorPage(f, sOriginY, sOriginX))
        return ReleasePage(f);
    // A record cut by the end of the page's data is a damaged page: what
    // came before it is drawn and sent, and the page is reported failed.
    bool bCut = false;
    if (f->ulDLSize != 0) {
        const uint32_t ulCut = CutRecordBytes(f, DoParserFrameBuffer_Bitmap(sOriginY, sOriginX));
        bCut = ulCut != 0;
        if (bCut) {
            DropCutRecord(f, ulCut);
            NotePageFault(f, kFaultCutRecord);
            OutputDebugString("[FB] page data ends inside a display-list record: page failed");
        }
        if (!bEndOfSheet) {
            ResetDLBuffer(f);
            return bCut ? 0 : 1;
        }
    } else if (!bEndOfSheet) {
        return 1;
    }
    WriteJobHeaderIfPending(f);
    if (f->usPosterSize != 0) {
        PostClippingFrameBuffer(f, static_cast<uint8_t>(f->usPosterSize & 0xFF));
    } else {
        WriteHeaderData(f);
        ClippingFrameBuffer(f);
        WriteTailerData(f);
    }
    f->bDLOverflow = 0;
    const uint16_t usReleased = ReleasePage(f);
    return bCut ? 0 : usReleased;
}

uint16_t CloseFrameBuffer() { return ShutDownFrame(); }

uint16_t AbortFrameBuffer() { return ShutDownFrame(); }
