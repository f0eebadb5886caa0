// The raster display-list interpreter: draws the records held in the
// display-list buffer into the band frame buffer.
#pragma once

#include <cstdint>

// Interprets lpFrame's display-list buffer with the given logical-page
// origin; continues a page when bResumeParse is set. Returns the position
// after the last record consumed: the start of a record cut by the end of
// the buffer, whose bytes are left in place (the records read are cleared).
const uint8_t* DoParserFrameBuffer_Bitmap(int16_t sOriginY, int16_t sOriginX);
