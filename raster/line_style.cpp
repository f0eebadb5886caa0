// Styled (dashed) lines: the choice of drawer by the recorded ROP and pen
// phase, and the drawers themselves.
#include "raster/line_style.h"

#include "core/page.h"
#include "raster/brush.h"
#include "raster/line_pen.h"
#include "raster/line_walk.h"

namespace {

// Draws dashed lines, and solid ones whose ROP needs a fixed pen operation. StyleLineDraw settles
// the style, lets ChooseStyleDrawer map ROP, phase and style to an operation, and calls the
// matching drawer. Each drawer gives StyleLine a small function on the frame bits, where a set bit
// is ink, and StyleLine applies it at the walk positions where the dash is on. The page's
// usStylePhase carries the dash position from one styled line to the next.
constexpr uint16_t kInk = 0xFFFF;

template <typename Op>
uint16_t StyleLine(PAGE* f, LINECTX* ctx, uint8_t ubStyle, Op&& op) {
    // AdjustPhase needs the pixel count, while the set-up leaves the major-axis length in
    // usLength. A level line from x 0 to 10 has length 10 but 11 pixels, so phase 50 of the
    // 56-pixel dash style moves on to 5.
    GetTotalPixels(ctx);
    DashState dash(ubStyle, f->usStylePhase);
    const PenFrame pen = PenFrame::Of(f);
    WalkLineSlices(ctx, [&](int32_t x, int32_t y) {
        // Next is called for positions outside the frame too, which keeps the dashes tied to the
        // line's start. Neighbouring pairs on one row share a pixel, so an operation that reads D
        // sees what the previous position wrote.
        if (dash.Next()) pen.Apply(x, y, op);
    });
    AdjustPhase(f, ctx);
    return 2;
}

// Runs the drawer chosen for the recorded ROP; shared by both entries.
uint16_t StyleLineDraw(PAGE* f, LINECTX* ctx, uint8_t darkness) {
    // Must come before the choice below, because it can turn style 0 into 6 and a non-zero style
    // selects other operations.
    const uint8_t s = PrepareLineStyle(f, ctx);
    if (s == kPenNull) return 1;
    const STYLEDRAWER d = ChooseStyleDrawer(s, f->sPenPhase, f->ubRop, darkness);
    switch (d.op) {
    // Sectors and Nothing return without entering StyleLine, so they do not advance the dash
    // phase.
    case StyleOp::Sectors: return 0;
    case StyleOp::Nothing: return 1;
    case StyleOp::ORDR: return StyleLineORDR(f, ctx, s, d.usArg);
    case StyleOp::ANDDR: return StyleLineANDDR(f, ctx, s, d.usArg);
    case StyleOp::COPY0: return StyleLineCOPY0(f, ctx, s, d.usArg);
    case StyleOp::XOR: return StyleLineXOR(f, ctx, s, d.usArg);
    case StyleOp::ORNDR: return StyleLineORNDR(f, ctx, s, d.usArg);
    case StyleOp::ORDNR: return StyleLineORDNR(f, ctx, s, d.usArg);
    case StyleOp::ANDNDR: return StyleLineANDNDR(f, ctx, s, d.usArg);
    case StyleOp::ANDDNR: return StyleLineANDDNR(f, ctx, s, d.usArg);
    case StyleOp::COPY1: return StyleLineCOPY1(f, ctx, s, d.usArg);
    }
    return 0;
}

uint16_t BlackWhen(bool bBlack) { return bBlack ? kInk : 0; }

}  // namespace

