// ROP3 selection: the constant tables, the folding of solid and null brushes
// into the code, and the public word evaluators.
#include "core/page.h"
#include "raster/brush.h"
#include "raster/rop.h"
#include "raster/rop_eval.h"


namespace {

constexpr uint8_t InkCode(unsigned c) {
    unsigned r = 0;
    for (int i = 0; i < 8; ++i)
        if (c & (1u << i)) r |= 0x80u >> i;
    return uint8_t(~r);
}

constexpr PFNRENDER RunnerFor(unsigned c) {
    const bool p = RopUsesPattern(uint8_t(c)), s = RopUsesSource(uint8_t(c));
    return p ? (s ? Run_DL_SHD : Run_DL_HD) : (s ? Run_DL_SD : Run_DL_D);
}

constexpr uint32_t LeftMask(unsigned n) { return n == 0 ? 0u : 0xFFFFFFFFu << (32 - n); }

}  // namespace

#define R4(F, c) F(c), F(c + 1), F(c + 2), F(c + 3)
#define R16(F, c) R4(F, c), R4(F, c + 4), R4(F, c + 8), R4(F, c + 12)
#define R64(F, c) R16(F, c), R16(F, c + 16), R16(F, c + 32), R16(F, c + 48)
#define R256(F) R64(F, 0), R64(F, 64), R64(F, 128), R64(F, 192)

const uint8_t OpTable[256] = {R256(InkCode)};
const PFNRENDER pfFuncTable[256] = {R256(RunnerFor)};
const uint32_t ulLeftMask[33] = {R16(LeftMask, 0), R16(LeftMask, 16), LeftMask(32)};
#define RIGHT(n) (0xFFFFFFFFu >> (n))
const uint32_t ulRightMask[32] = {R16(RIGHT, 0), R16(RIGHT, 16)};
#undef RIGHT
#undef R256
#undef R64
#undef R16
#undef R4

// Row: high nibble of the code; column: low nibble.
const uint8_t aubRP_NullBrushRopTranslate[256] = {
    0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xAA,
    0x11, 0x11, 0x22, 0x11, 0x44, 0x11, 0xEE, 0x77, 0x88, 0x11, 0xEE, 0xBB, 0xEE, 0xDD, 0xEE, 0x11,
    0x22, 0x11, 0x22, 0x22, 0x44, 0xDD, 0x22, 0x77, 0x88, 0xDD, 0x22, 0xBB, 0x22, 0xDD, 0xEE, 0x22,
    0x33, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x33,
    0x44, 0x11, 0x22, 0x44, 0x44, 0x44, 0x44, 0x77, 0x88, 0xBB, 0x44, 0xBB, 0x44, 0xDD, 0xEE, 0x44,
    0x55, 0x11, 0x22, 0x55, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x55,
    0x66, 0x11, 0x22, 0x66, 0x44, 0x66, 0x66, 0x77, 0x88, 0x99, 0x66, 0xBB, 0x66, 0xDD, 0xEE, 0x66,
    0x77, 0x11, 0x22, 0x77, 0x44, 0x77, 0x77, 0x77, 0x88, 0x77, 0x77, 0xBB, 0x77, 0xDD, 0xEE, 0x77,
    0x88, 0x11, 0x22, 0x88, 0x44, 0x77, 0x88, 0x77, 0x88, 0x88, 0x88, 0xBB, 0x88, 0xDD, 0xEE, 0x88,
    0x99, 0x11, 0x22, 0x99, 0x44, 0x99, 0x66, 0x77, 0x88, 0x99, 0x99, 0xBB, 0x99, 0xDD, 0xEE, 0x99,
    0xAA, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xAA, 0xDD, 0xEE, 0xAA,
    0xBB, 0x11, 0x22, 0xBB, 0x44, 0xBB, 0x44, 0x77, 0x88, 0xBB, 0xBB, 0xBB, 0xBB, 0xDD, 0xEE, 0xBB,
    0xCC, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xCC, 0xBB, 0xCC, 0xDD, 0xEE, 0xCC,
    0xDD, 0x11, 0x22, 0xDD, 0x44, 0xDD, 0x22, 0x77, 0x88, 0xDD, 0xDD, 0xBB, 0xDD, 0xDD, 0xEE, 0xDD,
    0xEE, 0x11, 0x22, 0x11, 0x44, 0x11, 0xEE, 0x77, 0x88, 0xEE, 0xEE, 0xBB, 0xEE, 0xDD, 0xEE, 0xEE,
    0xAA, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF,
};

void Set_Boolean(PAGE* f, uint8_t ubCode) { f->ubRopCode = ubCode; }

uint8_t FoldRopBrush(uint8_t ubRop, uint32_t ulBrushId) {
    if (ulBrushId == kBrushGreyLast || ulBrushId == kBrushWhiteAlt)
        return uint8_t((ubRop & 0xF0) | (ubRop >> 4));  // P = 1 (white) half for both
    if (ulBrushId == kBrushGrey || ulBrushId == kBrushBlackAlt)
        return uint8_t((ubRop & 0x0F) | (ubRop << 4));  // P = 0 (black) half for both
    if (ulBrushId == kBrushNull) return aubRP_NullBrushRopTranslate[ubRop];
    return ubRop;
}

void FrameSelectRopBrush(PAGE* f, uint8_t ubRop, uint32_t ulBrushId) {
    if (f == nullptr) return;
    f->ubRop = ubRop;
    f->sPenPhase = -1;
    if (f->bVectorPath) {
        // The printer applies the code itself; only the null brush is
        // translated, the runner is left alone.
        if (ulBrushId == kBrushNull) ubRop = aubRP_NullBrushRopTranslate[ubRop];
        f->ubRopEffective = ubRop;
        return;
    }
    ubRop = FoldRopBrush(ubRop, ulBrushId);
    f->ubRopEffective = ubRop;
    f->pfRenderFunc = pfFuncTable[ubRop];
    Set_Boolean(f, OpTable[ubRop]);
}

// ------------------------------------------------------------ word evaluators

uint32_t SetSD_ROP(uint8_t ubCode, uint32_t s, uint32_t d) {
    if (ubCode == 0x99) ubCode = 9;
    if (ubCode > 15 || ubCode == 0 || ubCode == 5 || ubCode == 10 || ubCode == 15) return 0;
    // Spread the (S, D) table onto the three-operand layout with P ignored.
    const uint8_t c = uint8_t(ubCode | (ubCode << 4));
    return EvalRopAnf(kRopAnf[c], s, 0, d);
}

uint32_t SetHD_ROP(uint8_t ubCode, uint32_t p, uint32_t d) {
    if ((ubCode & ~0x33u) != 0) return 0;
    const unsigned t = HdTable(ubCode);  // result bit (2P + D)
    if (t == 0 || t == 5 || t == 10 || t == 15) return 0;
    return EvalXD(t, p, d);
}

uint32_t SetSHD_ROP(uint8_t ubCode, uint32_t s, uint32_t p, uint32_t d) {
    if (!RopUsesPattern(ubCode) || !RopUsesSource(ubCode)) return 0;
    return EvalRopAnf(kRopAnf[ubCode], s, p, d);
}

// Every code class (destination only, pattern and destination, source and
// destination, all three) comes down to its full truth table, so one
// evaluation serves them all.
uint32_t SetRopImg(uint8_t ubCode, uint32_t s, uint32_t p, uint32_t d) { return EvalRopAnf(kRopAnf[ubCode], s, p, d); }
