// Vector lines: rectangles for solid axis-parallel lines, pen spans of the
// slice walk (solid or dashed) through the scan-line accumulator.
#include "pipeline/vector_lines.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "output/vector_commands.h"
#include "pipeline/dlrecord.h"
#include "core/frame.h"
#include "core/memory.h"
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
    WriteDrawRect(lpFrame, uint16_t(lLeft), uint16_t(lTop), uint16_t(lRight - lLeft), uint16_t(lBottom - lTop + 1), 0,
                  lpFrame->ubRopEffective);
}

// Walks the line (every pen position, or only those where the dash is on)
// and sends one span per pen pair inside the frame, in increasing rows (a
// walk that climbs is sent from its far end), under ubRop.
bool EmitPenSpans(LINECTX* ctx, DashState* pDash, uint8_t ubRop) {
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
    // The group goes out with the line's own operation.
    const uint8_t ubSaved = lpFrame->ubRopEffective;
    lpFrame->ubRopEffective = ubRop;
    InitializeScanLine();
    for (size_t i = 0; i < n; ++i) AddScanLine(aSpans[bClimbs ? n - 1 - i : i]);
    FlushScanLine();
    lpFrame->ubRopEffective = ubSaved;
    FbGlobalFreePtr(aSpans);
    return true;
}

// The printer's ROP3 (Windows sense) for an operation on ink bits of the
// pattern and the page, result(p, d).
template <typename Op>
uint8_t RopOf(Op&& op) {
    uint8_t rop = 0;
    for (int i = 0; i < 8; ++i) {
        const bool p = !(i & 4), d = !(i & 1);
        if (!op(p, d)) rop = uint8_t(rop | (1 << i));
    }
    return rop;
}

// The pattern-and-page operation of the slice drawers: the low bits of the
// recorded ROP3, the pattern itself for operations that do not combine the two.
uint8_t SliceRop(uint8_t ubRop) {
    uint8_t c = ubRop & 0x33;
    if (c == 0x00 || c == 0x11 || c == 0x22 || c == 0x33) c = 0x30;
    return RopOf([c](bool p, bool d) {
        const int bit = p ? (d ? 0x20 : 0x10) : (d ? 0x02 : 0x01);
        return (c & bit) != 0;
    });
}

// The printer's form of a styled drawer's pen operation, pixel by pixel
// (the raster drawers decide some operations for the pen pair as a whole).
uint8_t StyleRop(const STYLEDRAWER& d) {
    const bool a = d.usArg != 0;
    switch (d.op) {
    case StyleOp::ORDR: return 0x00;
    case StyleOp::ANDDR:
    case StyleOp::COPY0: return 0xFF;
    case StyleOp::XOR: return 0x55;
    case StyleOp::ORNDR: return a ? 0x00 : 0x55;
    case StyleOp::ORDNR: return a ? 0xFF : 0x55;
    case StyleOp::ANDNDR: return a ? 0x55 : 0xFF;
    case StyleOp::ANDDNR: return a ? 0x55 : 0x00;
    default: return 0xF0;  // COPY1: the pen's grey, which is the selected pattern
    }
}

}  // namespace

uint16_t StyleLineDraw_GEU(LINECTX* ctx, uint8_t darkness) {
    const uint8_t s = PrepareLineStyle(lpFrame, ctx);
    if (s == kPenNull) return 1;
    const STYLEDRAWER d = ChooseStyleDrawer(s, lpFrame->sPenPhase, lpFrame->ubRop, darkness);
    if (d.op == StyleOp::Sectors) return 0;
    if (d.op == StyleOp::Nothing) return 1;
    DashState dash(s, lpFrame->usStylePhase);
    if (!EmitPenSpans(ctx, &dash, StyleRop(d))) return kLineAllocFailed | 2;
    AdjustPhase(lpFrame, ctx);
    return 2;
}

bool SolidLineDraw_GEU(LINECTX* ctx, uint8_t) { return EmitPenSpans(ctx, nullptr, SliceRop(lpFrame->ubRop)); }

bool RgpLineDraw_GEU(LINECTX* ctx, uint8_t darkness) {
    if (PreStyleLineDraw(lpFrame) != 0) {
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
    const uint8_t darkness = uint8_t(255 - ChangeBrushId[RemapRow(lpFrame)][(brushId >> 16) & 0xFF]);
    if (ctx->sX1 == ctx->sX2 && ctx->sY1 > ctx->sY2) std::swap(ctx->sY1, ctx->sY2);
    LineBoundaryCheck(lpFrame, ctx);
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
