// Brushes and halftone patterns (declarations used outside the raster engine).
#pragma once

#include <cstdint>

// Builds (once) the grey pattern of a darkness level into alpGreyPattern and
// returns it; NULL when it cannot be allocated.
uint8_t* GeneratePreDefinedBrush(uint16_t usMode, uint16_t usLevel);
