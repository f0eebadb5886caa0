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

// rows 1 to 64 and row bytes 1 to 128 (or none when the input is too short).
inline bool SplitFuzzInput(const uint8_t* data, size_t size, FuzzBand& out) {
    if (size < 2) return false;
    out.shape = BandShape{1 + size_t{data[0]} % 64, 1 + size_t{data[1]} % 128};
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
