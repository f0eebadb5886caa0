// Page borders: a frame of four-pixel lines around every N-up cell, written
// as display-list records that join the page's own records.
#include "core/bytes.h"
#include "core/frame.h"
#include "features/chunk_record.h"
#include "features/feature_pipeline.h"
#include "features/nup.h"
#include "features/nup_geometry.h"
#include "pipeline/dlrecord.h"

namespace {

constexpr uint8_t kRopPatCopy = 0xF0;
constexpr int32_t kLine = 4;    // line width in pixels
constexpr int32_t kInset = 16;  // distance of the frame from the cell edge

// One record goes with the page: into the print-order store while the job
// stores its pages there, else into the page's display list.
void EmitBorderRecord(const uint8_t* pRecord, uint32_t cbRecord) {
    if (lpFrame->usReverseOrder != 0 && lpFrame->hOrderStore != nullptr)
        SaveBorderInfo(pRecord, cbRecord, 0);
    else
        xFTR_Pipeline.pfSaveData(pRecord, cbRecord, 0, 0, 0);
}

struct BOX {
    int32_t t, l, b, r;
};

// The outer box of the current logical page's border in the page's own
// coordinates; false when the layout has no cells to frame.
bool BorderBox(const FRAME* pFrame, BOX* pBox) {
    const uint16_t usN = pFrame->usPagesPerSheet;
    const bool bLandscape = pFrame->usOrientation != 0;
    const int32_t W = int32_t(pFrame->usFrameStride) * 8;
    const int32_t H = int32_t(pFrame->ulFrameHeight);
    if (usN == 2) {
        const NUPPAPER paper = NupPaper(pFrame);
        const uint32_t ulScale =
            MCGet2NUP_SCALE(paper.usDevHeight, paper.usDevWidth, nullptr, nullptr,
                            pFrame->usResolution);
        const int32_t sw = int32_t(ulScale * paper.usDevWidth / 100);
        const int32_t sh = int32_t(ulScale * paper.usDevHeight / 100);
        if (bLandscape)
            *pBox = {int32_t(paper.usDevHeight) - sw, 0, int32_t(paper.usDevHeight), sh};
        else
            *pBox = {0, 0, sw, sh};
        return true;
    }
    const int32_t s = NupGridSide(usN);
    if (s == 0) return false;
    int32_t mX, mY;
    NupMargins(pFrame, usN, &mX, &mY);
    const int32_t cw = (W - 32 * s) / s;
    const int32_t ch = (H - 32 * s) / s;
    if (bLandscape) {
        const int32_t b = H - kInset - mY;
        *pBox = {b - ch, kInset - mX, b, cw + kInset - mX};
    } else {
        *pBox = {kInset - mY, kInset - mX, ch + kInset - mY, cw + kInset - mX};
    }
    return true;
}

}  // namespace

uint8_t SaveBorderInfo(const uint8_t* pRecord, uint32_t cbRecord, uint32_t ulSizeHint) {
    if (lpFrame == nullptr || lpFrame->hOrderStore == nullptr) return 1;
    return uint8_t(WriteChunkRecord(lpFrame->hOrderStore, pRecord, cbRecord, ulSizeHint));
}

void SaveSetRopBrush(uint8_t ubRop3, uint32_t ulBrush) {
    uint8_t aub[6] = {DL_SetRopBrush, ubRop3};
    PutLE32(aub + 2, ulBrush);
    EmitBorderRecord(aub, sizeof aub);
}

void SaveRectSpoolWrite(int16_t sTop, int16_t sLeft, int16_t sBottom, int16_t sRight) {
    uint8_t aubY[3] = {DL_SetY};
    PutLE16(aubY + 1, uint16_t(sTop));
    uint8_t aubX[3] = {DL_SetX};
    PutLE16(aubX + 1, uint16_t(sLeft));
    uint8_t aubRect[5] = {DL_FillRect};
    PutLE16(aubRect + 1, uint16_t(sBottom - sTop));
    PutLE16(aubRect + 3, uint16_t(sRight - sLeft));
    EmitBorderRecord(aubY, sizeof aubY);
    EmitBorderRecord(aubX, sizeof aubX);
    EmitBorderRecord(aubRect, sizeof aubRect);
}

void getBorder() {
    if (lpFrame == nullptr) return;
    // Booklet sides are imposed from the stored pages alone: no borders.
    if (NupBookletPlacement(lpFrame)) return;
    BOX box;
    if (!BorderBox(lpFrame, &box)) return;
    const int32_t t = box.t, l = box.l, b = box.b, r = box.r;
    const BOX aRect[8] = {
        {t, l, t + kLine, l + kLine},                  // top-left corner
        {t + kLine, l, b - kLine, l + kLine},          // left edge
        {t, l + kLine, t + kLine, r - kLine},          // top edge
        {t, r - kLine, t + kLine, r},                  // top-right corner
        {t + kLine, r - kLine, b - kLine, r},          // right edge
        {b - kLine, r - kLine, b, r},                  // bottom-right corner
        {b - kLine, l, b, l + kLine},                  // bottom-left corner
        {b - kLine, l + kLine, b, r - kLine},          // bottom edge
    };
    SaveSetRopBrush(kRopPatCopy, kBrushSolidBlack);
    for (const BOX& rc : aRect) {
        // A cell too small for its frame would turn into a rectangle of
        // negative (wrapped, huge) size: leave such pieces out.
        if (rc.b <= rc.t || rc.r <= rc.l) continue;
        SaveRectSpoolWrite(int16_t(rc.t), int16_t(rc.l), int16_t(rc.b), int16_t(rc.r));
    }
}
