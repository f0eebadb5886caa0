// The line entry: pen darkness, end-point set-up, band commit, and the choice
// between the span runners (solid axis-parallel lines), the styled drawers
// and the pattern-and-ROP slice drawers.
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "core/bands.h"
#include "core/dl_opcodes.h"
#include "core/page.h"
#include "raster/brush.h"
#include "raster/line.h"
#include "raster/line_walk.h"
#include "raster/rop.h"

namespace {

// Draws one line record: LineDraw orders and clamps the end points, has the slices computed,
// commits the bands the line can touch and picks a drawer. Records that are axis-parallel or not
// DL_Line go through RgpLineDraw, which may try the styled drawers before it falls back to a
// rendered rectangle or the slice walk. The steps share one LINECTX and must keep this order,
// since slices and bands are taken from the clamped end points.
bool IsSteep(const LINECTX* ctx) {
    return int32_t(ctx->sX2) - ctx->sX1 < std::abs(int32_t(ctx->sY2) - ctx->sY1);
}

// Commits the bands of the rows the line can touch (its rows and the one
// below, for the second row of a horizontal pen), clipped to the frame.
bool CommitLineBands(PAGE* f, const LINECTX* ctx) {
    const int32_t lHeight = int32_t(f->ulFrameHeight);
    int32_t lTop = std::min(ctx->sY1, ctx->sY2);
    // With a band height of 32, a line on row 31 of a taller frame gives lBottom 32 and so commits
    // bands 0 and 1.
    int32_t lBottom = int32_t(std::max(ctx->sY1, ctx->sY2)) + 1;
    if (lTop < 0) lTop = 0;
    if (lBottom > lHeight - 1) lBottom = lHeight - 1;
    // True lets the drawers run, and their own clipping leaves nothing to write for a line outside
    // the frame. The zero test also guards the divisions below.
    if (lTop > lBottom || f->usBandHeight == 0) return true;  // nothing inside the frame
    for (int32_t b = lTop / f->usBandHeight; b <= lBottom / f->usBandHeight; ++b) {
        if (!AllocateBandMemory(f, uint16_t(b), 1)) return false;
    }
    return true;
}

// Draws columns left..right-1 of rows top..bottom (inclusive) through the
// current runner, clipped to the frame.
void RenderPenSpan(PAGE* f, int32_t lLeft, int32_t lRight, int32_t lTop, int32_t lBottom) {
    if (!ClipPenSpan(&lLeft, &lRight, &lTop, &lBottom, 8 * int32_t(f->usFrameStride),
                     int32_t(f->ulFrameHeight)) ||
        !f->pfRenderFunc)
        return;
    RENDERREC rec{};
    rec.usTop = uint16_t(lTop);
    rec.usLeft = uint16_t(lLeft);
    rec.usRight = uint16_t(lRight);
    rec.usRows = uint16_t(lBottom - lTop + 1);
    rec.lpSource = nullptr;
    rec.usRowsLeft = rec.usRows;
    rec.lpPattern = f->lpCurPattern ? f->lpCurPattern : f->lpHatchPattern;
    rec.usStride = f->usFrameStride;
    // The runner starts at the 32-bit word that holds the left column: column 40 starts 4 bytes
    // into the row.
    rec.lpDest = f->lpFrameBuffer + size_t(lTop) * rec.usStride + 4 * size_t(lLeft / 32);
    rec.usSrcWords = uint16_t((lRight - lLeft + 31) / 32);
    rec.usPatRow = uint16_t(lTop % kPatternSize);
    rec.bLeft = 0;
    rec.bPlainBand = 1;
    rec.ubCode = f->ubRopCode;
    f->pfRenderFunc(&rec);
}

}  // namespace

bool ClipPenSpan(int32_t* pLeft, int32_t* pRight, int32_t* pTop, int32_t* pBottom, int32_t lWidth,
                 int32_t lHeight) {
    if (*pLeft < 0) *pLeft = 0;
    if (*pRight > lWidth) *pRight = lWidth;
    if (*pTop < 0) *pTop = 0;
    if (*pBottom > lHeight - 1) *pBottom = lHeight - 1;
    // Right is exclusive and bottom inclusive, so equal columns mean empty while equal rows still
    // leave one row.
    return *pLeft < *pRight && *pTop <= *pBottom;
}

