// Image records of the display list: 1, 4 or 8 bits a pixel, optionally
// mirrored, rotated a quarter turn and scaled, halftoned and merged into the
// frame under the current ROP3 (raster path) or sent as 1-bit bitmaps
// (vector path). The image position is taken from usCurX and usCurY of FRAME.
#pragma once

#include <cstdint>

// Draws the image whose 12-byte header starts at lpRecord (the byte after the
// DL_Image opcode; the whole record, ImageRecordLength bytes with the opcode,
// is present). Palettes and some rows are rewritten in place. Returns the
// byte after the image data, NULL for an unsupported depth.
uint8_t* RenderingImage(uint8_t* lpRecord, int16_t sOriginY, int16_t sOriginX);
