// N-up placement: the cell of every logical page on its sheet, following the
// user's page order and the page's orientation, and the 2-up scale.
#include "features/nup.h"

#include "core/frame.h"
#include "core/paper.h"
#include "features/nup_geometry.h"

namespace {

// Cell number by page order (row) and position of the page on its sheet.
const uint16_t N2UP_ORDER_Tbl[4][2] = {{0, 1}, {0, 1}, {1, 0}, {1, 0}};
// Cells are numbered row by row from 0. In row 1 of this table the second page goes to cell 2, the
// start of the second line, so pages run down the columns; rows 2 and 3 start at the right-hand
// column.
const uint16_t N4UP_ORDER_Tbl[4][4] = {
    {0, 1, 2, 3}, {0, 2, 1, 3}, {1, 0, 3, 2}, {1, 3, 0, 2}};
const uint16_t N9UP_ORDER_Tbl[4][9] = {{0, 1, 2, 3, 4, 5, 6, 7, 8},
                                       {0, 3, 6, 1, 4, 7, 2, 5, 8},
                                       {2, 1, 0, 5, 4, 3, 8, 7, 6},
                                       {2, 5, 8, 1, 4, 7, 0, 3, 6}};
const uint16_t N16UP_ORDER_Tbl[4][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15},
    {3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12},
    {3, 7, 11, 15, 2, 6, 10, 14, 1, 5, 9, 13, 0, 4, 8, 12}};

// New cell of a page whose orientation differs from the sheet's first page:
// PL when the sheet is portrait, LP when it is landscape.
const uint16_t N2UP_PL_Tbl[2] = {1, 0};
const uint16_t N2UP_LP_Tbl[2] = {1, 0};
// A quarter turn of the grid: the cell at row r, column c moves to row c, column s - 1 - r, so
// cell 2 of a 2 x 2 grid becomes cell 0. The LP table is the exact inverse of the PL table, here
// and for 9 and 16 cells; change them as a pair.
const uint16_t N4UP_PL_Tbl[4] = {1, 3, 0, 2};
const uint16_t N4UP_LP_Tbl[4] = {2, 0, 3, 1};
const uint16_t N9UP_PL_Tbl[9] = {2, 5, 8, 1, 4, 7, 0, 3, 6};
const uint16_t N9UP_LP_Tbl[9] = {6, 3, 0, 7, 4, 1, 8, 5, 2};
const uint16_t N16UP_PL_Tbl[16] = {3, 7, 11, 15, 2, 6, 10, 14, 1, 5, 9, 13, 0, 4, 8, 12};
const uint16_t N16UP_LP_Tbl[16] = {12, 8, 4, 0, 13, 9, 5, 1, 14, 10, 6, 2, 15, 11, 7, 3};

struct NUPTABLES {
    // Flattened, so an entry is found at order x N + position.
    const uint16_t* pOrder;  // 4 rows of N entries
    const uint16_t* pPL;
    const uint16_t* pLP;
};

// The tables of a multi-cell layout; false for N = 1.
bool NupTables(uint16_t usN, NUPTABLES* pTables) {
    switch (usN) {
        case 2: *pTables = {&N2UP_ORDER_Tbl[0][0], N2UP_PL_Tbl, N2UP_LP_Tbl}; return true;
        case 4: *pTables = {&N4UP_ORDER_Tbl[0][0], N4UP_PL_Tbl, N4UP_LP_Tbl}; return true;
        case 9: *pTables = {&N9UP_ORDER_Tbl[0][0], N9UP_PL_Tbl, N9UP_LP_Tbl}; return true;
        case 16: *pTables = {&N16UP_ORDER_Tbl[0][0], N16UP_PL_Tbl, N16UP_LP_Tbl}; return true;
        default: return false;
    }
}

}  // namespace

bool NupIsValidCount(uint16_t usN) {
    return usN == 1 || usN == 2 || usN == 4 || usN == 9 || usN == 16;
}

// The setting alone is not enough: without a booklet store the pages take the ordinary N-up path.
bool NupBookletPlacement(const FRAME* pFrame) {
    return pFrame->usBooklet == 1 && pFrame->hBookletStore != nullptr;
}

// 0 stands for a layout without a square grid (1 and 2 pages), so a caller must rule that out
// before dividing by the result.
uint16_t NupGridSide(uint16_t usN) {
    return usN == 4 ? 2 : usN == 9 ? 3 : usN == 16 ? 4 : 0;
}

