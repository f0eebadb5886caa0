// The vector display-list interpreter and its scan-line accumulator: small
// pages of emulation code 0 become the printer's drawing commands.
#pragma once

#include <cstdint>

uint16_t AllocateScanLine();
const uint8_t* DoParserFrameBuffer_GEU(int16_t sOriginY, int16_t sOriginX);
void ClearScanLine();
