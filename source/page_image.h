// A page image in memory: the pixels a page source reads or renders before
// they become display-list records. Two pixel formats: 1 bit a pixel
// (1 = black, most significant bit leftmost, rows of (width + 7) / 8 bytes)
// and 8-bit grey (0 black .. 255 white, rows of width bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class PixelFormat : uint8_t { Bits1, Grey8 };

// Bytes of one packed row of `width` pixels.
inline size_t PackedRowBytes(PixelFormat format, uint32_t width) {
    return format == PixelFormat::Bits1 ? (size_t{width} + 7) / 8 : size_t{width};
}

struct PageImage {
    uint32_t width = 0;
    uint32_t height = 0;
    PixelFormat format = PixelFormat::Bits1;
    size_t stride = 0;            // bytes from one row to the next (>= the packed row)
    std::vector<uint8_t> pixels;  // height x stride bytes

    const uint8_t* Row(uint32_t y) const { return pixels.data() + size_t{y} * stride; }
    uint8_t* Row(uint32_t y) { return pixels.data() + size_t{y} * stride; }
    // Sets the size and format and fills every pixel with white.
    void Reset(uint32_t w, uint32_t h, PixelFormat f);
};

// Rows [first, first + count) of the image of width x height pixels at `rows`
// (stride bytes apart) turned a quarter, counter-clockwise (its right edge on
// top) or clockwise, written `outStride` bytes apart at `out` (each row
// PackedRowBytes(format, height) bytes), so a turned page can be handed on a
// strip at a time.
void TurnedQuarterRows(const uint8_t* rows, size_t stride, uint32_t width, uint32_t height, PixelFormat format,
                       bool clockwise, uint32_t first, uint32_t count, uint8_t* out, size_t outStride);
