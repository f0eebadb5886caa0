// Transposition of a band into column order, for the codes that read a band
// column by column: target[c x rows + r] = band[r x rowBytes + c]. In that
// order the byte before a byte is the one of the row above, where a page
// most often repeats itself.
#include <bit>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "codec/band_codes.h"

int xBigEndianFormat = 0;

int iiDetectMachineWordFormat() {
    const uint32_t one = 1;
    uint8_t first;
    std::memcpy(&first, &one, 1);
    xBigEndianFormat = first == 0 ? 1 : 0;
    return xBigEndianFormat;
}

namespace {

// Byte k (in memory order) of a word loaded from memory.
inline uint8_t WordByte(uint32_t w, int k) {
    return static_cast<uint8_t>(xBigEndianFormat ? w >> (24 - 8 * k) : w >> (8 * k));
}

inline uint32_t LoadWord(const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// Stores four bytes (in memory order) as one word.
inline void StoreWord(uint8_t* p, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
    uint32_t w = xBigEndianFormat
                     ? (uint32_t{b0} << 24) | (uint32_t{b1} << 16) | (uint32_t{b2} << 8) | b3
                     : (uint32_t{b3} << 24) | (uint32_t{b2} << 16) | (uint32_t{b1} << 8) | b0;
    std::memcpy(p, &w, 4);
}

}  // namespace

void iTranspose0(const uint8_t* pBand, uint16_t usRowBytes, uint16_t usRows, uint8_t* pTarget) {
    for (size_t r = 0; r < usRows; ++r) {
        const uint8_t* pRow = pBand + r * usRowBytes;
        for (size_t c = 0; c < usRowBytes; ++c) pTarget[c * usRows + r] = pRow[c];
    }
}

// Rows of whole words: four columns per load.
void iTranspose1(const uint8_t* pBand, uint16_t usRowBytes, uint16_t usRows, uint8_t* pTarget) {
    for (size_t r = 0; r < usRows; ++r) {
        const uint8_t* pRow = pBand + r * usRowBytes;
        for (size_t c = 0; c + 4 <= usRowBytes; c += 4) {
            uint32_t w = LoadWord(pRow + c);
            for (int k = 0; k < 4; ++k) pTarget[(c + k) * usRows + r] = WordByte(w, k);
        }
    }
}

// Rows and columns in fours: each 4 x 4 block is four loads and four stores.
void iTranspose2(const uint8_t* pBand, uint16_t usRowBytes, uint16_t usRows, uint8_t* pTarget) {
    for (size_t r = 0; r + 4 <= usRows; r += 4) {
        const uint8_t* p = pBand + r * usRowBytes;
        for (size_t c = 0; c + 4 <= usRowBytes; c += 4) {
            uint32_t w0 = LoadWord(p + c);
            uint32_t w1 = LoadWord(p + usRowBytes + c);
            uint32_t w2 = LoadWord(p + 2 * size_t{usRowBytes} + c);
            uint32_t w3 = LoadWord(p + 3 * size_t{usRowBytes} + c);
            for (int k = 0; k < 4; ++k)
                StoreWord(pTarget + (c + k) * usRows + r, WordByte(w0, k), WordByte(w1, k),
                          WordByte(w2, k), WordByte(w3, k));
        }
    }
}

namespace {

// Eight bytes as a little-endian number (byte k in bits 8k..8k+7), on any
// machine; and back.
inline uint64_t LoadLE64(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
}
inline void StoreLE64(uint8_t* p, uint64_t w) {
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    std::memcpy(p, &w, 8);
}

// x keeps its even units (of the given bits) and takes y's even units as
// its odd ones; y takes x's odd units as its even ones.
inline void SwapUnits(uint64_t& x, uint64_t& y, int bits, uint64_t evenMask) {
    const uint64_t nx = (x & evenMask) | ((y << bits) & ~evenMask);
    const uint64_t ny = ((x >> bits) & evenMask) | (y & ~evenMask);
    x = nx;
    y = ny;
}

// Transposes the 8 x 8 byte matrix held in a[0..7] (row r in a[r], column
// c in byte c): afterwards a[c] holds column c.
inline void TransposeBytes8x8(uint64_t a[8]) {
    for (int r = 0; r < 8; r += 2) SwapUnits(a[r], a[r + 1], 8, 0x00FF00FF00FF00FFull);
    for (int r : {0, 1, 4, 5}) SwapUnits(a[r], a[r + 2], 16, 0x0000FFFF0000FFFFull);
    for (int r = 0; r < 4; ++r) SwapUnits(a[r], a[r + 4], 32, 0x00000000FFFFFFFFull);
}

}  // namespace

namespace {

// Rows [r0, r1) and columns [c0, c1) of the band: 8 x 8 blocks, then the
// rows and columns left over byte by byte.
void TransposeRegion(const uint8_t* pBand, size_t rowBytes, size_t rows, uint8_t* pTarget, size_t r0, size_t r1,
                     size_t c0, size_t c1) {
    const size_t r8 = r0 + ((r1 - r0) & ~size_t{7}), c8 = c0 + ((c1 - c0) & ~size_t{7});
    for (size_t r = r0; r < r8; r += 8) {
        const uint8_t* p = pBand + r * rowBytes;
        for (size_t c = c0; c < c8; c += 8) {
            uint64_t a[8];
            for (int k = 0; k < 8; ++k) a[k] = LoadLE64(p + k * rowBytes + c);
            TransposeBytes8x8(a);
            for (int k = 0; k < 8; ++k) StoreLE64(pTarget + (c + k) * rows + r, a[k]);
        }
        for (size_t c = c8; c < c1; ++c)
            for (size_t k = 0; k < 8; ++k) pTarget[c * rows + r + k] = p[k * rowBytes + c];
    }
    for (size_t r = r8; r < r1; ++r) {
        const uint8_t* pRow = pBand + r * rowBytes;
        for (size_t c = c0; c < c1; ++c) pTarget[c * rows + r] = pRow[c];
    }
}

#ifdef __SSE2__
// One 16 x 16 block: row k of the block at pIn + k x inStride, column k
// stored at pOut + k x outStride. Each round interleaves register i with
// register i + 8 byte by byte; four rounds carry the row index of every
// byte into its position and the column index into its register.
inline void Transpose16x16(const uint8_t* pIn, size_t inStride, uint8_t* pOut, size_t outStride) {
    // Unrolled, so that the blocks live in registers.
    __m128i x[16], y[16];
#pragma GCC unroll 16
    for (int k = 0; k < 16; ++k) x[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pIn + k * inStride));
#pragma GCC unroll 4
    for (int round = 0; round < 4; ++round) {
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) {
            y[2 * i] = _mm_unpacklo_epi8(x[i], x[i + 8]);
            y[2 * i + 1] = _mm_unpackhi_epi8(x[i], x[i + 8]);
        }
#pragma GCC unroll 16
        for (int k = 0; k < 16; ++k) x[k] = y[k];
    }
#pragma GCC unroll 16
    for (int k = 0; k < 16; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(pOut + k * outStride), x[k]);
}
#endif

}  // namespace

