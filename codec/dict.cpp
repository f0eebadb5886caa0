// Word dictionary code. The band is reordered column by column and read as
// 32-bit little-endian words (the last one completed with zero bytes). Each
// word is coded as one byte, its position 0 to 252 in a table of words, or
// as 0xFE and the word's four bytes, low byte first; such a word then takes
// the table's insertion position, which goes round 0, 1, ..., 252, 0, ...
// The table starts all zero, so the first zero words cost one byte. 0xFF
// ends the band, zero bytes pad it to a multiple of 4.
#include <cstdlib>
#include <cstring>

#include "codec/band_codes.h"

namespace {

constexpr int kTableWords = 253;
constexpr uint8_t kNewWord = 0xFE;
constexpr uint8_t kEndOfBand = 0xFF;
constexpr int kRecent = 8;

struct WordTable {
    uint32_t aulWord[kTableWords];
    int iInsert;
    int aiRecent[kRecent];  // positions emitted last, filled in turn
    int iRecentNext;
};

// The lowest position holding W, or -1. Positions emitted lately are tried
// first: a word held twice is only ever the zero word of the fresh table,
// and a recent position holding it is then the lowest one.
int FindWord(const WordTable& t, uint32_t W) {
    for (int k = 0; k < kRecent; ++k)
        if (t.aulWord[t.aiRecent[k]] == W) return t.aiRecent[k];
    for (int i = 0; i < kTableWords; ++i)
        if (t.aulWord[i] == W) return i;
    return -1;
}

}  // namespace

int32_t comp_sldc(std::span<uint8_t> out, const uint8_t* pIn, uint16_t usRows, uint16_t usRowBytes) {
    const size_t band = size_t{usRows} * usRowBytes;
    if (band > kBandCodeMaxBytes) return -1;
    const size_t words = (band + 3) / 4;
    uint8_t* pColumns = static_cast<uint8_t*>(std::malloc(words * 4 + 4));
    if (pColumns == nullptr) return -1;
    iiDetectMachineWordFormat();
    iiTranspose(pIn, usRowBytes, usRows, pColumns);
    std::memset(pColumns + band, 0, words * 4 - band);

    WordTable t{};
    uint8_t* const pOut = out.data();
    uint8_t* p = pOut;
    // An area of the bound holds every word; a smaller one is checked before
    // each word is written.
    const bool bRoomy = out.size() >= CompSldcBound(usRows, usRowBytes);
    for (size_t i = 0; i < words; ++i) {
        const uint8_t* w = pColumns + 4 * i;
        uint32_t W = uint32_t{w[0]} | (uint32_t{w[1]} << 8) | (uint32_t{w[2]} << 16) | (uint32_t{w[3]} << 24);
        int pos = FindWord(t, W);
        if (!bRoomy && static_cast<size_t>(p - pOut) + (pos >= 0 ? 1 : 5) > out.size()) {
            std::free(pColumns);
            return kBandCodeNoRoom;
        }
        if (pos >= 0) {
            *p++ = static_cast<uint8_t>(pos);
            t.aiRecent[t.iRecentNext] = pos;
            t.iRecentNext = (t.iRecentNext + 1) % kRecent;
        } else {
            *p++ = kNewWord;
            std::memcpy(p, w, 4);
            p += 4;
            t.aulWord[t.iInsert] = W;
            t.iInsert = t.iInsert == kTableWords - 1 ? 0 : t.iInsert + 1;
        }
    }
    std::free(pColumns);
    const size_t used = static_cast<size_t>(p - pOut);
    if (((used + 1 + 3) & ~size_t{3}) > out.size()) return kBandCodeNoRoom;
    *p++ = kEndOfBand;
    while ((p - pOut) % 4 != 0) *p++ = 0;
    return static_cast<int32_t>(p - pOut);
}

size_t CompSldcBound(uint16_t usRows, uint16_t usRowBytes) {
    // Five bytes for every word that is new, then the end byte and padding.
    const size_t words = (size_t{usRows} * usRowBytes + 3) / 4;
    return (5 * words + 1 + 3) & ~size_t{3};
}
