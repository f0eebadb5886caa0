#include "source/page_image.h"

#include <algorithm>

void PageImage::Reset(uint32_t w, uint32_t h, PixelFormat f) {
    width = w;
    height = h;
    format = f;
    stride = PackedRowBytes(f, w);
    pixels.assign(stride * h, f == PixelFormat::Bits1 ? 0x00 : 0xFF);
}

PageImage TurnedQuarter(const uint8_t* rows, size_t stride, uint32_t width, uint32_t height, PixelFormat format,
                        bool clockwise) {
    PageImage out;
    out.Reset(height, width, format);
    // Counter-clockwise: (x, y) -> (y, width - 1 - x); clockwise: (height - 1 - y, x).
    // Walked in tiles so that both images stay in the cache.
    constexpr uint32_t kTile = 64;
    for (uint32_t ty = 0; ty < height; ty += kTile)
        for (uint32_t tx = 0; tx < width; tx += kTile)
            for (uint32_t y = ty; y < std::min(height, ty + kTile); ++y) {
                const uint8_t* row = rows + size_t{y} * stride;
                for (uint32_t x = tx; x < std::min(width, tx + kTile); ++x) {
                    const uint32_t ox = clockwise ? height - 1 - y : y, oy = clockwise ? x : width - 1 - x;
                    if (format == PixelFormat::Grey8) {
                        out.Row(oy)[ox] = row[x];
                    } else if (row[x / 8] & (0x80 >> (x % 8))) {
                        out.Row(oy)[ox / 8] |= static_cast<uint8_t>(0x80 >> (ox % 8));
                    }
                }
            }
    return out;
}
