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
// sixteen lines at dst: byte j of line k becomes byte k of line j. Four
// stages interleave pairs of lines in units of 1, 2, 4 and 8 bytes; stage n
// pairs the lines that differ in bit n of k and moves that bit into the
// place of the byte, while the lines' order is kept by the bits of j each
// stage takes out of the place (the comments give each array's index).
void Transpose16(const uint8_t* src, size_t srcStep, uint8_t* dst, size_t dstStep) {
    __m128i a[16], b[16];
#pragma GCC unroll 16
    for (size_t k = 0; k < 16; ++k) a[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k * srcStep));
    // a[k] -> b[k3 k2 k1 j3]
#pragma GCC unroll 8
    for (int g = 0; g < 8; ++g) {
        b[2 * g] = _mm_unpacklo_epi8(a[2 * g], a[2 * g + 1]);
        b[2 * g + 1] = _mm_unpackhi_epi8(a[2 * g], a[2 * g + 1]);
    }
    // b[k3 k2 k1 j3] -> a[k3 k2 j3 j2]
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        const int h = i >> 1, j3 = i & 1;
        a[4 * h + 2 * j3] = _mm_unpacklo_epi16(b[4 * h + j3], b[4 * h + 2 + j3]);
        a[4 * h + 2 * j3 + 1] = _mm_unpackhi_epi16(b[4 * h + j3], b[4 * h + 2 + j3]);
    }
    // a[k3 k2 j3 j2] -> b[k3 j3 j2 j1]
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        const int k3 = i >> 2, t = i & 3;
        b[8 * k3 + 2 * t] = _mm_unpacklo_epi32(a[8 * k3 + t], a[8 * k3 + 4 + t]);
        b[8 * k3 + 2 * t + 1] = _mm_unpackhi_epi32(a[8 * k3 + t], a[8 * k3 + 4 + t]);
    }
    // b[k3 j3 j2 j1] -> line j
#pragma GCC unroll 8
    for (size_t u = 0; u < 8; ++u) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * u * dstStep), _mm_unpacklo_epi64(b[u], b[8 + u]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + (2 * u + 1) * dstStep), _mm_unpackhi_epi64(b[u], b[8 + u]));
    }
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
