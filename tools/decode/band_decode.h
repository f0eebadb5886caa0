// Decoders of the band codes: each turns the data of one band record back
// into the band (rows x row bytes, 1 = set bit, most significant bit
// leftmost). They read nothing but the stream and never touch a byte outside
// the stream or the band; malformed data is reported with the offset of the
// byte where it goes wrong, and the band is then undefined.
//
//   DecodeRowRunLength     row run-length code (band codes 14 and 6)
//   DecodeRunMap           run map, ink runs or, inverted, white runs (4, 13)
//   DecodeWordDictionary   word dictionary over the band's columns (15, 16)
//   DecodeFbb              FBB predictive code and its raw form (17)
//   DecodeLzw77            LZW77, transposed or not, and its raw form (18)
//   DecodeDrle             DRLE, the vector path's bitmap bands (1)
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

struct BandDecodeResult {
    bool ok = true;
    std::string error;  // what is wrong; empty when ok
    size_t offset = 0;  // stream byte at which it went wrong
};

struct BandShape {
    size_t rows;
    size_t rowBytes;
    size_t Bytes() const { return rows * rowBytes; }
};

// `band` must hold exactly shape.Bytes() bytes.
BandDecodeResult DecodeRowRunLength(std::span<const uint8_t> stream, BandShape shape, std::span<uint8_t> band);
// inverted: the runs are of 0-bits (the band starts all 1s).
BandDecodeResult DecodeRunMap(std::span<const uint8_t> stream, BandShape shape, std::span<uint8_t> band,
                              bool inverted);
BandDecodeResult DecodeWordDictionary(std::span<const uint8_t> stream, BandShape shape, std::span<uint8_t> band);
BandDecodeResult DecodeFbb(std::span<const uint8_t> stream, BandShape shape, std::span<uint8_t> band);
BandDecodeResult DecodeLzw77(std::span<const uint8_t> stream, BandShape shape, std::span<uint8_t> band);
// The band as the bit stream the code describes (printer polarity as sent).
BandDecodeResult DecodeDrle(std::span<const uint8_t> stream, BandShape shape, std::span<uint8_t> band);
