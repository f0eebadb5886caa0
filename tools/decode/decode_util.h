// Helpers shared by the band decoders.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/decode/band_decode.h"

inline BandDecodeResult DecodeFail(size_t offset, std::string error) {
    return BandDecodeResult{false, std::move(error), offset};
}

// Refuses a band buffer that does not match the shape.
BandDecodeResult CheckBandBuffer(BandShape shape, std::span<uint8_t> band);

// Column order back to rows: band[r x rowBytes + c] = columns[c x rows + r].
void ColumnsToRows(const uint8_t* columns, BandShape shape, uint8_t* band);

// Zero padding from `offset` to the next multiple of 4, then the stream's
// end; `what` names the code in messages.
BandDecodeResult CheckPadding(std::span<const uint8_t> stream, size_t offset, const char* what);

// The 8-byte header of the predictive codes: two little-endian words.
struct PredictiveHeader {
    uint32_t magic;
    uint32_t second;
};
inline constexpr uint32_t kRawBandMarker = 0xFFFFFFFF;
BandDecodeResult ReadPredictiveHeader(std::span<const uint8_t> stream, const char* what, PredictiveHeader& header);
// A raw band right behind the header, nothing after it.
BandDecodeResult ReadRawBand(std::span<const uint8_t> stream, const char* what, std::span<uint8_t> band);
