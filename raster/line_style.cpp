// Styled (dashed) lines: the choice of drawer by the recorded ROP and pen
// phase, and the drawers themselves.
#include "raster/line_style.h"

#include "core/page.h"
#include "raster/brush.h"
#include "raster/line_pen.h"
#include "raster/line_walk.h"

namespace {

constexpr uint16_t kInk = 0xFFFF;

template <typename Op>
uint16_t StyleLine(PAGE* f, LINECTX* ctx, uint8_t ubStyle, Op&& op) {
    GetTotalPixels(ctx);
    DashState dash(ubStyle, f->usStylePhase);
    const PenFrame pen = PenFrame::Of(f);
    WalkLineSlices(ctx, [&](int32_t x, int32_t y) {
        if (dash.Next()) pen.Apply(x, y, op);
    });
    AdjustPhase(f, ctx);
    return 2;
}

// Selects and runs the drawer for the recorded ROP; shared by both entries.
uint16_t StyleLineDraw(PAGE* f, LINECTX* ctx, uint8_t darkness) {
    uint8_t s = CurrentPenStyle(f);
    if (usStyleSize[s] != 0) f->usStylePhase = uint16_t(f->usStylePhase % usStyleSize[s]);
    if (s == kPenSolid && (ctx->sMajorStepX < 0 || ctx->sMajorStepX + ctx->sMinorStepX < 0)) {
        f->ubPenStyle = kPenInsideFrame;
        s = kPenInsideFrame;
    }
    if (s == kPenNull) return 1;
    const uint16_t phase = uint16_t(f->sPenPhase);
    switch (f->ubRop) {
    case 0x05: return StyleLineORDNR(f, ctx, s, phase);
    case 0x0A: return phase ? StyleLineANDDR(f, ctx, s, phase) : 1;
    case 0xAA: return 1;
    case 0x0F:
        if (phase) return StyleLineCOPY0(f, ctx, s, 0);
        return s ? StyleLineCOPY1(f, ctx, s, darkness) : 0;
    case 0xFF: return StyleLineCOPY0(f, ctx, s, 0);
    case 0x50: return StyleLineANDNDR(f, ctx, s, phase);
    case 0x55: return StyleLineORNDR(f, ctx, s, 0);
    case 0x5A: return phase ? StyleLineXOR(f, ctx, s, 0) : 1;
    case 0x5F: return (s || phase) ? StyleLineANDDNR(f, ctx, s, phase) : 0;
    case 0xA0: return phase ? 1 : StyleLineANDDR(f, ctx, s, 0);
    case 0xA5: return phase ? 1 : StyleLineXOR(f, ctx, s, 0);
    case 0xAF:
        if (phase) return 1;
        return s ? StyleLineORDR(f, ctx, s, 0) : 0;
    case 0xF0:
        if (s) return phase ? StyleLineCOPY1(f, ctx, s, darkness) : StyleLineCOPY0(f, ctx, s, 0);
        return phase ? 0 : StyleLineCOPY0(f, ctx, s, 0);
    case 0xF5: return (s || !phase) ? StyleLineORNDR(f, ctx, s, phase) : 0;
    case 0xFA:
        if (!phase) return 1;
        return s ? StyleLineORDR(f, ctx, s, 0) : 0;
    default: return s ? StyleLineCOPY1(f, ctx, s, darkness) : 0;
    }
}

uint16_t BlackWhen(bool bBlack) { return bBlack ? kInk : 0; }

}  // namespace

uint16_t StyleLineDrawX(PAGE* f, LINECTX* ctx, uint8_t darkness) { return StyleLineDraw(f, ctx, darkness); }
uint16_t StyleLineDrawY(PAGE* f, LINECTX* ctx, uint8_t darkness) { return StyleLineDraw(f, ctx, darkness); }

uint16_t StyleLineORDR(PAGE* f, LINECTX* ctx, uint8_t ubStyle, uint16_t) {
    return StyleLine(f, ctx, ubStyle, [](uint16_t d, uint16_t m, int32_t, int32_t) { return uint16_t(d | m); });
}

uint16_t StyleLineANDDR(PAGE* f, LINECTX* ctx, uint8_t ubStyle, uint16_t) {
    return StyleLine(f, ctx, ubStyle, [](uint16_t d, uint16_t m, int32_t, int32_t) { return uint16_t(d & ~m); });
}

uint16_t StyleLineCOPY0(PAGE* f, LINECTX* ctx, uint8_t ubStyle, uint16_t usArg) {
    return StyleLineANDDR(f, ctx, ubStyle, usArg);
}

uint16_t StyleLineXOR(PAGE* f, LINECTX* ctx, uint8_t ubStyle, uint16_t) {
    return StyleLine(f, ctx, ubStyle, [](uint16_t d, uint16_t m, int32_t, int32_t) { return uint16_t(d ^ m); });
}

uint16_t StyleLineORNDR(PAGE* f, LINECTX* ctx, uint8_t ubStyle, uint16_t a) {
    return StyleLine(f, ctx, ubStyle, [a](uint16_t d, uint16_t m, int32_t, int32_t) {
        return BlackWhen(((~d | a) & m) != 0);
    });
}

uint16_t StyleLineORDNR(PAGE* f, LINECTX* ctx, uint8_t ubStyle, uint16_t a) {
    return StyleLine(f, ctx, ubStyle, [a](uint16_t d, uint16_t m, int32_t, int32_t) {
        return BlackWhen((~(d | a) & m) != 0);
    });
}

uint16_t StyleLineANDNDR(PAGE* f, LINECTX* ctx, uint8_t ubStyle, uint16_t a) {
    return StyleLine(f, ctx, ubStyle, [a](uint16_t d, uint16_t m, int32_t, int32_t) {
        return BlackWhen((~d & a & m) != 0);
    });
}

uint16_t StyleLineANDDNR(PAGE* f, LINECTX* ctx, uint8_t ubStyle, uint16_t a) {
    return StyleLine(f, ctx, ubStyle, [a](uint16_t d, uint16_t m, int32_t, int32_t) {
        return BlackWhen((~(d & a) & m) != 0);
    });
}

uint16_t StyleLineCOPY1(PAGE* f, LINECTX* ctx, uint8_t ubStyle, uint16_t usArg) {
    return StyleLine(f, ctx, ubStyle, [f, usArg](uint16_t, uint16_t, int32_t x, int32_t y) {
        // A pair starting left of the frame takes its column modulo the
        // screen sizes (all divide 96).
        const int32_t lColumn = x < 0 ? x + 96 : x;
        return BlackWhen(MaskHalfTone(f, uint16_t(y), uint16_t(lColumn), usArg) != 0);
    });
}
