// Line records of the raster display list: solid and styled lines with a pen
// two device pixels wide, under the current ROP3, brush pattern and pen grey.
#pragma once

#include <cstdint>

// Line context shared by the raster and the vector line drawers.
struct LINECTX {
    int16_t sX1, sY1, sX2, sY2;          // end points in device pixels
    int16_t sMajorStepX, sMajorStepY;    // pixel step inside a run
    int16_t sMinorStepX, sMinorStepY;    // step that ends a run minus the step inside a run
    int16_t sErrInit;                    // initial error term of the slice walk
    int16_t sErrDec, sErrInc;            // error adjustment after a long / short run
    uint16_t usFirstRun, usLastRun;      // pixels in the first and last run
    uint16_t usMidRuns;                  // whole runs between them
    uint16_t usBaseRun;                  // length of a short middle run
    uint16_t usLength;                   // major-axis length, later the pixel count
    uint8_t* lpRow;                      // frame address of the current row
    uint16_t usStride;                   // bytes per frame row
    uint16_t usCurX, usCurY;             // walking position of the sector drawers
};

// Draws the line from (sX1, sY1) to (sX2, sY2) with brush ulBrushId for the
// record ubOpcode (0x50 DL_LineTo, 0x51 DL_LineToRel, 0x52 DL_Line); the end
// points are restored before it returns.
void LineDraw(LINECTX* ctx, uint32_t ulBrushId, uint8_t ubOpcode);
