// Band memory of the frame buffer: one address-space reservation per page,
// bands committed on demand, looked up by index, and released at the end of
// the sheet.
#pragma once

#include <cstdint>

#include "core/page.h"

// Number of bands the current geometry divides the frame into.
uint32_t BandCount(const BANDFRAME* f);
// Address of band usBand (committed and zeroed on first use), NULL when the
// band cannot be committed or lies outside the page.
uint8_t* AllocateBandMemory(BANDFRAME* f, uint16_t usBand, uint8_t bPlain);
// Address of a band that holds drawing, NULL for a band never committed or
// whose commit failed.
const uint8_t* CommittedBand(const BANDFRAME* f, uint32_t ulBand);
// Decommits every committed band and releases the page's reservation.
void ReleaseBandMemory(BANDFRAME* f);
