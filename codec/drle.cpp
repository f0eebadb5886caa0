// The DRLE encoder: run lists from the byte table, pairs of zero and one
// runs, steps of at most 31 and their 2-bit or 11-bit codes.
#include "codec/drle.h"

namespace {

constexpr auto MakeRleTable() {
    struct Table {
        uint8_t a[256][kRleTableEntry];
    } t{};
    for (int v = 0; v < 256; ++v) {
        int n = 0;
        int bit = 7;
        while (bit >= 0) {
            const int b = (v >> bit) & 1;
            int len = 0;
            while (bit >= 0 && ((v >> bit) & 1) == b) {
                ++len;
                --bit;
            }
            t.a[v][n++] = uint8_t(b);
            t.a[v][n++] = uint8_t(len);
        }
        t.a[v][n++] = 0xFF;
        t.a[v][n++] = 0xFF;
    }
    return t;
}
constexpr auto kRleTable = MakeRleTable();

// Packs codes into words at the write position; the position is measured
// against the give-up limit at the points the code defines, and a word is
// never stored past the end of the destination.
class CodePacker {
public:
    CodePacker(uint8_t* pDest, uint32_t ulCap) : pDest_(pDest), ulCap_(ulCap), lLimit_(int64_t(ulCap) - 18) {}

    bool AtLimit() const { return int64_t(ulPos_) >= lLimit_; }

    // Appends the code of one step; false when coding must stop.
    bool Put(uint32_t ulCode) {
        if (ulCode == 2) return PutBits(2, 2, true);
        return PutBits(ulCode & 0x7FF, 11, false);
    }

    // Finishes the stream; returns its length or -1.
    int32_t Finish() {
        if (AtLimit()) return -1;
        const uint32_t ulPartial = ulBits_ == 0 ? 0 : ulAcc_ << (32 - ulBits_);
        if (ulPartial != 0) {
            if (!Store(ulPartial) || !Store(0) || !Store(0)) return -1;
        } else if (!Store(0)) {
            return -1;
        }
        return int32_t(ulPos_);
    }

private:
    bool PutBits(uint32_t ulValue, uint32_t ulCount, bool bRepeat) {
        if (ulBits_ + ulCount < 32) {
            ulAcc_ = (ulAcc_ << ulCount) | ulValue;
            ulBits_ += ulCount;
            return true;
        }
        // This code completes a word.
        if (bRepeat && AtLimit()) return false;
        const uint32_t ulRest = ulBits_ + ulCount - 32;  // bits left for the next word
        const uint64_t ulWord = (uint64_t(ulAcc_) << (ulCount - ulRest)) | (ulValue >> ulRest);
        if (!Store(uint32_t(ulWord))) return false;
        ulAcc_ = ulValue & ((1u << ulRest) - 1);
        ulBits_ = ulRest;
        return true;
    }

    bool Store(uint32_t ulWord) {
        if (ulPos_ + 4 > ulCap_) return false;
        DRLE_Put_U32(pDest_ + ulPos_, ulWord);
        ulPos_ += 4;
        return true;
    }

    uint8_t* pDest_;
    uint32_t ulCap_;
    int64_t lLimit_;
    uint32_t ulPos_ = 0;
    uint32_t ulAcc_ = 0;
    uint32_t ulBits_ = 0;
};

// Splits the pair (ulZeros, ulOnes) into steps and packs their codes; false
// when coding must stop.
bool SaveEncodingData(DRLESTATE* pState, CodePacker& out, uint64_t ulZeros, uint64_t ulOnes) {
    while (ulZeros > 31) {
        if (!out.Put(Encoding(pState, 31, 0))) return false;
        ulZeros -= 31;
    }
    uint8_t c = uint8_t(ulOnes < 31 ? ulOnes : 31);
    if (!out.Put(Encoding(pState, uint8_t(ulZeros), c))) return false;
    ulOnes -= c;
    while (ulOnes > 0) {
        c = uint8_t(ulOnes < 31 ? ulOnes : 31);
        if (!out.Put(Encoding(pState, 0, c))) return false;
        ulOnes -= c;
    }
    return true;
}

}  // namespace

const uint8_t RLETable[256][kRleTableEntry] = {
#define ROW(v) {kRleTable.a[v][0], kRleTable.a[v][1], kRleTable.a[v][2], kRleTable.a[v][3], kRleTable.a[v][4], \
                kRleTable.a[v][5], kRleTable.a[v][6], kRleTable.a[v][7], kRleTable.a[v][8], kRleTable.a[v][9], \
                kRleTable.a[v][10], kRleTable.a[v][11], kRleTable.a[v][12], kRleTable.a[v][13],                \
                kRleTable.a[v][14], kRleTable.a[v][15], kRleTable.a[v][16], kRleTable.a[v][17]}
#define ROW4(v) ROW(v), ROW(v + 1), ROW(v + 2), ROW(v + 3)
#define ROW16(v) ROW4(v), ROW4(v + 4), ROW4(v + 8), ROW4(v + 12)
#define ROW64(v) ROW16(v), ROW16(v + 16), ROW16(v + 32), ROW16(v + 48)
    ROW64(0), ROW64(64), ROW64(128), ROW64(192),
#undef ROW64
#undef ROW16
#undef ROW4
#undef ROW
};

const uint8_t* GetRleData(uint8_t ubValue) { return RLETable[ubValue]; }

uint32_t Encoding(DRLESTATE* pState, uint8_t ubZeros, uint8_t ubOnes) {
    if (ubZeros == pState->ubPrevZeros && ubOnes == pState->ubPrevOnes) return 2;
    pState->ubPrevZeros = ubZeros;
    pState->ubPrevOnes = ubOnes;
    return 0x80000000u | (uint32_t(ubZeros & 31) << 5) | (ubOnes & 31);
}

void DRLE_Put_U32(uint8_t* pDest, uint32_t ulValue) {
    pDest[0] = uint8_t(ulValue >> 24);
    pDest[1] = uint8_t(ulValue >> 16);
    pDest[2] = uint8_t(ulValue >> 8);
    pDest[3] = uint8_t(ulValue);
}

int32_t CompDRLE(const uint8_t* pSource, uint8_t* pDest, uint32_t ulLength, uint16_t) {
    if (ulLength == 0) {
        DRLE_Put_U32(pDest, 0);
        return 4;
    }
    CodePacker out(pDest, ulLength);
    DRLESTATE state;
    uint64_t ulZeros = 0, ulOnes = 0;
    for (uint32_t i = 0; i < ulLength; ++i) {
        for (const uint8_t* run = GetRleData(pSource[i]); run[0] != 0xFF; run += 2) {
            if (run[0] == 1) {
                ulOnes += run[1];
                continue;
            }
            if (ulOnes != 0) {  // a zero run after ones ends the pair
                if (!SaveEncodingData(&state, out, ulZeros, ulOnes) || out.AtLimit()) return -1;
                ulZeros = 0;
                ulOnes = 0;
            }
            ulZeros += run[1];
        }
    }
    if ((ulZeros != 0 || ulOnes != 0) && (!SaveEncodingData(&state, out, ulZeros, ulOnes) || out.AtLimit()))
        return -1;
    return out.Finish();
}
