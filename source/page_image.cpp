#include "source/page_image.h"

void PageImage::Reset(uint32_t w, uint32_t h, PixelFormat f) {
    width = w;
    height = h;
    format = f;
    stride = PackedRowBytes(f, w);
    pixels.assign(stride * h, f == PixelFormat::Bits1 ? 0x00 : 0xFF);
}