NUPPAPER NupPaper(const FRAME* pFrame) {
    // A code beyond the table is treated as custom paper, which keeps the index in range.
    const uint16_t usCode = pFrame->usPaperSize < kPaperCodes ? pFrame->usPaperSize : kCustomPaper;
    const PAPERENTRY& paper = PaperTable[usCode];
    NUPPAPER p;
    p.ulWidth600 = paper.ulWidth;
    p.ulHeight600 = paper.ulHeight;
    const uint32_t ulRes = pFrame->usResolution;
    if (usCode == kCustomPaper) {
        p.usDevWidth = uint16_t(uint32_t(pFrame->usCustomWidth) * ulRes / 600);
        p.usDevHeight = uint16_t(uint32_t(pFrame->usCustomHeight) * ulRes / 600);
    } else {
        // Table sizes are in 600ths of an inch; a width of 4960 becomes 2480 at 300 dpi.
        // Multiplying first keeps the fraction until the final division.
        p.usDevWidth = uint16_t(paper.ulWidth * ulRes / 600);
        p.usDevHeight = uint16_t(paper.ulHeight * ulRes / 600);
    }
    return p;
}

void NupMargins(const FRAME* pFrame, uint16_t usN, int32_t* plMX, int32_t* plMY) {
    // Reciprocals of the margin factors: portrait x, portrait y, landscape x,
    // landscape y (negative: landscape cells grow upwards from the origin).
    static const double adDivisor[3][4] = {{86.55, 90.86, 105.78, -113.57},
                                           {147.75, 151.42, 148.75, -151.42},
                                           {101.28, 101.7, 101.28, -101.7}};
    *plMX = 0;
    *plMY = 0;
    const int iRow = usN == 4 ? 0 : usN == 9 ? 1 : usN == 16 ? 2 : -1;
    if (iRow < 0) return;
    const NUPPAPER paper = NupPaper(pFrame);
    const int iCol = pFrame->usOrientation != 0 ? 2 : 0;
    // The conversion drops the fraction towards zero: for a 4960 x 7016 paper in a 4-up layout,
    // portrait gives 57 and 77, and the landscape y margin is -61.
    int32_t lMX = int32_t(double(paper.ulWidth600) * (1.0 / adDivisor[iRow][iCol]));
    int32_t lMY = int32_t(double(paper.ulHeight600) * (1.0 / adDivisor[iRow][iCol + 1]));
    if (pFrame->usResolution == 300) {
        lMX >>= 1;
        lMY >>= 1;
    }
    *plMX = lMX;
    *plMY = lMY;
}

// Returns the 2-up scale in percent and the offsets of the first cell along the long and the short
// side. The two sizes are sorted, so their order does not matter, and either offset pointer may be
// null.
uint16_t MCGet2NUP_SCALE(uint16_t a, uint16_t b, uint16_t* pOffL, uint16_t* pOffS,
                         uint16_t usResolution) {
    const uint32_t m = usResolution == 300 ? 32 : usResolution == 1200 ? 128 : 64;
    const uint32_t L = a > b ? a : b;
    const uint32_t S = a > b ? b : a;
    uint32_t ulScale = 0, ulOffL = 0, ulOffS = 0;
    // A paper without size has no 2-up layout (and would divide by zero).
    if (S != 0) {
        // s1 fits the page's long side across the sheet's short side, s2 its short side into half
        // the long side, each less a margin of m at both ends; the smaller one fits both ways. For
        // 7016 x 4960 at 600 dpi both are 68, so the offsets are 1754 - 1690 = 64 and 2480 - 2385
        // = 95.
        const uint32_t s1 = (S - 2 * m) * 100 / L;
        const uint32_t s2 = (L / 2 - 2 * m) * 100 / S;
        if (s1 >= s2) {
            ulScale = s2;
            ulOffL = L / 4 - (L / 2 - 2 * m) / 2;
            ulOffS = S / 2 - ulScale * L / 200;
        } else {
            ulScale = s1;
            ulOffL = L / 4 - ulScale * S / 200;
            ulOffS = S / 2 - (S - 2 * m) / 2;
        }
    }
    if (pOffL != nullptr) *pOffL = uint16_t(ulOffL);
    if (pOffS != nullptr) *pOffS = uint16_t(ulOffS);
    return uint16_t(ulScale);
}

