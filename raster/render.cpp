// Band dispatch: DoRender checks, clips and completes a span record, removes
// its left skip, and DoRenderPerBand makes the bands it covers present and
// calls the current runner once for the whole record (the page is one
// contiguous range, so a record crosses band boundaries in one pass).
#include "core/bands.h"
#include "core/bytes.h"
#include "core/page.h"
#include "core/memory.h"
#include "raster/rop.h"

uint8_t DoRender(PAGE* f, RENDERREC* rec) {
    if (rec->usLeft >= rec->usRight || f == nullptr) return 1;
    // Rows reaching beyond the frame drop the record; a record ending on the
    // frame's last row is drawn.
    if (rec->usRows == 0 || uint32_t(rec->usTop) + rec->usRows > f->ulFrameHeight) return 1;
    const uint32_t rowPixels = 8u * f->usFrameStride;
    if (rec->usLeft >= rowPixels) return 1;
    // The source rows keep their recorded width; the span is clipped at the
    // right edge of the frame.
    rec->usSrcWords = uint16_t((rec->usRight - rec->usLeft + 31) / 32);
    if (rec->usRight > rowPixels) rec->usRight = uint16_t(rowPixels);

    uint32_t* block = nullptr;
    if (rec->bLeft != 0) {
        if (uint32_t(rec->usLeft) + rec->bLeft >= rec->usRight) return 0;  // nothing left
        if (rec->lpSource != nullptr) {
            const size_t words = size_t((rec->usRight - rec->usLeft - rec->bLeft + 31) / 32) * rec->usRows;
            block = static_cast<uint32_t*>(FbGlobalAllocPtr(GHND, words * 4));
            if (block == nullptr) {
                NotePageFault(f, kFaultDrawing);
                return 0;
            }
            DeletebLeft(rec, block);
        } else {
            rec->usLeft = uint16_t(rec->usLeft + rec->bLeft);
            rec->bLeft = 0;
            rec->usSrcWords = uint16_t((rec->usRight - rec->usLeft + 31) / 32);
        }
    }
    rec->usStride = f->usFrameStride;
    rec->usPatRow = uint16_t(rec->usTop % kPatternSize);
    rec->lpPattern = f->lpCurPattern;
    DoRenderPerBand(f, rec);
    FbGlobalFreePtr(block);
    return 0;
}

void DoRenderPerBand(PAGE* f, RENDERREC* rec) {
    if (f == nullptr || f->usBandHeight == 0 || rec->usRows == 0) return;
    const uint8_t bPlain =
        rec->bPlainBand && (f->pfRenderFunc == Run_DL_D || f->pfRenderFunc == Run_DL_SD) ? 1 : 0;
    // Only the bands holding rows usTop .. usTop + usRows - 1.
    const uint32_t first = rec->usTop / f->usBandHeight;
    const uint32_t last = (uint32_t(rec->usTop) + rec->usRows - 1) / f->usBandHeight;
    for (uint32_t b = first; b <= last; ++b)
        if (AllocateBandMemory(f, uint16_t(b), bPlain) == nullptr) return;
    rec->usRowsLeft = rec->usRows;
    rec->lpDest = f->lpFrameBuffer + size_t(rec->usTop) * rec->usStride + 4 * (rec->usLeft / 32);
    rec->ubCode = f->ubRopCode;
    if (f->pfRenderFunc != nullptr) f->pfRenderFunc(rec);
}

void DeletebLeft(RENDERREC* rec, uint32_t* buffer) {
    const uint32_t skip = rec->bLeft, oldWords = rec->usSrcWords;
    const uint32_t newWords = (rec->usRight - rec->usLeft - skip + 31) / 32;
    const uint32_t q0 = skip >> 5, sh = skip & 31;
    const uint8_t* src = rec->lpSource;
    uint8_t* out = reinterpret_cast<uint8_t*>(buffer);
    auto word = [&](uint32_t i) { return i < oldWords ? GetBE32(src + 4 * i) : 0u; };
    for (uint32_t row = 0; row < rec->usRows; ++row) {
        for (uint32_t k = 0; k < newWords; ++k) {
            const uint32_t q = q0 + k;
            const uint32_t w = sh ? (word(q) << sh) | (word(q + 1) >> (32 - sh)) : word(q);
            PutBE32(out, w);
            out += 4;
        }
        src += 4 * oldWords;
    }
    rec->usLeft = uint16_t(rec->usLeft + skip);
    rec->bLeft = 0;
    rec->lpSource = reinterpret_cast<const uint8_t*>(buffer);
    rec->usSrcWords = uint16_t((rec->usRight - rec->usLeft + 31) / 32);
}
