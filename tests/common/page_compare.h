// Pages as 1-bit images for the tests that send a page and decode it again:
// the frame's content, the mappings of the rotated and poster senders, and
// a comparison in which everything outside an image counts as white.
#pragma once

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "core/frame.h"
#include "tools/decode/stream_decode.h"

struct BitImage {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> bits;  // rows of (width + 7) / 8 bytes, 1 = black

    BitImage() = default;
    BitImage(uint32_t w, uint32_t h) : width(w), height(h), bits(static_cast<size_t>((w + 7) / 8) * h, 0) {}
    size_t RowBytes() const { return (width + 7) / 8; }
    bool Get(int64_t x, int64_t y) const {
        return x >= 0 && y >= 0 && x < width && y < height && (bits[y * RowBytes() + x / 8] & (0x80 >> (x % 8))) != 0;
    }
    void Set(uint32_t x, uint32_t y) { bits[y * RowBytes() + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8)); }
    size_t Black() const;
};

// The frame as drawn: usFrameStride x 8 pixels by ulFrameHeight rows; bands
// without memory are white.
BitImage FrameImage(const FRAME& f);
// The first `width` pixels and `height` rows of an image.
BitImage Crop(const BitImage& img, uint32_t width, uint32_t height);
// The page turned by 180 degrees within its first `width` pixels.
BitImage Rotated(const BitImage& img, uint32_t width);
// A poster tile: rows from firstRow, pixels from bit offset `bitOffset`
// (which may be negative: white there), `width` x `height`.
BitImage Cut(const BitImage& img, int64_t bitOffset, int64_t firstRow, uint32_t width, uint32_t height);

// Equal pixel for pixel, everything outside either image white.
testing::AssertionResult SamePage(const DecodedPage& decoded, const BitImage& expected);
