// Booklet imposition: the stored pages replayed two to a sheet side.
#pragma once

#include <cstdint>

uint16_t DrvEndDocBooklet();
