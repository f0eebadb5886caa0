// The dispatch of a rendered page to the band senders of its page language:
// normal, rotated by 180 degrees, or as poster tiles.
#include "output/band_send.h"

#include "output/page_language.h"

void ClippingFrameBuffer(PAGE* f) {
    if (f == nullptr) return;
    const PAGELANGUAGE& language = PageLanguage(f->ubEmulation);
    if (f->ulRotate180 != 0)
        language.pfSendFrameBuffer180(f);
    else
        language.pfSendFrameBuffer(f);
}

void PostClippingFrameBuffer(PAGE* f, uint8_t ubPosterSize) {
    if (f == nullptr) return;
    PageLanguage(f->ubEmulation).pfPostSendFrameBuffer(f, ubPosterSize);
}
