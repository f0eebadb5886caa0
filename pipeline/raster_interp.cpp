// The raster display-list interpreter: walks the records of the display-list
// buffer and draws them into the band frame buffer through the raster
// engine. A page may come in pieces (when the buffer overflows); the
// registers then carry over through the frame context.
#include "pipeline/raster_interp.h"

#include <cstring>

#include "core/bytes.h"
#include "core/frame.h"
#include "core/memory.h"
#include "pipeline/dlcache.h"
#include "pipeline/dlrecord.h"
#include "pipeline/dlregisters.h"
#include "raster/brush.h"
#include "raster/image.h"
#include "raster/line.h"
#include "raster/rop.h"

namespace {

using Registers = DLREGISTERS;

// Draws columns left .. right - 1 of `rows` rows from top under the current
// ROP3: a fill, or with `bits` as the source (rows of (right - left + 31) / 32
// words, the first `skip` pixels of every row left out).
void Render(uint16_t top, uint16_t left, uint16_t right, uint16_t rows, const uint8_t* bits = nullptr,
            uint8_t skip = 0) {
    RENDERREC rec{};
    rec.usTop = top;
    rec.usLeft = left;
    rec.usRight = right;
    rec.usRows = rows;
    rec.lpSource = bits;
    rec.bLeft = skip;
    rec.bPlainBand = 1;
    DoRender(lpFrame, &rec);
}

void Fill(uint16_t top, uint16_t left, uint16_t right, uint16_t rows) { Render(top, left, right, rows); }

// Draws a bitmap of `pixels` a row (skip included) at (left, top). A bitmap
// whose right edge does not fit the 16-bit coordinates cannot lie on the
// frame.
void DrawBits(uint16_t top, uint16_t left, uint32_t pixels, uint16_t rows, const uint8_t* bits,
              uint8_t skip) {
    if (uint32_t(left) + pixels <= 0xFFFF) Render(top, left, uint16_t(left + pixels), rows, bits, skip);
}

void DrawGlyph(const Registers& r) {
    const uint8_t* glyph = CachedGlyph(r.g);
    if (glyph != nullptr) DrawBits(r.y, r.x, GlyphWidth(glyph), GlyphRows(glyph), GlyphBits(glyph), 0);
}

void SelectBrush(Registers& r, uint32_t id, uint8_t rop) {
    r.b = id;
    Frame_prhMAPuid(lpFrame, id);
    FrameSelectRopBrush(lpFrame, rop, id);
}

}  // namespace

const uint8_t* DoParserFrameBuffer_Bitmap(int16_t sOriginY, int16_t sOriginX) {
    FRAME* f = lpFrame;
    if (f == nullptr) return nullptr;
    f->bVectorPath = 0;
    Registers r{};
    if (f->bResumeParse) {
        r = DLResumeRegisters(f);
        f->bResumeParse = 0;
    } else {
        r = DLStartRegisters(sOriginY, sOriginX);
        f->ubPenStyle = 0;
        Frame_prhMAPuid(f, kBrushSolidBlack);
        FrameSelectRopBrush(f, kDLStartRop, kBrushSolidBlack);
    }
    const uint32_t width = 8u * f->usFrameStride;
    uint8_t* p = f->lpDLBuffer;
    uint8_t* const end = p ? p + f->ulDLSize : p;

    DLRECORD rec;
    // A record cut off by the end of the buffer ends the interpretation.
    while (p != nullptr && DLReadRecord(p, end, &rec) == DLRead::Ok) {
        uint8_t* ops = p + 1;
        uint8_t* next = p + rec.ulLength;
        switch (rec.ubOpcode) {
        case DL_DefineGlyph:
            r.g = GetLE16(ops + 1);
            StoreGlyph(r.g, GetLE16(ops + 3), GetLE16(ops + 5), ops + 7, false);
            break;
        case DL_DefineBrush:
            StoreUserPattern(ops[0], GetLE32(ops + 1), ops + 5, r.b);
            break;
        case DL_Image:
            r.bDrawn = true;
            f->usCurY = r.y;
            f->usCurX = r.x;
            if (RenderingImage(f, ops, sOriginY, sOriginX) == nullptr) next = end;  // drop the rest
            break;
        case DL_Bitmap:
            r.bDrawn = true;
            DrawBits(r.y, r.x, uint32_t(ops[0]) + GetLE16(ops + 6), GetLE16(ops + 4), ops + 12, ops[0]);
            break;
        case DL_DrawGlyph:
        case DL_MoveDrawGlyph:
        case DL_DrawGlyphMove: DLGlyphRecord(r, rec.ubOpcode, ops, [&] { DrawGlyph(r); }); break;
        case DL_LineTo:
        case DL_LineToRel:
        case DL_Line:
            DLLineRecord(r, rec.ubOpcode, ops, sOriginY, sOriginX,
                         [&](LINECTX& ctx) { LineDraw(f, &ctx, r.b, rec.ubOpcode); });
            break;
        case DL_FillRect8:
            r.bDrawn = true;
            Fill(r.y, r.x, uint16_t(r.x + ops[1]), ops[0]);
            break;
        case DL_FillRect:
            if (DLFillRepaintsPaper(r, f->ubRop)) break;
            r.bDrawn = true;
            Fill(r.y, r.x, uint16_t(r.x + GetLE16(ops + 2)), GetLE16(ops));
            break;
        case DL_Span: {
            r.bDrawn = true;
            const uint16_t n = DLRunLength(next, end, DL_Span);
            Fill(r.y, r.x, r.x2, n);
            r.y = uint16_t(r.y + n);
            break;
        }
        case DL_SpanStep:
            r.bDrawn = true;
            DLStepSpan(r, ops);
            Fill(r.y, r.x, r.x2, 1);
            r.y = uint16_t(r.y + 1);
            break;
        case DL_Column: {
            r.bDrawn = true;
            const uint16_t n = DLRunLength(next, end, DL_Column);
            Fill(r.y, r.x, uint16_t(r.x + n), r.h);
            r.x = uint16_t(r.x + n);
            break;
        }
        case DL_SetBrush:
        case DL_SetBrushAlt: SelectBrush(r, GetLE32(ops), f->ubRop); break;
        case DL_SetRop: FrameSelectRopBrush(f, ops[0], r.b); break;
        case DL_SetLineStyle: f->ubPenStyle = ops[0]; break;
        case DL_SetRopBrush:
            f->ubRop = ops[0];
            SelectBrush(r, GetLE32(ops + 1), ops[0]);
            break;
        case DL_SetStylePhase: f->usStylePhase = GetLE16(ops); break;
        case DL_SetHatchBrush:
            std::memcpy(f->aubHatchFore, ops + 4, 4);
            std::memcpy(f->aubHatchBack, ops + 8, 4);
            SelectBrush(r, GetLE32(ops), f->ubRop);
            break;
        default:  // register records; DL_Nop58, DL_Nop70 and bytes that are no record
            DLApplyRegisterRecord(r, rec.ubOpcode, ops, sOriginY, sOriginX, width);
            break;
        }
        p = next;
    }

    DLSaveRegisters(f, r);
    // The records read are cleared; a record cut by the end of the buffer
    // stays for the caller to carry over or refuse.
    if (f->lpDLBuffer != nullptr) fbmemset(f->lpDLBuffer, 0, static_cast<uint32_t>(p - f->lpDLBuffer));
    return p;
}
