// ROP3 rendering of span records into the band frame buffer.
//
// A span record (RENDERREC) is a block of whole rows between a left and an
// exclusive right pixel edge, optionally with a 1-bit source bitmap; the
// current brush pattern (lpCurPattern, 96 x 96) tiles the page from the frame
// origin. FrameSelectRopBrush turns the display list's ROP3 code (Windows
// polarity, 0 = black) and brush into the page's ink-polarity code ubRopCode
// (1 = black) and the runner pfRenderFunc that evaluates it; DoRender checks,
// clips and completes a record, makes its bands present and calls the runner
// once. Frame, source and pattern words are 32 pixels loaded big-endian:
// the leftmost pixel is bit 31.
#pragma once

#include <cstdint>

#include "core/page.h"
#include <cstring>

struct RENDERREC {
    uint16_t usTop;             // first frame row
    uint16_t usLeft;            // frame x of bit 0 of every source row
    uint16_t usRight;           // first frame x after the span
    uint16_t usRows;            // rows to draw
    const uint8_t* lpSource;    // 1-bit source, usSrcWords words a row; NULL: no source
    uint16_t usRowsLeft;        // working row count of the runner
    const uint8_t* lpPattern;   // 96 x 96 pattern, NULL when there is none
    uint8_t* lpDest;            // frame word holding pixel (usLeft, usTop)
    uint16_t usSrcWords;        // words per source row, (usRight - usLeft + 31) / 32
    uint16_t usStride;          // bytes per frame row
    uint16_t usPatRow;          // pattern row of the first row, usTop mod 96
    uint8_t bLeft;              // leading source pixels of every row not drawn
    uint8_t bPlainBand;         // 1: the record may keep its bands marked pattern-free
    uint8_t ubCode;             // ink-polarity ROP3 code the runner applies (set by DoRender)
};

// A runner draws rec->usRows rows (counting them down in usRowsLeft) from
// lpDest, usStride bytes apart. It reads usLeft, usRight, bLeft, lpSource,
// usSrcWords, lpPattern and usPatRow; usRight is bounded by the row width
// (8 x usStride), so a caller that fills a record itself (line drawing)
// cannot write past a row.

// OpTable[c]: c with its bit order reversed and complemented, i.e. the same
// operation on ink-polarity bits.
extern const uint8_t OpTable[256];
// The runner for each ROP3 code (Windows polarity) by the operands it reads.
extern const PFNRENDER pfFuncTable[256];
// ulLeftMask[n]: the n most significant bits set (n = 0..32);
// ulRightMask[n]: all ones shifted right by n (n = 0..31).
extern const uint32_t ulLeftMask[33];
extern const uint32_t ulRightMask[32];
// The ROP3 code to use with the null brush (never depends on the pattern).
extern const uint8_t aubRP_NullBrushRopTranslate[256];

// Records rop (ubRop), resets the pen phase, folds the brush into the code
// (solid black, solid white, null brush) and selects the runner. On the
// vector path only ubRopEffective is kept (null brush translated).
void FrameSelectRopBrush(PAGE* pPage, uint8_t ubRop, uint32_t ulBrushId);
// The code with the brush folded in: solid black and white brushes make it
// independent of the pattern, the null brush translates it.
uint8_t FoldRopBrush(uint8_t ubRop, uint32_t ulBrushId);
void Set_Boolean(PAGE* f, uint8_t ubCode);

// Draws one record. Returns 1 when it skipped it (empty span, no rows,
// rows reaching beyond the frame, left edge beyond the row), else 0.
uint8_t DoRender(PAGE* pPage, RENDERREC* rec);
// Commits the bands the record covers, computes lpDest and calls the runner.
void DoRenderPerBand(PAGE* pPage, RENDERREC* rec);
// Copies the source without its first bLeft pixels of every row into
// buffer (usRows rows of (usRight - usLeft - bLeft + 31) / 32 words) and
// rewrites the record to use it (usLeft += bLeft, bLeft = 0).
void DeletebLeft(RENDERREC* rec, uint32_t* buffer);

void Run_DL_D(RENDERREC* rec);
void Run_DL_SD(RENDERREC* rec);
void Run_DL_HD(RENDERREC* rec);
void Run_DL_SHD(RENDERREC* rec);

// Word evaluators, all operands and results 32 pixels in ink polarity.
// SetSD_ROP: 4-bit table, result bit (2S + D); 0 for the codes that do not
// depend on S (0, 5, 10, 15) and for codes above 15 other than 0x99 (= 9).
uint32_t SetSD_ROP(uint8_t ubCode, uint32_t s, uint32_t d);
// SetHD_ROP: table in bits 0, 1, 4, 5, result bit (4P + D); 0 for codes that
// do not depend on P or use other bits.
uint32_t SetHD_ROP(uint8_t ubCode, uint32_t p, uint32_t d);
// SetSHD_ROP: full table, result bit (4P + 2S + D); 0 for codes that do not
// depend on both P and S.
uint32_t SetSHD_ROP(uint8_t ubCode, uint32_t s, uint32_t p, uint32_t d);
// Applies the ink-polarity code ubCode to one word of source, pattern and
// destination.
uint32_t SetRopImg(uint8_t ubCode, uint32_t s, uint32_t p, uint32_t d);

inline constexpr int kPatternSize = 96;      // pattern pixels per side
inline constexpr int kPatternRowBytes = 12;  // three words a row
