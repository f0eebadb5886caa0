// The vector interpreter: records to commands, brush selections to pattern
// definitions on the printer, spans to scan-line groups.
#include "pipeline/vector_interp.h"

#include <cstring>

#include "core/frame.h"
#include "core/memory.h"
#include "output/vector_commands.h"
#include "pipeline/dlcache.h"
#include "pipeline/dlrecord.h"
#include "pipeline/dlregisters.h"
#include "pipeline/scan_line.h"
#include "pipeline/vector_images.h"
#include "pipeline/vector_lines.h"
#include "raster/brush.h"
#include "raster/rop.h"

namespace {

bool RopUsesPattern(uint8_t ubRop) { return (ubRop >> 4) != (ubRop & 0x0F); }

// Clips a rectangle to the frame, as the raster path draws only the frame:
// false when nothing of it is left.
bool ClipToFrame(const FRAME* f, uint16_t x, uint16_t y, uint32_t* pWidth, uint32_t* pRows) {
    const uint32_t ulFrameWidth = 8u * f->usFrameStride;
    if (x >= ulFrameWidth || y >= f->ulFrameHeight) return false;
    if (*pWidth > ulFrameWidth - x) *pWidth = ulFrameWidth - x;
    if (*pRows > f->ulFrameHeight - y) *pRows = f->ulFrameHeight - y;
    return *pWidth != 0 && *pRows != 0;
}

class VectorPage {
public:
    VectorPage(FRAME* f, int16_t sOriginY, int16_t sOriginX) : f_(f), sOriginY_(sOriginY), sOriginX_(sOriginX) {}

    const uint8_t* Run();

private:
    void Flush() {
        if (!bScanPending_) return;
        FlushScanLine();
        bScanPending_ = false;
    }
    // Whether a drawing command can be sent: without a pattern the raster
    // runners draw nothing under a ROP3 that reads it, and nor does the page.
    bool CanDraw() const { return !bPatternMissing_ || !RopUsesPattern(f_->ubRopEffective); }
    void SelectBrush(uint32_t ulId, uint8_t ubRop);
    void SelectRop(uint8_t ubRop);
    void SendPattern(uint32_t ulId);
    bool SendGlyph(uint16_t usId, const uint8_t* pGlyph);
    void DrawGlyph();
    void Rect(uint16_t x, uint16_t y, uint32_t ulWidth, uint32_t ulRows);
    void Span(uint16_t usLeft, uint16_t usRight);
    void Line(LINECTX& ctx, uint8_t ubOpcode);

