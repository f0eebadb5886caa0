// Until the raster interpreter lands: nothing is drawn.
#include "pipeline/frame.h"
#include "pipeline/raster_interp.h"

__attribute__((weak)) const uint8_t* DoParserFrameBuffer_Bitmap(int16_t, int16_t) {
    return lpFrame ? lpFrame->lpDLBuffer + lpFrame->ulDLSize : nullptr;
}
