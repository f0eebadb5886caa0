// Shared by the band-code fuzz targets: the first two bytes of an input
// choose the band's shape, the rest is the stream (or the band).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tools/decode/band_decode.h"

struct FuzzBand {
    BandShape shape;
    std::span<const uint8_t> rest;
};

// The bands the printer is sent: 128 rows of a Letter or A4 page at 600 dpi
// (620 bytes) and at 1200 dpi (1240 bytes), and 256 rows at 300 dpi (308
// bytes).
constexpr BandShape kPrinterBands[] = {{128, 620}, {128, 1240}, {256, 308}};

// The first byte chooses the shape: 0xF0 and above one of the printer's
// bands (byte % 3), whole when the second byte is below 0x80, else cut to
// 1 + byte % rows rows as the last band of a page is; below 0xF0 a small band
// of 1 to 64 rows (byte % 64) of 1 to 128 bytes (second byte % 128). None when
// the input is too short.
inline bool SplitFuzzInput(const uint8_t* data, size_t size, FuzzBand& out) {
    if (size < 2) return false;
    if (data[0] >= 0xF0) {
        BandShape real = kPrinterBands[data[0] % 3];
        if (data[1] >= 0x80) real.rows = 1 + size_t{data[1]} % real.rows;
        out.shape = real;
    } else {
        out.shape = BandShape{1 + size_t{data[0]} % 64, 1 + size_t{data[1]} % 128};
    }
    out.rest = std::span<const uint8_t>(data + 2, size - 2);
    return true;
}

// Runs a decoder on an exact-size band buffer; the result must make sense.
template <typename Decode>
void FuzzDecoder(const uint8_t* data, size_t size, Decode decode) {
    FuzzBand in;
    if (!SplitFuzzInput(data, size, in)) return;
    std::vector<uint8_t> band(in.shape.Bytes());
    BandDecodeResult r = decode(in.rest, in.shape, std::span<uint8_t>(band));
    if (!r.ok && (r.error.empty() || r.offset > in.rest.size())) __builtin_trap();
}
