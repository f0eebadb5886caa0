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
// Room for up to cbMax bytes of page data at the end of the display-list
// buffer, for a caller that builds its data in place; NULL when the buffer
// cannot hold that many bytes there. SavePrintData of data that lies at
// this room takes it where it lies.
uint8_t* PrintDataRoom(uint32_t cbMax);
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
