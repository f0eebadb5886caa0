// N-up placement of logical pages on a sheet, and page borders.
#pragma once

#include <cstdint>

struct FRAME;

// Origin (usOriginY, usOriginX) of the next logical page's cell.
uint16_t GetNupValues(FRAME* pFrame);
uint16_t MCGet2NUP_SCALE(uint16_t a, uint16_t b, uint16_t* pOffL, uint16_t* pOffS,
                         uint16_t usResolution);
uint16_t Get2NUP_SCALE(uint16_t a, uint16_t b);
// Border records of the current logical page.
void getBorder();
void SaveSetRopBrush(uint8_t ubRop3, uint32_t ulBrush);
void SaveRectSpoolWrite(int16_t sTop, int16_t sLeft, int16_t sBottom, int16_t sRight);
uint8_t SaveBorderInfo(const uint8_t* pRecord, uint32_t cbRecord, uint32_t ulSizeHint);
