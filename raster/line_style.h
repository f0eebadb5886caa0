// The styled line drawers: each walks the line's slices with the dash pattern
// of the pen style and applies one fixed operation to the pen pairs while the
// dash is on, then carries the dash phase on (AdjustPhase). The walk serves
// steep and shallow lines alike. Each returns 2 (drawn).
#pragma once

#include <cstdint>

#include "core/page.h"

#include "raster/line.h"

uint16_t StyleLineORDR(PAGE* pPage, LINECTX* ctx, uint8_t ubStyle, uint16_t usArg);   // black
uint16_t StyleLineANDDR(PAGE* pPage, LINECTX* ctx, uint8_t ubStyle, uint16_t usArg);  // white
uint16_t StyleLineCOPY0(PAGE* pPage, LINECTX* ctx, uint8_t ubStyle, uint16_t usArg);  // white
uint16_t StyleLineXOR(PAGE* pPage, LINECTX* ctx, uint8_t ubStyle, uint16_t usArg);    // inverted
// Both pen pixels black when the expression has a pen bit set, else both
// white (a = usArg): ORNDR (NOT D) OR a; ORDNR NOT (D OR a); ANDNDR (NOT D)
// AND a; ANDDNR NOT (D AND a).
uint16_t StyleLineORNDR(PAGE* pPage, LINECTX* ctx, uint8_t ubStyle, uint16_t usArg);
uint16_t StyleLineORDNR(PAGE* pPage, LINECTX* ctx, uint8_t ubStyle, uint16_t usArg);
uint16_t StyleLineANDNDR(PAGE* pPage, LINECTX* ctx, uint8_t ubStyle, uint16_t usArg);
uint16_t StyleLineANDDNR(PAGE* pPage, LINECTX* ctx, uint8_t ubStyle, uint16_t usArg);
// Both pen pixels black where the grey pen of darkness usArg inks the pixel
// (MaskHalfTone), else both white.
uint16_t StyleLineCOPY1(PAGE* pPage, LINECTX* ctx, uint8_t ubStyle, uint16_t usArg);
