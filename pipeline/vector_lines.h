// Vector line drawing: the line records of a vector page emitted as the
// printer's commands, with the raster line geometry (end-point clamping,
// run-length slices, the two-pixel pen, dash styles and phase): solid
// axis-parallel lines as one rectangle, every other line as one scan-line
// span of two pixels per pen position, sent in row order. The printer
// applies the effective ROP3 with its selected pattern.
#pragma once

#include <cstdint>

#include "raster/line.h"

// Emits the line of ctx drawn with brush brushId by line record opcode
// (0x50, 0x51, 0x52) and restores the end points. False when the span list
// of the line cannot be allocated (nothing of the line is sent then).
bool LineDraw_GEU(LINECTX* ctx, uint32_t brushId, uint8_t opcode);
bool RgpLineDraw_GEU(LINECTX* ctx, uint8_t darkness);
// The solid slice walk; false on allocation failure.
bool SolidLineDraw_GEU(LINECTX* ctx, uint8_t darkness);
// Low byte 0: not drawn (use the solid walk), 1: nothing to draw, 2: drawn;
// 0xFF00 set when the span list cannot be allocated.
uint16_t StyleLineDraw_GEU(LINECTX* ctx, uint8_t darkness);
