// The vector display-list interpreter: a page of emulation code 0 that
// qualifies is translated record by record into the printer's own drawing
// commands (pattern and glyph definitions, rectangles, scan-line groups,
// bitmaps) instead of being rendered into bands.
#pragma once

#include <cstdint>

// Translates lpFrame's display-list buffer with the given logical-page
// origin; a vector page is always translated in one call. Every record is
// consumed by its own length. Returns the position after the last record
// consumed, NULL when the translation failed part-way (memory ran out): the
// page must then not be sent as translated. The display list is left as it
// was (less what the raster path rewrites the same way), so that the page
// can be drawn on the raster path instead.
const uint8_t* DoParserFrameBuffer_GEU(int16_t sOriginY, int16_t sOriginX);