STYLEDRAWER ChooseStyleDrawer(uint8_t s, int16_t sPhase, uint8_t ubRop, uint8_t darkness) {
    using O = StyleOp;
    const uint16_t f = uint16_t(sPhase);
    // Codes such as 0xA0 and 0xA5 follow from putting the phase in place of P, on ink bits. P AND
    // D (0xA0) leaves D alone for a non-zero phase and clears it for zero; 0xA5 leaves D alone or
    // inverts it. 0xFF clears the pen pixels whatever the phase.
    switch (ubRop) {
    case 0x05: return {O::ORDNR, f};
    case 0x0A: return f ? STYLEDRAWER{O::ANDDR, f} : STYLEDRAWER{O::Nothing, 0};
    case 0xAA: return {O::Nothing, 0};
    case 0x0F:
        if (f) return {O::COPY0, 0};
        return s ? STYLEDRAWER{O::COPY1, darkness} : STYLEDRAWER{O::Sectors, 0};
    case 0xFF: return {O::COPY0, 0};
    case 0x50: return {O::ANDNDR, f};
    case 0x55: return {O::ORNDR, 0};
    case 0x5A: return f ? STYLEDRAWER{O::XOR, 0} : STYLEDRAWER{O::Nothing, 0};
    case 0x5F: return (s || f) ? STYLEDRAWER{O::ANDDNR, f} : STYLEDRAWER{O::Sectors, 0};
    case 0xA0: return f ? STYLEDRAWER{O::Nothing, 0} : STYLEDRAWER{O::ANDDR, 0};
    case 0xA5: return f ? STYLEDRAWER{O::Nothing, 0} : STYLEDRAWER{O::XOR, 0};
    case 0xAF:
        if (f) return {O::Nothing, 0};
        return s ? STYLEDRAWER{O::ORDR, 0} : STYLEDRAWER{O::Sectors, 0};
    case 0xF0:
        if (s) return f ? STYLEDRAWER{O::COPY1, darkness} : STYLEDRAWER{O::COPY0, 0};
        return f ? STYLEDRAWER{O::Sectors, 0} : STYLEDRAWER{O::COPY0, 0};
    case 0xF5: return (s || !f) ? STYLEDRAWER{O::ORNDR, f} : STYLEDRAWER{O::Sectors, 0};
    case 0xFA:
        if (!f) return {O::Nothing, 0};
        return s ? STYLEDRAWER{O::ORDR, 0} : STYLEDRAWER{O::Sectors, 0};
    default: return s ? STYLEDRAWER{O::COPY1, darkness} : STYLEDRAWER{O::Sectors, 0};
    }
}

uint8_t PrepareLineStyle(PAGE* f, LINECTX* ctx) {
    uint8_t s = CurrentPenStyle(f);
    if (usStyleSize[s] != 0) f->usStylePhase = uint16_t(f->usStylePhase % usStyleSize[s]);
    // The second test catches steep lines whose runs go straight down: their major x step is 0 and
    // only the step between runs, 0 + -1, goes left.
    if (s == kPenSolid && (ctx->sMajorStepX < 0 || ctx->sMajorStepX + ctx->sMinorStepX < 0)) {
        f->ubPenStyle = kPenInsideFrame;
        s = kPenInsideFrame;
    }
    return s;
}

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
        // With a = 0, a pair with one inked pixel turns black and a fully inked pair turns white.
        // The AND with m also drops the high bits that ~ sets after promotion to int.
        return BlackWhen(((~d | a) & m) != 0);
    });
}

uint16_t StyleLineORDNR(PAGE* f, LINECTX* ctx, uint8_t ubStyle, uint16_t a) {
    return StyleLine(f, ctx, ubStyle, [a](uint16_t d, uint16_t m, int32_t, int32_t) {
        // With a = 0xFFFF no bit survives, so the pair turns white whatever the frame holds.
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
        // With a = 0 the pair turns black whatever the frame holds; with a = 0xFFFF it turns white
        // only when its in-frame pixels are all inked.
        return BlackWhen((~(d & a) & m) != 0);
    });
}

uint16_t StyleLineCOPY1(PAGE* f, LINECTX* ctx, uint8_t ubStyle, uint16_t usArg) {
    return StyleLine(f, ctx, ubStyle, [f, usArg](uint16_t, uint16_t, int32_t x, int32_t y) {
        // A pair starting left of the frame takes its column modulo the
        // screen sizes (all divide 96).
        const int32_t lColumn = x < 0 ? x + 96 : x;
        // One lookup at the left pixel's column decides both pixels. Apply admits no x below -1,
        // so the only shifted column is -1, which becomes 95.
        return BlackWhen(MaskHalfTone(f, uint16_t(y), uint16_t(lColumn), usArg) != 0);
    });
}
