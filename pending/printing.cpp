// Until the band senders land: nothing of the page's bands is written.
#include "output/band_send.h"

__attribute__((weak)) void ClippingFrameBuffer() {}
__attribute__((weak)) void PostClippingFrameBuffer(uint8_t) {}
