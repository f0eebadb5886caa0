// Until band transmission lands: no bands are sent.
#include "output/band_send.h"

__attribute__((weak)) void ClippingFrameBuffer() {}
__attribute__((weak)) void PostClippingFrameBuffer(uint8_t) {}
