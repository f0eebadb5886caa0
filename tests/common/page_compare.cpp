/*
 * Builds the image a decoded page should equal and compares the two. FrameImage gathers the
 * frame's bands into one bitmap, Cut, Crop and Rotated derive what a sender should have produced
 * from it, and SamePage reports the differences. The transforms have a path that moves whole bytes
 * when the sizes allow it and a slower one that goes pixel by pixel. New images start out white,
 * so parts with no source are simply not written.
 */
#include "tests/common/page_compare.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

size_t BitImage::Black() const {
    // Eight bytes at a time: pages run to a hundred million pixels.
    size_t n = 0, i = 0;
    for (; i + 8 <= bits.size(); i += 8) {
        uint64_t w;
        // Copying avoids an unaligned read; the byte order doesn't matter for a count of bits.
        std::memcpy(&w, bits.data() + i, 8);
        n += static_cast<size_t>(std::popcount(w));
    }
    for (; i < bits.size(); ++i) n += static_cast<size_t>(std::popcount(bits[i]));
    return n;
}

BitImage FrameImage(const FRAME& f) {
    BitImage img(8u * f.usFrameStride, f.ulFrameHeight);
    for (uint32_t y = 0; y < f.ulFrameHeight; ++y) {
        const uint32_t band = y / f.usBandHeight;
        // A skipped row stays white, as the new image is zeroed.
        if (band >= static_cast<uint32_t>(kMaxBands) || !f.abBandCommitted[band] || f.alpBand[band] == nullptr) continue;
        const uint8_t* row = f.alpBand[band] + static_cast<size_t>(y % f.usBandHeight) * f.usFrameStride;
        std::copy(row, row + f.usFrameStride, img.bits.begin() + static_cast<long>(y * img.RowBytes()));
    }
    return img;
}

BitImage Crop(const BitImage& img, uint32_t width, uint32_t height) { return Cut(img, 0, 0, width, height); }

// Mirrors the eight pixels of a byte: 0xD0 becomes 0x0B.
static uint8_t Reverse(uint8_t b) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i) r = static_cast<uint8_t>(r | ((b >> i) & 1) << (7 - i));
    return r;
}

BitImage Rotated(const BitImage& img, uint32_t width) {
    BitImage out(width, img.height);
    // With whole bytes in the output row, turning means taking the bytes from right to left and
    // mirroring each. At width 16, source pixel 3 (byte 0, mask 0x10) lands on pixel 12 (byte 1,
    // mask 0x08).
    if (width % 8 == 0 && width <= img.width) {
        const size_t n = width / 8;
        for (uint32_t y = 0; y < img.height; ++y) {
            const uint8_t* src = img.bits.data() + (img.height - 1 - y) * img.RowBytes();
            uint8_t* dst = out.bits.data() + y * out.RowBytes();
            for (size_t j = 0; j < n; ++j) dst[j] = Reverse(src[n - 1 - j]);
        }
        return out;
    }
    // Get answers white outside the image, so a width beyond the source is allowed here.
    for (uint32_t y = 0; y < img.height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            if (img.Get(width - 1 - x, img.height - 1 - y)) out.Set(x, y);
    return out;
}

BitImage Cut(const BitImage& img, int64_t bitOffset, int64_t firstRow, uint32_t width, uint32_t height) {
    BitImage out(width, height);
    // Negative offsets must take the slow path, even multiples of 8, because the byte index below
    // is unsigned.
    if (bitOffset >= 0 && bitOffset % 8 == 0 && width % 8 == 0) {
        const size_t first = static_cast<size_t>(bitOffset / 8);
        for (uint32_t y = 0; y < height; ++y) {
            const int64_t sy = firstRow + y;
            if (sy < 0 || sy >= img.height) continue;
            const uint8_t* src = img.bits.data() + sy * img.RowBytes();
            uint8_t* dst = out.bits.data() + y * out.RowBytes();
            for (size_t j = 0; j < out.RowBytes() && first + j < img.RowBytes(); ++j) dst[j] = src[first + j];
        }
        return out;
    }
    // An offset of -5 puts source pixel 0 at output pixel 5 and leaves the five before it white.
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            if (img.Get(bitOffset + x, firstRow + y)) out.Set(x, y);
    return out;
}

testing::AssertionResult SamePage(const DecodedPage& decoded, const BitImage& expected) {
    const uint32_t h = std::max(decoded.height, expected.height);
    const size_t db = decoded.RowBytes(), eb = expected.RowBytes();
    const size_t n = std::max(db, eb);
    size_t differ = 0;
    std::string first;
    // A row that is absent, or has no bytes left in the range, counts as white.
    const auto white = [](const uint8_t* p, size_t from, size_t to) {
        return p == nullptr || from >= to || std::all_of(p + from, p + to, [](uint8_t b) { return b == 0; });
    };
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* d = y < decoded.height ? decoded.bits.data() + y * db : nullptr;
        const uint8_t* e = y < expected.height ? expected.bits.data() + y * eb : nullptr;
        // Equal rows (nearly all of them) are passed over whole.
        const size_t common = d != nullptr && e != nullptr ? std::min(db, eb) : 0;
        // When one image has no such row, common is 0 and the other row must be white throughout.
        // Otherwise the shared bytes must match and whatever the wider row has beyond them must be
        // white.
        if ((common == 0 || std::memcmp(d, e, common) == 0) && white(d, common, db) && white(e, common, eb))
            continue;
        for (size_t i = 0; i < n; ++i) {
            uint8_t dv = d != nullptr && i < db ? d[i] : 0;
            uint8_t ev = e != nullptr && i < eb ? e[i] : 0;
            if (dv == ev) continue;
            for (int bit = 0; bit < 8; ++bit) {
                if (((dv ^ ev) & (0x80 >> bit)) == 0) continue;
                // Rows and bits are visited from the top left, so the first difference kept is the
                // topmost, then the leftmost.
                if (differ == 0)
                    first = "(" + std::to_string(8 * i + bit) + ", " + std::to_string(y) + ") decoded " +
                            ((dv & (0x80 >> bit)) ? "black" : "white");
                ++differ;
            }
        }
    }
    if (differ == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << differ << " pixels differ, first at " << first << "; decoded "
                                       << decoded.width << " x " << decoded.height << ", expected "
                                       << expected.width << " x " << expected.height;
}
