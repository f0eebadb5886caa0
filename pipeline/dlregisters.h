// The registers of both display-list interpreters, the records that only
// change them (DL_SetY .. DL_AddHeight), and what the drawing records do to
// them: executed alike on both paths, each interpreter supplying only how a
// glyph, a line or a fill is drawn.
#pragma once

#include <cstdint>

#include "core/bytes.h"
#include "core/dl_opcodes.h"
#include "core/page.h"
#include "pipeline/dlrecord.h"
#include "raster/line.h"

struct DLREGISTERS {
    uint16_t y, x, x2, h, g;
    uint32_t b;
    bool bDrawn;
};

// The code a page starts with, before any record selects one.
inline constexpr uint8_t kDLStartRop = 0x88;

// The registers at the start of a page: the current point and both span
// edges at the origin, solid black, nothing drawn yet.
inline DLREGISTERS DLStartRegisters(int16_t sOriginY, int16_t sOriginX) {
    return {uint16_t(sOriginY), uint16_t(sOriginX), uint16_t(sOriginX), uint16_t(sOriginY), 0, kBrushSolidBlack,
            false};
}

// The registers kept in the page context when an interpretation ends, and
// taken up again by the next piece of the same page (which then counts as
// drawn on).
inline void DLSaveRegisters(PAGE* f, const DLREGISTERS& r) {
    f->usCurY = r.y;
    f->usCurX = r.x;
    f->usCurX2 = r.x2;
    f->usCurHeight = r.h;
    f->usCurGlyph = r.g;
    f->ulBrush = r.b;
}
inline DLREGISTERS DLResumeRegisters(const PAGE* f) {
    return {f->usCurY, f->usCurX, f->usCurX2, f->usCurHeight, f->usCurGlyph, f->ulBrush, true};
}

// A column at or beyond the frame width (read unsigned) becomes 0.
inline uint16_t DLClampColumn(int v, uint32_t ulWidth) {
    const uint16_t u = uint16_t(v);
    return u >= ulWidth ? 0 : u;
}

// Executes a register record (opcode and its operands); false for any other
// opcode. ulWidth is the frame width in pixels for the column clamp.
inline bool DLApplyRegisterRecord(DLREGISTERS& r, uint8_t ubOpcode, const uint8_t* ops, int16_t sOriginY,
                                  int16_t sOriginX, uint32_t ulWidth) {
    switch (ubOpcode) {
    case DL_SetY: r.y = uint16_t(sOriginY + int16_t(GetLE16(ops))); return true;
    case DL_AddY: r.y = uint16_t(r.y + int8_t(ops[0])); return true;
    case DL_SetX: r.x = DLClampColumn(sOriginX + int16_t(GetLE16(ops)), ulWidth); return true;
    case DL_AddX: r.x = DLClampColumn(r.x + int8_t(ops[0]), ulWidth); return true;
    case DL_SetX2: r.x2 = DLClampColumn(sOriginX + int16_t(GetLE16(ops)), ulWidth); return true;
    case DL_AddX2: r.x2 = DLClampColumn(r.x2 + int8_t(ops[0]), ulWidth); return true;
    case DL_SetHeight: r.h = GetLE16(ops); return true;
    case DL_AddHeight: r.h = uint16_t(r.h + int8_t(ops[0])); return true;
    default: return false;
    }
}

// The white fill (DL_FillRect) that needs no drawing: solid white under the
// copy code before anything is drawn only repaints blank paper.
inline bool DLFillRepaintsPaper(const DLREGISTERS& r, uint8_t ubRop) {
    return ubRop == 0xF0 && r.b == kBrushSolidWhite && !r.bDrawn;
}

// Moves both edges of the span by the operands of DL_SpanStep.
inline void DLStepSpan(DLREGISTERS& r, const uint8_t* ops) {
    r.x = uint16_t(r.x + int8_t(ops[0]));
    r.x2 = uint16_t(r.x2 + int8_t(ops[1]));
}

// Counts the record just read and the one-byte records of the same opcode
// that follow it, moving next past them (at most 65535 in all: one record's
// rows or columns).
inline uint16_t DLRunLength(uint8_t*& next, const uint8_t* end, uint8_t ubOpcode) {
    uint16_t n = 1;
    while (next < end && *next == ubOpcode && n < 0xFFFF) {
        ++n;
        ++next;
    }
    return n;
}

// A glyph record (DL_DrawGlyph, DL_MoveDrawGlyph, DL_DrawGlyphMove): sets the
// glyph register from the record (DL_DrawGlyphMove draws the glyph already
// set) and moves the current point by the record's dy, dx before
// (DL_MoveDrawGlyph) or after (DL_DrawGlyphMove) draw() draws glyph r.g at
// (r.x, r.y).
template <class Draw>
void DLGlyphRecord(DLREGISTERS& r, uint8_t ubOpcode, const uint8_t* ops, Draw&& draw) {
    r.bDrawn = true;
    switch (ubOpcode) {
    case DL_DrawGlyph:
        r.g = GetLE16(ops);
        draw();
        break;
    case DL_MoveDrawGlyph:
        r.g = GetLE16(ops + 2);
        r.y = uint16_t(r.y + int8_t(ops[4]));
        r.x = uint16_t(r.x + int8_t(ops[5]));
        draw();
        break;
    default:  // DL_DrawGlyphMove
        draw();
        r.y = uint16_t(r.y + int8_t(ops[1]));
        r.x = uint16_t(r.x + int8_t(ops[2]));
        break;
    }
}

// A line record from the current point: draw(ctx) draws the line whose end
// points ctx holds (the rest of ctx zero). DL_LineTo (y, x from the origin)
// and DL_LineToRel (dy, dx from the current point) then move the current
// point to the far end; DL_Line (x, y from the origin) leaves it.
template <class Draw>
void DLLineRecord(DLREGISTERS& r, uint8_t ubOpcode, const uint8_t* ops, int16_t sOriginY, int16_t sOriginX,
                  Draw&& draw) {
    r.bDrawn = true;
    LINECTX ctx{};
    ctx.sX1 = int16_t(r.x);
    ctx.sY1 = int16_t(r.y);
    switch (ubOpcode) {
    case DL_LineTo:
        ctx.sY2 = int16_t(sOriginY + int16_t(GetLE16(ops)));
        ctx.sX2 = int16_t(sOriginX + int16_t(GetLE16(ops + 2)));
        break;
    case DL_LineToRel:
        ctx.sY2 = int16_t(r.y + int8_t(ops[0]));
        ctx.sX2 = int16_t(r.x + int8_t(ops[1]));
        break;
    default:  // DL_Line
        ctx.sX2 = int16_t(sOriginX + int16_t(GetLE16(ops)));
        ctx.sY2 = int16_t(sOriginY + int16_t(GetLE16(ops + 2)));
        draw(ctx);
        return;
    }
    const int16_t sX2 = ctx.sX2, sY2 = ctx.sY2;
    draw(ctx);
    r.x = uint16_t(sX2);
    r.y = uint16_t(sY2);
}
