// The dispatch of a rendered page to the band senders of its emulation:
// normal, rotated by 180 degrees, or as poster tiles.
#include "output/band_send.h"

#include "output/band_senders.h"

const SENDFUNC SendFrameBuffer[kEmulationSlots] = {
    ClippingFrameBuffer_BITMAP, ClippingFrameBuffer_BITMAP, ClippingFrameBuffer_BITMAP,
    ClippingFrameBuffer_PCL5e,  ClippingFrameBuffer_PCLXL,  ClippingFrameBuffer_OLDGDI};
const SENDFUNC SendFrameBuffer180[kEmulationSlots] = {
    ClippingFrameBuffer180_BITMAP, ClippingFrameBuffer180_BITMAP, ClippingFrameBuffer180_BITMAP,
    ClippingFrameBuffer180_PCL5e,  ClippingFrameBuffer180_PCLXL,  ClippingFrameBuffer180_OLDGDI};
const POSTSENDFUNC PostSendFrameBuffer[kEmulationSlots] = {
    PostClippingFrameBuffer_BITMAP, PostClippingFrameBuffer_BITMAP, PostClippingFrameBuffer_BITMAP,
    PostClippingFrameBuffer_PCL5e,  PostClippingFrameBuffer_PCLXL,  PostClippingFrameBuffer_OLDGDI};

void ClippingFrameBuffer(PAGE* f) {
    if (f == nullptr) return;
    int slot = EmulationSlot(f->ubEmulation);
    if (f->ulRotate180 != 0)
        SendFrameBuffer180[slot](f);
    else
        SendFrameBuffer[slot](f);
}

void PostClippingFrameBuffer(PAGE* f, uint8_t ubPosterSize) {
    if (f == nullptr) return;
    PostSendFrameBuffer[EmulationSlot(f->ubEmulation)](f, ubPosterSize);
}
