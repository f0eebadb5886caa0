// Test harness of the band codes: every code behind one call, run on an
// output buffer of exactly the encoder's bound followed by a guard zone that
// must stay untouched; bands of many kinds from a seeded generator.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/common/bytes.h"
#include "tools/decode/band_decode.h"

enum class BandCode { RowRle, RunMap, RunMapInverted, Dict, Fbb, Lzw77, Lzw77Plain };
inline constexpr BandCode kAllBandCodes[] = {BandCode::RowRle, BandCode::RunMap, BandCode::RunMapInverted,
                                             BandCode::Dict,   BandCode::Fbb,    BandCode::Lzw77,
                                             BandCode::Lzw77Plain};
const char* BandCodeName(BandCode code);

struct CodedBand {
    int32_t length = -1;  // -1: the encoder gave the band up
    std::vector<uint8_t> bytes;
    bool guardIntact = true;  // nothing written past the bound
};

struct FBBSTATE;
inline constexpr size_t kBandBound = ~size_t{0};  // capacity: the code's bound
// Writing form; FBB with the given offset search, from a fresh state unless
// one is given; into an output area of the code's bound, or of the given
// capacity. The guard zone follows the area.
CodedBand EncodeBand(BandCode code, const std::vector<uint8_t>& band, uint16_t rows, uint16_t rowBytes,
                     int search = 5, FBBSTATE* fbb = nullptr, size_t capacity = kBandBound);
size_t BandBound(BandCode code, uint16_t rows, uint16_t rowBytes);
// Measuring form (row run-length code and run map only).
int32_t MeasureBand(BandCode code, const std::vector<uint8_t>& band, uint16_t rows, uint16_t rowBytes);
BandDecodeResult DecodeBand(BandCode code, const std::vector<uint8_t>& stream, uint16_t rows, uint16_t rowBytes,
                            std::vector<uint8_t>& band);

enum class BandKind { Empty, Full, Sparse, Half, Dense, LongRuns, RepeatedRows, Stripes, Text };
inline constexpr BandKind kAllBandKinds[] = {BandKind::Empty,    BandKind::Full,         BandKind::Sparse,
                                             BandKind::Half,     BandKind::Dense,        BandKind::LongRuns,
                                             BandKind::RepeatedRows, BandKind::Stripes,  BandKind::Text};
const char* BandKindName(BandKind kind);

std::vector<uint8_t> MakeBand(BandKind kind, uint16_t rows, uint16_t rowBytes, uint32_t seed);
