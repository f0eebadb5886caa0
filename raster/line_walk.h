// The walk of a sliced line (set up by RP_SliceLine): its runs and its pen
// positions, and the dash state of a styled pen. Shared by every drawer that
// walks slices.
#pragma once

#include <cstdint>

#include "core/page.h"

#include "raster/line.h"

// Calls run(length) for the first run, every middle run and the last run, in
// walking order, skipping runs of length 0. A middle run is usBaseRun pixels,
// one more while the error term is not negative; the error term starts at
// sErrInit and grows by sErrDec after a long run and by sErrInc after a short one.
template <typename Run>
void ForEachSliceRun(const LINECTX* ctx, Run&& run) {
    if (ctx->usFirstRun != 0) run(ctx->usFirstRun);
    int32_t lErr = ctx->sErrInit;
    for (uint32_t k = 0; k < ctx->usMidRuns; ++k) {
        if (lErr >= 0) {
            run(ctx->usBaseRun + 1);
            lErr += ctx->sErrDec;
        } else {
            run(ctx->usBaseRun);
            lErr += ctx->sErrInc;
        }
    }
    if (ctx->usLastRun != 0) run(ctx->usLastRun);
}

// Calls pixel(x, y) for every pen position from (sX1, sY1): inside a run the
// position moves by the major step, between runs by the major plus the minor
// step. Coordinates are 32-bit: a walk may leave the 16-bit range only by the
// positions it reports, never by wrapping.
template <typename Pixel>
void WalkLineSlices(const LINECTX* ctx, Pixel&& pixel) {
    int32_t x = ctx->sX1;
    int32_t y = ctx->sY1;
    const int32_t lStepX = ctx->sMajorStepX;
    const int32_t lStepY = ctx->sMajorStepY;
    const int32_t lEndX = lStepX + ctx->sMinorStepX;
    const int32_t lEndY = lStepY + ctx->sMinorStepY;
    bool bFirst = true;
    ForEachSliceRun(ctx, [&](uint32_t ulLen) {
        if (!bFirst) {
            x += lEndX;
            y += lEndY;
        }
        bFirst = false;
        pixel(x, y);
        for (uint32_t i = 1; i < ulLen; ++i) {
            x += lStepX;
            y += lStepY;
            pixel(x, y);
        }
    });
}

// Position in a pen style's dash pattern: the pattern starts "on" with the
// first segment and toggles at the end of every segment, repeating.
class DashState {
public:
    // Style ubStyle (0 to 6) after usPhase pixels of the pattern.
    DashState(uint8_t ubStyle, uint32_t ulPhase);
    // Whether the current pixel is drawn; then moves on by one pixel.
    bool Next() {
        while (ulLeft_ == 0) Advance();
        --ulLeft_;
        return (ulIndex_ & 1) == 0;
    }

private:
    void Advance();
    const uint32_t* lpSeg_;
    uint32_t ulCount_;
    uint32_t ulIndex_ = 0;
    uint32_t ulLeft_;
};

// The pen style in force: ubPenStyle, with styles the tables do not know
// drawn as solid lines.
uint8_t CurrentPenStyle(PAGE* pPage);
// The style set-up of a styled line, shared by the raster and vector
// drawers: the dash phase reduced modulo the style's period, and a solid pen
// walking leftwards switched to the inside-frame style (it stays so).
// Returns the style in force.
uint8_t PrepareLineStyle(PAGE* pPage, LINECTX* ctx);

// The operation a styled pen applies, chosen by the recorded ROP3, the pen
// phase (sPenPhase) and the style: Sectors hands the line to the pattern-and-
// ROP slice drawers, Nothing draws nothing; the others are the fixed pen
// operations of the styled drawers (raster/line_style.h) with their argument.
// Raster and vector lines choose alike.
enum class StyleOp : uint8_t { Sectors, Nothing, ORDR, ANDDR, COPY0, XOR, ORNDR, ORDNR, ANDNDR, ANDDNR, COPY1 };
struct STYLEDRAWER {
    StyleOp op;
    uint16_t usArg;
};
STYLEDRAWER ChooseStyleDrawer(uint8_t ubStyle, int16_t sPenPhase, uint8_t ubRop, uint8_t darkness);