    FRAME* f_;
    int16_t sOriginY_, sOriginX_;
    DLREGISTERS r_{};
    bool bScanPending_ = false;
    bool bPatternMissing_ = false;
    bool bFailed_ = false;
};

void VectorPage::SendPattern(uint32_t ulId) {
    bPatternMissing_ = f_->lpCurPattern == nullptr;
    if (ulId == kBrushBlackAlt || ulId == kBrushWhiteAlt) {
        // Solid fills without a pattern of their own: the printer gets the
        // plain pattern the raster path folds them into.
        uint8_t aubSolid[kPatternBytes];
        std::memset(aubSolid, ulId == kBrushBlackAlt ? 0xFF : 0x00, sizeof aubSolid);
        WriteDefinePattern(lpFrame, ulId, 0, 0, 96, 96, kPatternBytes, aubSolid);
        WriteSetPatternId(lpFrame, ulId);
        bPatternMissing_ = false;
        return;
    }
    if (bPatternMissing_) return;
    if ((ulId & 0xFF00FFFFu) == kBrushGrey) {
        const uint8_t ubGrey = uint8_t(ulId >> 16);
        if (f_->abGreyPatternSent[ubGrey]) {
            WriteSetPatternId(lpFrame, ulId);
            return;
        }
        f_->abGreyPatternSent[ubGrey] = 1;
    }
    WriteDefinePattern(lpFrame, ulId, 0, 0, 96, 96, kPatternBytes, f_->lpCurPattern);
    WriteSetPatternId(lpFrame, ulId);
}

void VectorPage::SelectBrush(uint32_t ulId, uint8_t ubRop) {
    r_.b = ulId;
    Frame_prhMAPuid(lpFrame, ulId);
    SendPattern(ulId);
    SelectRop(ubRop);
}

// The printer gets the code as the raster path applies it: with solid
// brushes folded in, so that a code reading the source draws where a solid
// brush decides alone, as on the raster path.
void VectorPage::SelectRop(uint8_t ubRop) {
    FrameSelectRopBrush(lpFrame, ubRop, r_.b);
    f_->ubRopEffective = FoldRopBrush(ubRop, r_.b);
}

// Defines a cached glyph (ink polarity) on the printer in its polarity.
bool VectorPage::SendGlyph(uint16_t usId, const uint8_t* pGlyph) {
    const uint16_t usRows = GlyphRows(pGlyph), usWidth = GlyphWidth(pGlyph);
    const uint32_t ulStride = GlyphStride(usWidth);
    const size_t cb = size_t(usRows) * ulStride;
    uint8_t* pBits = cb ? static_cast<uint8_t*>(FbGlobalAllocPtr(GMEM_MOVEABLE, cb)) : nullptr;
    if (cb && pBits == nullptr) return false;
    if (cb) fbinvmemcpy(pBits, GlyphBits(pGlyph), cb);
    WriteFontToPrinter(lpFrame, usId, uint16_t(ulStride * 8), usRows, 0, uint32_t(cb), pBits);
    FbGlobalFreePtr(pBits);
    f_->abGlyphSent[usId] = 1;
    return true;
}

void VectorPage::DrawGlyph() {
    const uint8_t* pGlyph = CachedGlyph(r_.g);
    if (pGlyph == nullptr || !CanDraw()) return;
    const uint16_t usWidth = GlyphWidth(pGlyph), usRows = GlyphRows(pGlyph);
    if (usWidth == 0 || usRows == 0 || uint32_t(r_.x) + usWidth > 0xFFFF) return;
    if (!f_->abGlyphSent[r_.g] && !SendGlyph(r_.g, pGlyph)) {
        bFailed_ = true;
        return;
    }
    uint32_t ulWidth = usWidth, ulRows = usRows;
    if (!ClipToFrame(f_, r_.x, r_.y, &ulWidth, &ulRows)) return;
    WriteSetFontId(lpFrame, r_.g);
    WriteDrawRect(lpFrame, r_.x, r_.y, uint16_t(ulWidth), uint16_t(ulRows), 0, f_->ubRopEffective);
}

void VectorPage::Rect(uint16_t x, uint16_t y, uint32_t ulWidth, uint32_t ulRows) {
    // Edges past the 16-bit coordinates draw nothing on the raster path either.
    if (ulWidth == 0 || ulRows == 0 || uint32_t(x) + ulWidth > 0xFFFF || !CanDraw()) return;
    if (!ClipToFrame(f_, x, y, &ulWidth, &ulRows)) return;
    WriteDrawRect(lpFrame, x, y, uint16_t(ulWidth), uint16_t(ulRows), 0, f_->ubRopEffective);
}

void VectorPage::Span(uint16_t usLeft, uint16_t usRight) {
    if (usRight > usLeft && CanDraw() && r_.y < f_->ulFrameHeight) {
        AddScanLine(SCANSPAN{r_.y, usLeft, usRight, 1});
        bScanPending_ = true;
    }
    r_.y = uint16_t(r_.y + 1);
}

void VectorPage::Line(LINECTX& ctx, uint8_t ubOpcode) {
    if (CanDraw() && !LineDraw_GEU(&ctx, r_.b, ubOpcode)) bFailed_ = true;
}

const uint8_t* VectorPage::Run() {
    FRAME* f = f_;
    f->bVectorPath = 1;
    r_ = DLStartRegisters(sOriginY_, sOriginX_);
    f->ubPenStyle = 0;
    std::memset(f->abGlyphSent, 0, sizeof f->abGlyphSent);
    SelectBrush(kBrushSolidBlack, kDLStartRop);
    f->ubRop = kDLStartRop;
    const uint32_t ulWidth = 8u * f->usFrameStride;
    uint8_t* p = f->lpDLBuffer;
    uint8_t* const end = p ? p + f->ulDLSize : p;

    DLRECORD rec;
    // A record cut off by the end of the buffer ends the page, as on the raster path.
    while (p != nullptr && !bFailed_ && DLReadRecord(p, end, &rec) == DLRead::Ok) {
        uint8_t* ops = p + 1;
        uint8_t* next = p + rec.ulLength;
        const uint8_t op = rec.ubOpcode;
        if (DLApplyRegisterRecord(r_, op, ops, sOriginY_, sOriginX_, ulWidth)) {
            p = next;
            continue;
        }
        if (op != DL_Span && op != DL_SpanStep) Flush();
        switch (op) {
        case DL_DefineGlyph: {
            r_.g = GetLE16(ops + 1);
            const uint8_t* pGlyph = StoreGlyph(r_.g, GetLE16(ops + 3), GetLE16(ops + 5), ops + 7, false);
            if (r_.g < kGlyphSlots && pGlyph == nullptr) bFailed_ = true;
            else if (pGlyph != nullptr && !SendGlyph(r_.g, pGlyph)) bFailed_ = true;
            break;
        }
        case DL_DefineBrush: {
            const uint32_t ulId = GetLE32(ops + 1);
            if (StoreUserPattern(ops[0], ulId, ops + 5, r_.b) == nullptr) {
                bFailed_ = true;
                break;
            }
            // The printer holds the pattern as it was selected: a redefined
            // current pattern is selected again.
            if ((r_.b & 0xFFFFFF00u) == kBrushUser && uint8_t(r_.b) == uint8_t(ulId)) SendPattern(r_.b);
            break;
        }
        case DL_Image: {
            r_.bDrawn = true;
            f->usCurY = r_.y;
            f->usCurX = r_.x;
            if (!CanDraw()) break;
            uint8_t* pAfter = nullptr;
            const VectorImage result = RenderingImage_GEU(ops, &pAfter);
            if (result == VectorImage::Stop) next = end;  // the rest of the page is dropped
            else if (result == VectorImage::NoMemory) bFailed_ = true;
            break;
        }
        case DL_Bitmap: {
            r_.bDrawn = true;
            const uint8_t ubSkip = ops[0];
            const uint16_t usRows = GetLE16(ops + 4), usBits = GetLE16(ops + 6);
            if (!CanDraw() || uint32_t(r_.x) + ubSkip + usBits > 0xFFFF) break;
            const uint32_t ulStride = ((uint32_t(ubSkip) + usBits + 31) / 32) * 4;
            if (!SendBitmap(ops + 12, r_.y, r_.x, usBits, usRows, ubSkip, ulStride)) bFailed_ = true;
            break;
        }
        case DL_DrawGlyph:
        case DL_MoveDrawGlyph:
        case DL_DrawGlyphMove: DLGlyphRecord(r_, op, ops, [this] { DrawGlyph(); }); break;
        case DL_LineTo:
        case DL_LineToRel:
        case DL_Line:
            DLLineRecord(r_, op, ops, sOriginY_, sOriginX_, [&](LINECTX& ctx) { Line(ctx, op); });
            break;
        case DL_FillRect8:
            r_.bDrawn = true;
            Rect(r_.x, r_.y, ops[1], ops[0]);
            break;
        case DL_FillRect:
            if (DLFillRepaintsPaper(r_, f->ubRop)) break;
            r_.bDrawn = true;
            Rect(r_.x, r_.y, GetLE16(ops + 2), GetLE16(ops));
            break;
        case DL_Span:
            r_.bDrawn = true;
            Span(r_.x, r_.x2);
            break;
        case DL_SpanStep:
            r_.bDrawn = true;
            DLStepSpan(r_, ops);
            Span(r_.x, r_.x2);
            break;
        case DL_Column: {
            // A run of columns is one rectangle, as on the raster path.
            r_.bDrawn = true;
            const uint16_t n = DLRunLength(next, end, DL_Column);
            Rect(r_.x, r_.y, n, r_.h);
            r_.x = uint16_t(r_.x + n);
            break;
        }
        case DL_Nop58: r_.bDrawn = true; break;
        case DL_SetBrush:
        case DL_SetBrushAlt: SelectBrush(GetLE32(ops), f->ubRop); break;
        case DL_SetRop: SelectRop(ops[0]); break;
        case DL_SetLineStyle: f->ubPenStyle = ops[0]; break;
        case DL_SetRopBrush:
            f->ubRop = ops[0];
            SelectBrush(GetLE32(ops + 1), ops[0]);
            break;
        case DL_SetStylePhase: f->usStylePhase = GetLE16(ops); break;
        case DL_SetHatchBrush:
            std::memcpy(f->aubHatchFore, ops + 4, 4);
            std::memcpy(f->aubHatchBack, ops + 8, 4);
            SelectBrush(GetLE32(ops), f->ubRop);
            break;
        default:  // DL_Nop70 and bytes that are no record
            break;
        }
        p = next;
    }
    Flush();
    DLSaveRegisters(f, r_);
    f->bVectorPath = 0;
    return bFailed_ ? nullptr : p;
}

}  // namespace

const uint8_t* DoParserFrameBuffer_GEU(int16_t sOriginY, int16_t sOriginX) {
    FRAME* f = lpFrame;
    if (f == nullptr) return nullptr;
    return VectorPage(f, sOriginY, sOriginX).Run();
}
