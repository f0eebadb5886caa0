// Booklet imposition: the stored pages replayed two to a sheet side, so that
// the sides printed front and back and folded in the middle read as a
// booklet.
#pragma once

#include <cstdint>

// Sides of a booklet of n pages: 2 x ceil(n / 4).
uint32_t BookletSideCount(uint32_t ulPages);
// Page numbers (from 1; 0 = blank half) of the first and second half of side
// k (from 0) of a booklet of n pages.
void BookletSide(uint32_t ulPages, uint32_t ulSide, uint32_t* pulFirst, uint32_t* pulSecond);

// End of document of a booklet job: replays the booklet store side by side
// (front 1, back 1, front 2, ...) and closes the printer job. Returns the
// result of the last side's end (1 when there was no side).
uint16_t DrvEndDocBooklet();
