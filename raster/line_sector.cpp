// The pattern-and-ROP slice drawer: every pen pair of the line takes
// new D = f(P, D), P being the brush pattern at the pair's pixels and f the
// two-operand operation in the low bits (ubRop AND 0x33) of the ROP as
// recorded, evaluated directly on ink bits.
#include <cstring>

#include "core/page.h"
#include "raster/line.h"
#include "raster/line_pen.h"
#include "raster/line_walk.h"
#include "raster/rop.h"
#include "raster/rop_eval.h"

namespace {

// The pattern with every row written twice, so the two pixels of a pen pair
// are read from one row without a wrap test.
struct DoubledPattern {
    uint8_t aub[kPatternSize][2 * kPatternRowBytes];

    explicit DoubledPattern(const uint8_t* lpPattern) {
        for (int r = 0; r < kPatternSize; ++r) {
            std::memcpy(aub[r], lpPattern + r * kPatternRowBytes, kPatternRowBytes);
            std::memcpy(aub[r] + kPatternRowBytes, lpPattern + r * kPatternRowBytes, kPatternRowBytes);
        }
    }
    // The pattern pixels of the pen pair at x, in the bit places of its pen mask.
    uint16_t Pair(int32_t x, int32_t y) const {
        const int32_t px = ((x % kPatternSize) + kPatternSize) % kPatternSize;
        const int32_t py = ((y % kPatternSize) + kPatternSize) % kPatternSize;
        const uint8_t* p = aub[py] + (px >> 3);
        return uint16_t((p[0] << 8) | p[1]);
    }
};

// f(P, D) as a truth table: result where (P, D) = (0, 0), (0, 1), (1, 0), (1, 1).
struct PenOp {
    unsigned uTable;  // (P, D) table of the ROP3 code

    explicit PenOp(uint8_t ubRop) {
        uint8_t c = ubRop & 0x33;
        // Operations that do not combine P with D draw the pattern.
        if (c == 0x00 || c == 0x11 || c == 0x22 || c == 0x33) c = 0x30;
        uTable = HdTable(c);
    }
    uint16_t operator()(uint16_t p, uint16_t d) const { return uint16_t(EvalXD(uTable, p, d)); }
};

// Sector of a left-to-right walk from its step signs: 2 * minor x + 8 * major x
// + 4 * major y + minor y. x-major runs along x: 9 falling, 7 rising; x-major
// diagonal runs: 11 falling, 5 rising; y-major runs along y: 6 falling,
// -2 rising; y-major diagonal runs: 10 falling, 2 rising.
bool IsSectorCode(int32_t lCode) {
    switch (lCode) {
    case 2: case 10: case 5: case 11: case 6: case -2: case 7: case 9:
        return true;
    default:
        return false;
    }
}

}  // namespace

void RP_LineEE_Draw(PAGE* f, LINECTX* ctx, uint8_t) {
    const uint8_t* lpPattern = f->lpCurPattern ? f->lpCurPattern : f->lpHatchPattern;
    if (!lpPattern) return;  // no brush pattern: nothing to combine, as for the span runners
    const int32_t lCode = 2 * ctx->sMinorStepX + 8 * ctx->sMajorStepX + 4 * ctx->sMajorStepY + ctx->sMinorStepY;
    if (!IsSectorCode(lCode)) return;
    const DoubledPattern pattern(lpPattern);
    const PenOp op(f->ubRop);
    const PenFrame pen = PenFrame::Of(f);
    WalkLineSlices(ctx, [&](int32_t x, int32_t y) {
        pen.Apply(x, y, [&](uint16_t d, uint16_t, int32_t px, int32_t py) { return op(pattern.Pair(px, py), d); });
    });
}
