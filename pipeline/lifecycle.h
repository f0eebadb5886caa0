// The page lifecycle of the frame context: job initialisation from the print
// information block, start of a physical page (geometry, address-space
// reservation), appending page data to the display-list buffer with its
// overflow rule, end of page (vector or raster path, output, release of band
// memory), band commit on demand, and the close and abort paths.
// Results: 1 success, 0 failure (0 also when there is no frame).
#pragma once

#include <cstdint>

#include "core/edition.h"

struct FRAME;

uint16_t InitializeFrameBuffer(PINFO* pPInfo);
uint16_t StartPageFrameBuffer(PINFO* pPInfo);
uint16_t SavePrintData(const uint8_t* pData, uint32_t cbData, uint32_t ulSizeHint,
                       int16_t sOriginY, int16_t sOriginX);
uint16_t EndPageFrameBuffer(int16_t sOriginY, int16_t sOriginX, uint8_t bEndOfSheet);
uint16_t CloseFrameBuffer();
uint16_t AbortFrameBuffer();

// The geometry of the current page from the paper, resolution, emulation and
// poster settings already copied into lpFrame (also used by the page start).
// Returns 0 when the page is outside what the frame can hold.
uint16_t ComputeFrameGeometry();

// Whether the page ending now takes the vector path: emulation code 0, no
// overflow, no poster, no rotation, less than 0x80000 bytes of display list.
bool PageTakesVectorPath(const FRAME* f);
