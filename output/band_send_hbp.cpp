// The band senders of the host-based languages: TZPL (emulation codes 0, 1,
// 2) with its fixed-width inverted rows, and OLDGDI (code 5) with frame rows
// in ink polarity; each normal, rotated by 180 degrees and as poster tiles.
#include "codec/band_codes.h"
#include "core/memory.h"
#include "core/page.h"
#include "output/band_senders.h"
#include "output/page_language.h"

namespace {

// Work memory of one page: the compressor's output, the TZPL band being
// prepared and the compressors' work area (the predictive codes' tables,
// the run map coded beside the row code).
struct HBPSEND {
    PAGE* f = nullptr;
    uint8_t ubEmulation = 0;
    uint16_t usRowBytes = 0;  // row width of the records sent
    uint8_t* pOut = nullptr;
    uint8_t* pExt = nullptr;
    uint8_t* pWork = nullptr;

    // False when a buffer cannot be had: then nothing is sent for the page
    // and the page's failure is recorded.
    explicit HBPSEND(PAGE* pPage) : f(pPage), ubEmulation(pPage->ubEmulation) {}
    HBPSEND(const HBPSEND&) = delete;
    HBPSEND& operator=(const HBPSEND&) = delete;
    bool Allocate(uint16_t usRows, uint16_t usBytes, bool bExt) {
        usRowBytes = usBytes;
        pOut = static_cast<uint8_t*>(FbGlobalAllocPtr(GHND, BandCodeBound(usRows, usBytes)));
        if (bExt) pExt = static_cast<uint8_t*>(FbGlobalAllocPtr(GHND, static_cast<size_t>(usRows) * usBytes));
        pWork = static_cast<uint8_t*>(FbGlobalAllocPtr(GHND, BandWorkSize(usRows, usBytes)));
        // The run-length codes do without a work area, only more slowly.
        const bool predictive = PageLanguage(ubEmulation).eBandCodes == BandCodes::kPredictive;
        const bool ok = pOut != nullptr && (!bExt || pExt != nullptr) && (pWork != nullptr || !predictive);
        if (!ok) NotePageFault(f, kFaultBandWork);
        return ok;
    }
    ~HBPSEND() {
        FbGlobalFreeAddress(pOut);
        FbGlobalFreeAddress(pExt);
        FbGlobalFreeAddress(pWork);
    }
};

// A band already in the form of the records (TZPL rows, or OLDGDI rows).
void SendPrepared(void* ctx, uint16_t usIndex, const uint8_t* pBand, uint16_t usRows,
                  uint16_t usRowBytes, uint8_t bPlain) {
    auto* s = static_cast<HBPSEND*>(ctx);
    CompressOneBand(s->f, s->pOut, pBand, usRows, usRowBytes, usIndex, s->pWork, bPlain, s->ubEmulation);
}

// An ink band widened into TZPL rows first.
void SendWidened(void* ctx, uint16_t usIndex, const uint8_t* pBand, uint16_t usRows,
                 uint16_t usRowBytes, uint8_t bPlain) {
    auto* s = static_cast<HBPSEND*>(ctx);
    CopyBandToExtBand(pBand, s->pExt, usRows, usRowBytes, s->usRowBytes);
    CompressOneBand(s->f, s->pOut, s->pExt, usRows, s->usRowBytes, usIndex, s->pWork, bPlain, s->ubEmulation);
}

}  // namespace

void ClippingFrameBuffer_BITMAP(PAGE* f) {
    const uint16_t ext = TzplExtRowBytes(f->usResolution);
    if (ext == 0) return;
    HBPSEND s(f);
    if (!s.Allocate(f->usBandHeightBase, ext, true)) return;
    WalkNormalBands(f, {&s, nullptr, nullptr, SendWidened});
}

void ClippingFrameBuffer180_BITMAP(PAGE* f) {
    const uint16_t ext = TzplExtRowBytes(f->usResolution);
    if (ext == 0) return;
    HBPSEND s(f);
    if (!s.Allocate(f->usBandHeightBase, ext, false)) return;
    WalkRotatedBands(f, {&s, nullptr, nullptr, SendPrepared}, s.ubEmulation, ext);
}

void PostClippingFrameBuffer_BITMAP(PAGE* f, uint8_t ubPosterSize) {
    const uint16_t ext = TzplExtRowBytes(f->usResolution);
    if (ext == 0) return;
    HBPSEND s(f);
    if (!s.Allocate(f->usBandHeightBase, ext, true)) return;
    WalkPosterTiles(f, {&s, nullptr, nullptr, SendWidened}, ubPosterSize);
}

void ClippingFrameBuffer_OLDGDI(PAGE* f) {
    HBPSEND s(f);
    if (!s.Allocate(f->usBandHeightBase, f->usFrameStride, false)) return;
    WalkNormalBands(f, {&s, nullptr, nullptr, SendPrepared});
}

void ClippingFrameBuffer180_OLDGDI(PAGE* f) {
    HBPSEND s(f);
    if (!s.Allocate(f->usBandHeightBase, f->usFrameStride, false)) return;
    WalkRotatedBands(f, {&s, nullptr, nullptr, SendPrepared}, s.ubEmulation, f->usFrameStride);
}

void PostClippingFrameBuffer_OLDGDI(PAGE* f, uint8_t ubPosterSize) {
        uint32_t n = PosterTilesPerSide(ubPosterSize);
    if (n == 0) return;
    HBPSEND s(f);
    if (!s.Allocate(f->usBandHeightBase, static_cast<uint16_t>(f->usFrameStride / n), false)) return;
    WalkPosterTiles(f, {&s, nullptr, nullptr, SendPrepared}, ubPosterSize);
}