void iTranspose8(const uint8_t* pBand, uint16_t usRowBytes, uint16_t usRows, uint8_t* pTarget) {
    const size_t rows = usRows, rowBytes = usRowBytes;
    size_t rows16 = 0, cols16 = 0;  // the part done in 16 x 16 blocks
#ifdef __SSE2__
    rows16 = rows & ~size_t{15};
    cols16 = rowBytes & ~size_t{15};
    // Sixteen rows at a time, left to right: the rows are read in order, and
    // the columns' bytes written for them stay in cache for the next rows.
    for (size_t r = 0; r < rows16; r += 16)
        for (size_t c = 0; c < cols16; c += 16)
            Transpose16x16(pBand + r * rowBytes + c, rowBytes, pTarget + c * rows + r, rows);
#endif
    TransposeRegion(pBand, rowBytes, rows, pTarget, rows16, rows, 0, cols16);
    TransposeRegion(pBand, rowBytes, rows, pTarget, 0, rows, cols16, rowBytes);
}

// The 8 x 8 blocks serve every shape; the three designed forms give the
// same bytes.
void iiTranspose(const uint8_t* pBand, uint16_t usRowBytes, uint16_t usRows, uint8_t* pTarget) {
    iTranspose8(pBand, usRowBytes, usRows, pTarget);
}
