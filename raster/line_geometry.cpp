// Line geometry: end-point ordering and clamping, the run-length slice set-up,
// pixel counts, the dash tables and the dash phase.
#include <cstdlib>
#include <utility>

#include "core/page.h"
#include "raster/line.h"
#include "raster/line_walk.h"

const uint32_t ulWinStyles[27] = {
    2, 0xFFFFFF, 0,             // 0 solid
    2, 40, 16,                  // 1 dash
    2, 8, 8,                    // 2 dot
    4, 28, 15, 8, 15,           // 3 dash-dot
    6, 28, 15, 8, 8, 8, 15,     // 4 dash-dot-dot
    2, 0, 0xFFFFFF,             // 5 null
    2, 0xFFFFFF, 0,             // 6 inside frame
};
const uint32_t ulStyleLookUp[kPenStyles] = {0, 3, 6, 9, 14, 21, 24};
const uint16_t usStyleSize[kPenStyles] = {0, 56, 16, 66, 82, 0, 0};

uint8_t CurrentPenStyle(PAGE* f) {
    const uint8_t ubStyle = f->ubPenStyle;
    return ubStyle < kPenStyles ? ubStyle : kPenSolid;
}

DashState::DashState(uint8_t ubStyle, uint32_t ulPhase)
    : lpSeg_(&ulWinStyles[ulStyleLookUp[ubStyle] + 1]),
      ulCount_(ulWinStyles[ulStyleLookUp[ubStyle]]),
      ulLeft_(lpSeg_[0]) {
    while (ulPhase > 0) {
        while (ulLeft_ == 0) Advance();
        const uint32_t ulTake = ulLeft_ < ulPhase ? ulLeft_ : ulPhase;
        ulLeft_ -= ulTake;
        ulPhase -= ulTake;
    }
}

void DashState::Advance() {
    ulIndex_ = ulIndex_ + 1 == ulCount_ ? 0 : ulIndex_ + 1;
    ulLeft_ = lpSeg_[ulIndex_];
}

void LineBoundaryCheck(PAGE* f, LINECTX* ctx) {
    if (ctx->sX2 < ctx->sX1) {
        std::swap(ctx->sX1, ctx->sX2);
        std::swap(ctx->sY1, ctx->sY2);
    }
    const int32_t lDx = int32_t(ctx->sX2) - ctx->sX1;
    const int32_t lDy = std::abs(int32_t(ctx->sY2) - ctx->sY1);
    if (lDx >= lDy) {
        const int64_t llHeight = f->ulFrameHeight;
        if (ctx->sY2 == 0 && ctx->sY1 > 0) {
            ctx->sY2 = 1;
        } else if (ctx->sY2 >= llHeight && ctx->sY1 < llHeight) {
            ctx->sY2 = int16_t(llHeight - 1);
        }
    } else {
        const int32_t lWidth = 8 * int32_t(f->usFrameStride);
        if (ctx->sX2 >= lWidth && ctx->sX1 < lWidth) ctx->sX2 = int16_t(lWidth - 1);
    }
}

void RP_SliceLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, LINECTX* ctx, uint8_t reverse) {
    if (x2 < x1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    } else {
        reverse = 0;
    }
    const int32_t lDx = int32_t(x2) - x1;
    const int32_t lDy = std::abs(int32_t(y2) - y1);
    // Walking direction: left to right, or right to left for a reversed walk.
    int16_t sStepX = 1;
    int16_t sStepY = y2 < y1 ? -1 : 1;
    ctx->sX1 = x1;
    ctx->sY1 = y1;
    ctx->sX2 = x2;
    ctx->sY2 = y2;
    if (reverse) {
        std::swap(ctx->sX1, ctx->sX2);
        std::swap(ctx->sY1, ctx->sY2);
        sStepX = -1;
        sStepY = int16_t(-sStepY);
    }
    const bool bUp = sStepY < 0;

    const bool bXMajor = lDx >= lDy;
    const int32_t g = bXMajor ? lDx : lDy;
    const int32_t l = bXMajor ? lDy : lDx;
    ctx->usLength = uint32_t(g);
    // Runs along the major axis when the line is nearer to it than to the
    // diagonal, else runs along the diagonal.
    const bool bDiagonal = (g - l) < l;
    const int32_t r = bDiagonal ? g - l : l;
    if (bXMajor) {
        ctx->sMajorStepX = sStepX;
        ctx->sMajorStepY = bDiagonal ? sStepY : 0;
        ctx->sMinorStepX = 0;
        ctx->sMinorStepY = bDiagonal ? int16_t(-sStepY) : sStepY;
    } else {
        ctx->sMajorStepX = bDiagonal ? sStepX : 0;
        ctx->sMajorStepY = sStepY;
        ctx->sMinorStepX = bDiagonal ? int16_t(-sStepX) : sStepX;
        ctx->sMinorStepY = 0;
    }

    if (r == 0) {
        ctx->usFirstRun = uint32_t(g) + 1;
        ctx->usLastRun = 0;
        ctx->usMidRuns = 0;
        ctx->usBaseRun = 0;
        ctx->sErrInit = ctx->sErrDec = ctx->sErrInc = 0;
        return;
    }
    const int32_t A = g / r;
    const int32_t B = g % r;
    const int32_t C = (A & 1) ? r + B : B;
    ctx->usFirstRun = ctx->usLastRun = uint32_t(A / 2 + 1);
    // The pixel halfway between the end runs goes to the run nearer the top
    // of the page, as ties do in the middle runs: a walk going up gives it
    // to its last run, a walk going down to its first.
    if (C == 0) {
        if (bUp) {
            ctx->usFirstRun = uint32_t(A / 2);
        } else {
            ctx->usLastRun = uint32_t(A / 2);
        }
    }
    ctx->sErrInc = 2 * B;
    ctx->sErrDec = 2 * B - 2 * r;
    ctx->sErrInit = 2 * B - 2 * r + C - (bUp ? 1 : 0);
    ctx->usMidRuns = uint32_t(r - 1);
    ctx->usBaseRun = uint32_t(A);
}

void GetTotalPixels(LINECTX* ctx) {
    uint32_t ulTotal = 0;
    ForEachSliceRun(ctx, [&](uint32_t ulLen) { ulTotal += ulLen; });
    ctx->usLength = ulTotal;
}

void AdjustPhase(PAGE* f, LINECTX* ctx) {
    const uint16_t usPeriod = usStyleSize[CurrentPenStyle(f)];
    if (usPeriod == 0) return;
    f->usStylePhase = uint16_t((uint32_t(f->usStylePhase) + ctx->usLength) % usPeriod);
}
