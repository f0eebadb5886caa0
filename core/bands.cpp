// Band commit on demand, band lookup and the release of band memory.
#include "core/bands.h"

#include "core/page.h"

uint32_t BandCount(const BANDFRAME* f) {
    return (f->ulFrameHeight + f->usBandHeight - 1) / f->usBandHeight;
}

void ReleaseBandMemory(BANDFRAME* f) {
    for (int b = 0; b < kMaxBands; ++b) {
        if (!f->abBandCommitted[b]) continue;
        f->abBandCommitted[b] = 0;
        if (f->alpBand[b] != nullptr) VirtualFree(f->alpBand[b], f->ulBandBytes, MEM_DECOMMIT);
        f->alpBand[b] = nullptr;
    }
    if (f->lpFrameBuffer != nullptr) {
        VirtualFree(f->lpFrameBuffer, 0, MEM_RELEASE);
        f->lpFrameBuffer = nullptr;
        f->ulHeldReserveBytes = 0;
    }
}

uint8_t* AllocateBandMemory(BANDFRAME* f, uint16_t usBand, uint8_t bPlain) {
    if (f == nullptr || f->lpFrameBuffer == nullptr) return nullptr;
    // Only bands inside the page's reservation exist.
    if (usBand >= kMaxBands || usBand >= BandCount(f) ||
        static_cast<uint64_t>(usBand + 1) * f->ulBandBytes > f->ulHeldReserveBytes)
        return nullptr;
    if (f->abBandCommitted[usBand]) {
        if (f->abBandPlain[usBand]) f->abBandPlain[usBand] = bPlain;
        if (f->alpBand[usBand] != nullptr) return f->alpBand[usBand];
        // The band's commit failed earlier: it stays marked, and every later
        // drawing retries the commit instead of using memory that is not there.
    } else {
        f->abBandCommitted[usBand] = 1;
        f->abBandPlain[usBand] = bPlain;
    }
    uint8_t* band = f->lpFrameBuffer + static_cast<size_t>(usBand) * f->ulBandBytes;
    if (VirtualAlloc(band, f->ulBandBytes, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
        f->bCommitFailed = 1;  // the page's drawing is incomplete
        return nullptr;
    }
    // The band is white without clearing it: committed memory reads as zero
    // until written, nothing draws into a band before its commit, and a
    // reservation kept from an earlier page start is decommitted then.
    f->alpBand[usBand] = band;
    return band;
}

const uint8_t* CommittedBand(const BANDFRAME* f, uint32_t ulBand) {
    if (f == nullptr || ulBand >= static_cast<uint32_t>(kMaxBands) || f->abBandCommitted[ulBand] == 0)
        return nullptr;
    return f->alpBand[ulBand];
}
