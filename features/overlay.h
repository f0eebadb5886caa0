// Overlays and watermarks: recorded from one job into a file, replayed into
// the pages of later jobs.
#pragma once

#include <cstdint>

#include "core/edition.h"

// 1 when the file exists and can be opened for reading and writing without
// sharing, 0 when it is not there, kFileUnknown when it cannot be opened for
// another reason (read-only, busy, out of handles).
inline constexpr uint16_t kFileUnknown = 2;
uint16_t kvg_FileExists(const TCHAR* path);
uint16_t DrvCreateOverLay();
uint16_t DisplayOverlayQuery();
uint16_t DrvReadOverlay();
uint16_t DrvCreateWaterMark();
uint16_t DrvReadWaterMark();