uint16_t Get2NUP_SCALE(uint16_t a, uint16_t b) {
    const uint32_t L = a > b ? a : b;
    const uint32_t S = a > b ? b : a;
    if (S == 0) return 0;
    const uint32_t s1 = S * 100 / L;
    const uint32_t s2 = (L / 2) * 100 / S;
    // No margins are taken off here; two percentage points are subtracted instead. For 4960 x 7016
    // both candidates are 70, giving 68.
    return uint16_t((s1 < s2 ? s1 : s2) - 2);
}

// Picks the page's cell in three steps (position on the sheet, user's order, orientation) and
// stores the cell's origin in the frame. An invalid pages-per-sheet value is reset to 1 in the
// frame itself, so later readers see the corrected count.
uint16_t GetNupValues(FRAME* pFrame) {
    if (pFrame == nullptr) return 0;
    if (!NupIsValidCount(pFrame->usPagesPerSheet)) pFrame->usPagesPerSheet = 1;
    const uint16_t k = pFrame->usSheetPageCount;
    // A booklet puts its pages two to a side, alternately in the second and
    // the first half.
    const bool bBooklet = NupBookletPlacement(pFrame);
    const uint16_t usN = bBooklet ? 2 : pFrame->usPagesPerSheet;
    // Matches BookletSide, where odd page numbers fall in the second half and even ones in the
    // first, whatever the page total; the cell is therefore known before the document ends.
    uint16_t c = bBooklet ? uint16_t(k % 2 == 0 ? 1 : 0) : uint16_t(k % usN);

    NUPTABLES tables;
    if (!NupTables(usN, &tables)) {
        pFrame->usOriginY = 0;
        pFrame->usOriginX = 0;
        return 1;
    }
    // An unknown order falls back to row 0, which keeps the lookup inside the four rows.
    const uint32_t ulOrder = pFrame->ulNupOrder <= 3 ? pFrame->ulNupOrder : 0;
    // For 4-up with order 1, page count 5 gives position 1, table index 5 and so cell 2.
    c = tables.pOrder[ulOrder * usN + c];
    // Must follow the order lookup, because these tables take a cell number and not a page
    // position.
    if (pFrame->usSheetOrientation != pFrame->usOrientation)
        c = (pFrame->usSheetOrientation != 0 ? tables.pLP : tables.pPL)[c];

    const bool bLandscape = pFrame->usOrientation != 0;
    const int32_t W = int32_t(pFrame->usFrameStride) * 8;
    const int32_t H = int32_t(pFrame->ulFrameHeight);
    if (usN == 2) {
        const NUPPAPER paper = NupPaper(pFrame);
        uint16_t usOffL = 0, usOffS = 0;
        MCGet2NUP_SCALE(paper.usDevHeight, paper.usDevWidth, &usOffL, &usOffS,
                        pFrame->usResolution);
        const int32_t h = int16_t(paper.usDevHeight) / 2;
        // Landscape rows count backwards from the origin, hence the negated sum. With a height of
        // 7016 and an offset of 64, cell 1 lies at 3572 in portrait and at -3572 in landscape.
        const int32_t lRow = bLandscape ? -int32_t(usOffL) - (c == 1 ? h : 0)
                                        : int32_t(usOffL) + (c == 1 ? h : 0);
        pFrame->usOriginY = int16_t(lRow);
        pFrame->usOriginX = int16_t(usOffS);
        return 1;
    }
    // Only 4, 9 and 16 get this far, so s is never 0.
    const int32_t s = NupGridSide(usN);
    const int32_t lRowCell = c / s, lColCell = c % s;
    int32_t lMX, lMY;
    NupMargins(pFrame, usN, &lMX, &lMY);
    if (bLandscape) {
        // A landscape page is turned against the sheet, so the column moves Y, downwards in value,
        // and the row moves X. In 4-up with H = 7016 and a margin of -61, column 1 gives -61 -
        // 3508 = -3569.
        pFrame->usOriginY = int16_t(lMY - lColCell * (H / s));
        pFrame->usOriginX = int16_t(lRowCell * (W / s) + lMX);
    } else {
        pFrame->usOriginY = int16_t(lRowCell * (H / s) + lMY);
        pFrame->usOriginX = int16_t(lColCell * (W / s) + lMX);
    }
    return 1;
}
