// Geometry shared by N-up placement and page borders: paper sizes, the cell
// margins and the grid of a layout.
#pragma once

#include <cstdint>

struct FRAME;

// 1, 2, 4, 9 or 16 pages per sheet.
bool NupIsValidCount(uint16_t usN);
// Booklet jobs whose pages go to the booklet store are placed two to a side,
// whatever N-up count the job carries.
bool NupBookletPlacement(const FRAME* pFrame);
// Cells per side of a square layout (2, 3, 4 for N = 4, 9, 16), else 0.
uint16_t NupGridSide(uint16_t usN);

struct NUPPAPER {
    uint32_t ulWidth600;   // printable width at 600 dpi (paper table)
    uint32_t ulHeight600;  // printable height at 600 dpi (paper table)
    uint16_t usDevWidth;   // device pixels at the job's resolution (custom size for code 15)
    uint16_t usDevHeight;
};
NUPPAPER NupPaper(const FRAME* pFrame);

// Cell margins (mX, mY) of a square layout for the page's orientation, from
// the 600-dpi paper size and halved at 300 dpi; both 0 for other layouts.
void NupMargins(const FRAME* pFrame, uint16_t usN, int32_t* plMX, int32_t* plMY);
