// Transposition of a band into column order, for the codes that read a band
// column by column: target[c x rows + r] = band[r x rowBytes + c]. In that
// order the byte before a byte is the one of the row above, where a page
// most often repeats itself.
#include <cstring>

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

void iiTranspose(const uint8_t* pBand, uint16_t usRowBytes, uint16_t usRows, uint8_t* pTarget) {
    if (usRowBytes % 4 == 0 && usRows % 4 == 0)
        iTranspose2(pBand, usRowBytes, usRows, pTarget);
    else if (usRowBytes % 4 != 0)
        iTranspose0(pBand, usRowBytes, usRows, pTarget);
    else
        iTranspose1(pBand, usRowBytes, usRows, pTarget);
}