uint8_t PreStyleLineDraw(PAGE* f) {
    const uint8_t s = CurrentPenStyle(f);
    if (s == kPenNull) return 1;
    const int16_t phase = f->sPenPhase;
    // 0 is returned for the styles and phases where ChooseStyleDrawer gives Sectors. Change both
    // tables together, or the styled drawers hand back lines sent to them.
    switch (f->ubRop) {
    case 0x0F:
    case 0x5F:
    case 0xAF:
        return (s == 0 && phase == 0) ? 0 : 2;
    case 0xF0:
    case 0xF5:
    case 0xFA:
        return (s == 0 && phase != 0) ? 0 : 2;
    case 0x05:
    case 0x0A:
    case 0x50:
    case 0x55:
    case 0x5A:
    case 0xA0:
    case 0xA5:
    case 0xAA:
    case 0xFF:
        return 2;
    default:
        return s != 0 ? 2 : 0;
    }
}

void RgpLineDraw(PAGE* f, LINECTX* ctx, uint8_t darkness) {
    ctx->usStride = f->usFrameStride;
    if (PreStyleLineDraw(f) != 0) {
        const uint16_t usDone = IsSteep(ctx) ? StyleLineDrawX(f, ctx, darkness) : StyleLineDrawY(f, ctx, darkness);
        if ((usDone & 0xFF) != 0) return;
    }
    // Tested before the horizontal case so that a single point becomes two columns by one row; as
    // a horizontal span from x to x it would be empty.
    if (ctx->sX1 == ctx->sX2) {
        RenderPenSpan(f, ctx->sX1, int32_t(ctx->sX1) + 2, std::min(ctx->sY1, ctx->sY2),
                      std::max(ctx->sY1, ctx->sY2));
    } else if (ctx->sY1 == ctx->sY2) {
        // The right end pixel is not drawn; the pen covers rows y and y + 1.
        RenderPenSpan(f, std::min(ctx->sX1, ctx->sX2), std::max(ctx->sX1, ctx->sX2), ctx->sY1,
                      int32_t(ctx->sY1) + 1);
    } else {
        RP_LineEE_Draw(f, ctx, darkness);
    }
}

void LineDraw(PAGE* f, LINECTX* ctx, uint32_t brushId, uint8_t opcode) {
    if (!f || !f->lpFrameBuffer) return;
    const LINECTX saved = *ctx;
    const uint8_t darkness = uint8_t(255 - ChangeBrushId[RemapRow(f)][(brushId >> 16) & 0xFF]);
    // LineBoundaryCheck swaps only when x2 < x1, so a vertical line gets its downward order here,
    // and its dashes start at the top.
    if (ctx->sX1 == ctx->sX2 && ctx->sY1 > ctx->sY2) std::swap(ctx->sY1, ctx->sY2);
    LineBoundaryCheck(f, ctx);
    RP_SliceLine(ctx->sX1, ctx->sY1, ctx->sX2, ctx->sY2, ctx, 0);
    // On failure nothing is drawn, but the end points are still restored below.
    if (CommitLineBands(f, ctx)) {
        const bool bRowInside = ctx->sY1 >= 0 && uint32_t(ctx->sY1) < f->ulFrameHeight;
        ctx->lpRow = bRowInside ? f->lpFrameBuffer + size_t(ctx->sY1) * f->usFrameStride : nullptr;
        ctx->usStride = f->usFrameStride;
        // This tests the clamped end points: a shallow line rising from row 1 to row 0 is by now
        // horizontal on row 1.
        if (opcode != DL_Line || ctx->sX1 == ctx->sX2 || ctx->sY1 == ctx->sY2) {
            RgpLineDraw(f, ctx, darkness);
        } else {
            if (ctx->lpRow && ctx->sX1 >= 0) ctx->lpRow += ctx->sX1 / 8;
            const uint16_t usDone = IsSteep(ctx) ? StyleLineDrawX(f, ctx, darkness) : StyleLineDrawY(f, ctx, darkness);
            if ((usDone & 0xFF) == 0) RP_LineEE_Draw(f, ctx, darkness);
        }
    }
    ctx->sX1 = saved.sX1;
    ctx->sY1 = saved.sY1;
    ctx->sX2 = saved.sX2;
    ctx->sY2 = saved.sY2;
}
