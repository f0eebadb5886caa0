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
#include "codec/byte_scan.h"

namespace {

constexpr int kTableWords = 253;
constexpr uint8_t kNewWord = 0xFE;
constexpr uint8_t kEndOfBand = 0xFF;
constexpr uint32_t kBuckets = 512;

// The table and an index of it. Words stored by the coder are each held at
// one position (a word is stored only when the table lacks it); they are
// found through chained buckets of their hash. The table's initial zero
// words are not indexed: while the first round of insertions lasts they
// fill the positions from the insertion position on, so the lowest of them
// is the insertion position.
class WordTable {
public:
    WordTable() {
        std::memset(aulWord_, 0, sizeof aulWord_);
        std::memset(asHead_, -1, sizeof asHead_);
    }
    // The lowest position holding W, or -1. The word found or stored last
    // is answered at once (columns of a page repeat their words).
    int Find(uint32_t W) {
        if (W == ulLastWord_ && iLastPos_ >= 0) return iLastPos_;
        const int p = Lookup(W);
        ulLastWord_ = W;
        iLastPos_ = p;
        return p;
    }
    int Lookup(uint32_t W) const {
        if (W == 0 && bFirstRound_) return iInsert_;
        for (int p = asHead_[Bucket(W)]; p >= 0; p = asNext_[p])
            if (aulWord_[p] == W) return p;
        return -1;
    }
    // Stores W at the insertion position and moves it on.
    void Insert(uint32_t W) {
        const int p = iInsert_;
        ulLastWord_ = W;
        iLastPos_ = p;
        if (!bFirstRound_) Unlink(p);
        aulWord_[p] = W;
        const uint32_t b = Bucket(W);
        asNext_[p] = asHead_[b];
        asHead_[b] = static_cast<int16_t>(p);
        if (iInsert_ == kTableWords - 1) {
            iInsert_ = 0;
            bFirstRound_ = false;
        } else {
            ++iInsert_;
        }
    }

private:
    static uint32_t Bucket(uint32_t W) { return (W * 2654435761u) >> 23; }
    void Unlink(int p) {
        int16_t* link = &asHead_[Bucket(aulWord_[p])];
        while (*link != p) link = &asNext_[*link];
        *link = asNext_[p];
    }

    uint32_t aulWord_[kTableWords];
    int16_t asHead_[kBuckets];
    int16_t asNext_[kTableWords];
    int iInsert_ = 0;
    bool bFirstRound_ = true;  // initial zero words remain
    uint32_t ulLastWord_ = 0;
    int iLastPos_ = -1;        // where ulLastWord_ is; -1: not known
};
static_assert(kBuckets == 1u << (32 - 23));

// How many of the n 4-byte words from p on equal the word just before p,
// compared eight bytes at a time; reads no byte past the n words.
size_t SameWords(const uint8_t* p, size_t n) {
    uint32_t prev;
    std::memcpy(&prev, p - 4, 4);
    const uint64_t pattern = (uint64_t{prev} << 32) | prev;
    size_t k = 0;
    for (; k + 2 <= n; k += 2) {
        const uint64_t x = LoadWord64(p + 4 * k) ^ pattern;
        if (x != 0) return k + FirstNonzeroByte(x) / 4;
    }
    if (k < n && std::memcmp(p + 4 * k, p - 4, 4) == 0) ++k;
    return k;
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

    WordTable t;
    uint8_t* const pOut = out.data();
    uint8_t* p = pOut;
    // An area of the bound holds every word; a smaller one is checked before
    // each word is written.
    const bool bRoomy = out.size() >= CompSldcBound(usRows, usRowBytes);
    for (size_t i = 0; i < words;) {
        const uint8_t* w = pColumns + 4 * i;
        uint32_t W = uint32_t{w[0]} | (uint32_t{w[1]} << 8) | (uint32_t{w[2]} << 16) | (uint32_t{w[3]} << 24);
        const int pos = t.Find(W);
        if (pos >= 0) {
            // The word and every copy of it right behind it: the table
            // answers each copy with the same position.
            const size_t n = 1 + SameWords(w + 4, words - i - 1);
            if (!bRoomy && static_cast<size_t>(p - pOut) + n > out.size()) {
                std::free(pColumns);
                return kBandCodeNoRoom;
            }
            std::memset(p, pos, n);
            p += n;
            i += n;
            continue;
        }
        if (!bRoomy && static_cast<size_t>(p - pOut) + 5 > out.size()) {
            std::free(pColumns);
            return kBandCodeNoRoom;
        }
        *p++ = kNewWord;
        std::memcpy(p, w, 4);
        p += 4;
        t.Insert(W);
        ++i;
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
