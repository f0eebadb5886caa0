// Until the raster engine lands: no grey patterns, nothing drawn.
#include "pipeline/frame.h"
#include "pipeline/raster_interp.h"
#include "raster/brush.h"

__attribute__((weak)) uint8_t* GeneratePreDefinedBrush(uint16_t, uint16_t) { return nullptr; }
__attribute__((weak)) const uint8_t* DoParserFrameBuffer_Bitmap(int16_t, int16_t) {
    return lpFrame ? lpFrame->lpDLBuffer + lpFrame->ulDLSize : nullptr;
}
