#include "tools/decode/decode_util.h"

#include <bit>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/bytes.h"

BandDecodeResult CheckBandBuffer(BandShape shape, std::span<uint8_t> band) {
    if (band.size() != shape.Bytes())
        return DecodeFail(0, "band buffer of " + std::to_string(band.size()) + " bytes for a band of " +
                                 std::to_string(shape.Bytes()));
    return {};
}

namespace {

// Eight bytes as a number with byte k in bits 8k..8k+7, on any machine.
uint64_t Load8(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
}
void Store8(uint8_t* p, uint64_t w) {
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    std::memcpy(p, &w, 8);
}

// Transposes the 8 x 8 byte matrix a (line i in a[i], byte j of it in bits
// 8j..8j+7) in three rounds that swap 1-, 2- and 4-byte blocks.
void Transpose8x8(uint64_t a[8]) {
    for (int i = 0; i < 8; i += 2) {
        const uint64_t t = ((a[i] >> 8) ^ a[i + 1]) & 0x00FF00FF00FF00FFull;
        a[i + 1] ^= t;
        a[i] ^= t << 8;
    }
    for (int i : {0, 1, 4, 5}) {
        const uint64_t t = ((a[i] >> 16) ^ a[i + 2]) & 0x0000FFFF0000FFFFull;
        a[i + 2] ^= t;
        a[i] ^= t << 16;
    }
    for (int i = 0; i < 4; ++i) {
        const uint64_t t = ((a[i] >> 32) ^ a[i + 4]) & 0x00000000FFFFFFFFull;
        a[i + 4] ^= t;
        a[i] ^= t << 32;
    }
}

#ifdef __SSE2__
// Sixteen lines of sixteen bytes at src (line k at src + k x srcStep) into
// sixteen lines at dst: byte j of line k becomes byte k of line j. A pass
// interleaves the first eight lines with the last eight; the byte at line
// k, place j moves to line (k mod 8) x 2 + j div 8, place (j mod 8) x 2 +
// k div 8, so four passes bring every byte to line j, place k.
void Transpose16(const uint8_t* src, size_t srcStep, uint8_t* dst, size_t dstStep) {
    __m128i v[16], w[16];
#pragma GCC unroll 16
    for (size_t k = 0; k < 16; ++k) v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k * srcStep));
#pragma GCC unroll 2
    for (int pass = 0; pass < 2; ++pass) {
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k) {
            w[2 * k] = _mm_unpacklo_epi8(v[k], v[k + 8]);
            w[2 * k + 1] = _mm_unpackhi_epi8(v[k], v[k + 8]);
        }
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k) {
            v[2 * k] = _mm_unpacklo_epi8(w[k], w[k + 8]);
            v[2 * k + 1] = _mm_unpackhi_epi8(w[k], w[k + 8]);
        }
    }
#pragma GCC unroll 16
    for (size_t k = 0; k < 16; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k * dstStep), v[k]);
}
#endif

// Columns [c0, rowBytes) and rows [r0, rows) in 8 x 8 blocks, the rest
// byte by byte.
void ColumnsToRowsFrom(const uint8_t* columns, size_t rows, size_t rowBytes, uint8_t* band, size_t r0, size_t c0,
                       size_t c1) {
    const size_t rows8 = r0 + ((rows - r0) & ~size_t{7}), cols8 = c0 + ((c1 - c0) & ~size_t{7});
    for (size_t c = c0; c < cols8; c += 8) {
        for (size_t r = r0; r < rows8; r += 8) {
            uint64_t a[8];
            for (size_t k = 0; k < 8; ++k) a[k] = Load8(columns + (c + k) * rows + r);
            Transpose8x8(a);
            for (size_t k = 0; k < 8; ++k) Store8(band + (r + k) * rowBytes + c, a[k]);
        }
        for (size_t r = rows8; r < rows; ++r)
            for (size_t k = 0; k < 8; ++k) band[r * rowBytes + c + k] = columns[(c + k) * rows + r];
    }
    for (size_t c = cols8; c < c1; ++c)
        for (size_t r = r0; r < rows; ++r) band[r * rowBytes + c] = columns[c * rows + r];
}

}  // namespace

void ColumnsToRows(const uint8_t* columns, BandShape shape, uint8_t* band) {
    // Blocks of 16 columns by 16 rows where SSE2 is there, then blocks of
    // 8 x 8 (eight loads of eight bytes of a column, one transposition,
    // eight stores of eight bytes of a row), then single bytes.
    const size_t rows = shape.rows, rowBytes = shape.rowBytes;
    size_t rows16 = 0, cols16 = 0;
#ifdef __SSE2__
    rows16 = rows & ~size_t{15};
    cols16 = rowBytes & ~size_t{15};
    for (size_t c = 0; c < cols16; c += 16)
        for (size_t r = 0; r < rows16; r += 16) Transpose16(columns + c * rows + r, rows, band + r * rowBytes + c, rowBytes);
#endif
    ColumnsToRowsFrom(columns, rows, rowBytes, band, rows16, 0, cols16);
    ColumnsToRowsFrom(columns, rows, rowBytes, band, 0, cols16, rowBytes);
}

BandDecodeResult CheckPadding(std::span<const uint8_t> stream, size_t offset, const char* what) {
    size_t end = (offset + 3) & ~size_t{3};
    if (stream.size() < end)
        return DecodeFail(stream.size(), std::string(what) + ": stream ends inside the padding to 4 bytes");
    for (size_t i = offset; i < end; ++i)
        if (stream[i] != 0) return DecodeFail(i, std::string(what) + ": padding byte is not zero");
    if (stream.size() > end)
        return DecodeFail(end, std::string(what) + ": " + std::to_string(stream.size() - end) +
                                   " bytes after the end of the band");
    return {};
}

BandDecodeResult ReadPredictiveHeader(std::span<const uint8_t> stream, const char* what, PredictiveHeader& header) {
    if (stream.size() < 8)
        return DecodeFail(stream.size(), std::string(what) + ": stream of " + std::to_string(stream.size()) +
                                             " bytes is shorter than its 8-byte header");
    header.magic = GetLE32(stream.data());
    header.second = GetLE32(stream.data() + 4);
    return {};
}

BandDecodeResult ReadRawBand(std::span<const uint8_t> stream, const char* what, std::span<uint8_t> band) {
    const size_t want = 8 + band.size();
    if (stream.size() < want)
        return DecodeFail(stream.size(), std::string(what) + ": raw band is cut short: " +
                                             std::to_string(stream.size() - 8) + " of " +
                                             std::to_string(band.size()) + " bytes");
    if (stream.size() > want)
        return DecodeFail(want, std::string(what) + ": data after the raw band");
    if (!band.empty()) std::memcpy(band.data(), stream.data() + 8, band.size());
    return {};
}
