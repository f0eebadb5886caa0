#include "source/page_image.h"

#include <algorithm>
#include <cstring>

void PageImage::Reset(uint32_t w, uint32_t h, PixelFormat f) {
    width = w;
    height = h;
    format = f;
    stride = PackedRowBytes(f, w);
    pixels.assign(stride * h, f == PixelFormat::Bits1 ? 0x00 : 0xFF);
}

void TurnedQuarterRows(const uint8_t* rows, size_t stride, uint32_t width, uint32_t height, PixelFormat format,
                       bool clockwise, uint32_t first, uint32_t count, uint8_t* out, size_t outStride) {
    // Counter-clockwise: (x, y) -> (y, width - 1 - x); clockwise: (height - 1 - y, x).
    // Output row oy is source column x = width - 1 - oy (counter-clockwise)
    // or oy (clockwise); each source row gives one pixel of every output row,
    // at column ox. The source is walked row by row over the few columns of
    // the strip, so both stay in the cache.
    const size_t outBytes = PackedRowBytes(format, height);
    for (uint32_t i = 0; i < count; ++i)
        std::memset(out + size_t{i} * outStride, format == PixelFormat::Bits1 ? 0x00 : 0xFF, outBytes);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = rows + size_t{y} * stride;
        const uint32_t ox = clockwise ? height - 1 - y : y;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t oy = first + i;
            const uint32_t x = clockwise ? oy : width - 1 - oy;
            uint8_t* dst = out + size_t{i} * outStride;
            if (format == PixelFormat::Grey8) {
                dst[ox] = row[x];
            } else if (row[x / 8] & (0x80 >> (x % 8))) {
                dst[ox / 8] |= static_cast<uint8_t>(0x80 >> (ox % 8));
            }
        }
    }
}
