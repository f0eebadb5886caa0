// Vector lines: rectangles for solid axis-parallel lines, pen spans of the
// slice walk (solid or dashed) through the scan-line accumulator.
#include "pipeline/vector_lines.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "output/vector_commands.h"
#include "pipeline/dlrecord.h"
#include "pipeline/frame.h"
#include "pipeline/memory.h"
#include "pipeline/scan_line.h"
#include "raster/brush.h"
#include "raster/line_walk.h"

namespace {

constexpr uint16_t kLineAllocFailed = 0xFF00;

int32_t FrameWidth() { return 8 * int32_t(lpFrame->usFrameStride); }
int32_t FrameHeight() { return int32_t(lpFrame->ulFrameHeight); }

// The pen rectangle of an axis-parallel line, clipped as on the raster path.
void PenRect(int32_t lLeft, int32_t lRight, int32_t lTop, int32_t lBottom) {
    if (!ClipPenSpan(&lLeft, &lRight, &lTop, &lBottom, FrameWidth(), FrameHeight())) return;
    WriteDrawRect(uint16_t(lLeft), uint16_t(lTop), uint16_t(lRight - lLeft), uint16_t(lBottom - lTop + 1), 0,
                  lpFrame->ubRopEffective);
}

// Walks the line (every pen position, or only those where the dash is on)
// and sends one span per pen pair inside the frame, in increasing rows: a
// walk that climbs is sent from its far end.
bool EmitPenSpans(LINECTX* ctx, DashState* pDash) {
    GetTotalPixels(ctx);
    const size_t cap = size_t(ctx->usLength) + 4;
    SCANSPAN* aSpans = static_cast<SCANSPAN*>(FbGlobalAllocPtr(GHND, cap * sizeof(SCANSPAN)));
    if (aSpans == nullptr) return false;
    const int32_t lWidth = FrameWidth(), lHeight = FrameHeight();
    size_t n = 0;
    WalkLineSlices(ctx, [&](int32_t x, int32_t y) {
        const bool bOn = pDash == nullptr || pDash->Next();
        if (!bOn || y < 0 || y >= lHeight || x < -1 || x >= lWidth || n == cap) return;
        const int32_t l = std::max(x, 0), r = std::min(x + 2, lWidth);
        aSpans[n++] = SCANSPAN{uint16_t(y), uint16_t(l), uint16_t(r), 1};
    });
    const bool bClimbs = n > 1 && aSpans[n - 1].usRow < aSpans[0].usRow;
    InitializeScanLine();
    for (size_t i = 0; i < n; ++i) AddScanLine(aSpans[bClimbs ? n - 1 - i : i]);
    FlushScanLine();
    FbGlobalFreePtr(aSpans);
    return true;
}

}  // namespace

uint16_t StyleLineDraw_GEU(LINECTX* ctx, uint8_t) {
    const uint8_t s = PrepareLineStyle(ctx);
    if (s == kPenNull) return 1;
    const int16_t f = lpFrame->sPenPhase;
    bool bDraw = false;
    switch (lpFrame->ubRop) {
    case 0x00: if (!s) return 0; bDraw = true; break;
    case 0x05: case 0x50: case 0x55: case 0xFF: bDraw = true; break;
    case 0x0A: case 0x5A: if (!f) return 1; bDraw = true; break;
    case 0x0F: case 0x5F: if (!s && !f) return 0; bDraw = true; break;
    case 0xA0: case 0xA5: if (f) return 1; bDraw = true; break;
    case 0xAA: return 1;
    case 0xAF: if (f) return 1; if (!s) return 0; bDraw = true; break;
    case 0xF0: case 0xF5: if (!s && f) return 0; bDraw = true; break;
    case 0xFA: if (!f) return 1; if (!s) return 0; bDraw = true; break;
    default: if (!s) return 0; bDraw = true; break;
    }
    if (!bDraw) return 0;
    DashState dash(s, lpFrame->usStylePhase);
    if (!EmitPenSpans(ctx, &dash)) return kLineAllocFailed | 2;
    AdjustPhase(ctx);
    return 2;
}

bool SolidLineDraw_GEU(LINECTX* ctx, uint8_t) { return EmitPenSpans(ctx, nullptr); }

bool RgpLineDraw_GEU(LINECTX* ctx, uint8_t darkness) {
    if (PreStyleLineDraw() != 0) {
        const uint16_t usDone = StyleLineDraw_GEU(ctx, darkness);
        if (usDone & kLineAllocFailed) return false;
        if ((usDone & 0xFF) != 0) return true;
    }
    if (ctx->sX1 == ctx->sX2) {
        PenRect(ctx->sX1, int32_t(ctx->sX1) + 2, std::min(ctx->sY1, ctx->sY2), std::max(ctx->sY1, ctx->sY2));
    } else if (ctx->sY1 == ctx->sY2) {
        // The right end pixel is not covered; the pen covers rows y and y + 1.
        PenRect(std::min(ctx->sX1, ctx->sX2), std::max(ctx->sX1, ctx->sX2), ctx->sY1, int32_t(ctx->sY1) + 1);
    } else {
        return SolidLineDraw_GEU(ctx, darkness);
    }
    return true;
}

bool LineDraw_GEU(LINECTX* ctx, uint32_t brushId, uint8_t opcode) {
    if (!lpFrame) return true;
    const LINECTX saved = *ctx;
    const uint8_t darkness = uint8_t(255 - ChangeBrushId[RemapRow()][(brushId >> 16) & 0xFF]);
    if (ctx->sX1 == ctx->sX2 && ctx->sY1 > ctx->sY2) std::swap(ctx->sY1, ctx->sY2);
    LineBoundaryCheck(ctx);
    RP_SliceLine(ctx->sX1, ctx->sY1, ctx->sX2, ctx->sY2, ctx, 0);
    ctx->usStride = lpFrame->usFrameStride;
    bool bOk = true;
    if (opcode != DL_Line || ctx->sX1 == ctx->sX2 || ctx->sY1 == ctx->sY2) {
        bOk = RgpLineDraw_GEU(ctx, darkness);
    } else {
        const uint16_t usDone = StyleLineDraw_GEU(ctx, darkness);
        if (usDone & kLineAllocFailed) bOk = false;
        else if ((usDone & 0xFF) == 0) bOk = SolidLineDraw_GEU(ctx, darkness);
    }
    ctx->sX1 = saved.sX1;
    ctx->sY1 = saved.sY1;
    ctx->sX2 = saved.sX2;
    ctx->sY2 = saved.sY2;
    return bOk;
}
