// Raster line drawing: the line records of the display list drawn into the
// band frame buffer with a pen two pixels wide, solid or dashed, under the
// current ROP3, brush pattern and pen colour. Axis-parallel solid lines go to
// the current span runner; other lines are walked as run-length slices.
//
// Coordinates are device pixels; pixels outside the frame are never touched
// (a line may start or end anywhere in 16-bit coordinates).
#pragma once

#include <cstdint>

#include "core/page.h"

// The line context, shared by the raster and the vector line drawers. The
// interpreter fills the four end points; the set-up
// (LineBoundaryCheck, RP_SliceLine) fills the rest. The error terms and run
// counts are wider than the coordinates so that lines spanning the whole
// 16-bit coordinate range walk exactly.
struct LINECTX {
    int16_t sX1, sY1, sX2, sY2;       // end points
    int16_t sMajorStepX, sMajorStepY;  // pixel step inside a run (-1, 0, 1)
    int16_t sMinorStepX, sMinorStepY;  // step ending a run minus the step inside it
    int32_t sErrInit;                  // initial error term of the middle runs
    int32_t sErrDec;                   // error change after a long run
    int32_t sErrInc;                   // error change after a short run
    uint32_t usFirstRun;               // pixels in the first run
    uint32_t usLastRun;                // pixels in the last run
    uint32_t usMidRuns;                // whole runs between them
    uint32_t usBaseRun;                // length of a short middle run
    uint32_t usLength;                 // major-axis length, then the pixel count
    uint8_t* lpRow;                    // frame address of the first end point's row
    uint16_t usStride;                 // bytes per frame row
    uint16_t usCurX, usCurY;           // walking position of the slice drawers
};

// Pen styles of ubPenStyle.
inline constexpr uint8_t kPenSolid = 0;
inline constexpr uint8_t kPenNull = 5;
inline constexpr uint8_t kPenInsideFrame = 6;
inline constexpr int kPenStyles = 7;

// Dash tables: ulWinStyles holds, for each style, a count followed by that
// many segment lengths (on, off, on, ...); ulStyleLookUp[style] is the index
// of the style's count; usStyleSize[style] is the period (0: never repeats).
extern const uint32_t ulWinStyles[27];
extern const uint32_t ulStyleLookUp[kPenStyles];
extern const uint16_t usStyleSize[kPenStyles];

// Draws the line of ctx with brush brushId for line record opcode (0x50,
// 0x51 or 0x52; only 0x52 takes the styled and sliced path for slanted lines)
// and restores the end points.
void LineDraw(PAGE* pPage, LINECTX* ctx, uint32_t brushId, uint8_t opcode);

// Orders the end points (x1 <= x2) and pulls the second one back into the
// frame: a shallow line's row to the last frame row (or to row 1 when it
// rises to row 0), a steep line's column to the last frame column. A line
// lying wholly beyond that edge is left as it is (it draws nothing).
void LineBoundaryCheck(PAGE* pPage, LINECTX* ctx);

// Computes the run-length slices of the line from (x1, y1) to (x2, y2) into
// ctx (end points stored left to right). With reverse set and x2 < x1 the
// walk is set up from the other end, left-going, and draws the same pixels.
void RP_SliceLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, LINECTX* ctx, uint8_t reverse);

// The pen rectangle of an axis-parallel line, columns left..right-1 and rows
// top..bottom, clipped to a frame of lWidth x lHeight pixels; false when
// nothing of it is left. Raster and vector lines clip alike.
bool ClipPenSpan(int32_t* pLeft, int32_t* pRight, int32_t* pTop, int32_t* pBottom, int32_t lWidth,
                 int32_t lHeight);

// Solid axis-parallel lines through the current runner, otherwise styled or
// slice drawing. darkness is the pen's darkness level (0 white, 255 black).
void RgpLineDraw(PAGE* pPage, LINECTX* ctx, uint8_t darkness);

// 0: the line is drawn by the pattern-and-ROP drawers; 1: nothing to draw
// (null pen); 2: the styled drawers apply.
uint8_t PreStyleLineDraw(PAGE* pPage);

// The styled drawers (steep lines: X, shallow lines: Y). Low byte of the
// result: 0 not drawn (use RP_LineEE_Draw), 1 nothing to draw, 2 drawn.
uint16_t StyleLineDrawX(PAGE* pPage, LINECTX* ctx, uint8_t darkness);
uint16_t StyleLineDrawY(PAGE* pPage, LINECTX* ctx, uint8_t darkness);

// The slice drawers that combine the pen with the brush pattern under the
// ROP as recorded.
void RP_LineEE_Draw(PAGE* pPage, LINECTX* ctx, uint8_t darkness);

// Stores the line's pixel count in usLength (runs the slice recurrence).
void GetTotalPixels(LINECTX* ctx);
// Advances usStylePhase by usLength modulo the pen style's period.
void AdjustPhase(PAGE* pPage, LINECTX* ctx);
