// LZW77 predictive code: a 12-bit LZW code over the transposed band (or the
// band as it is). Codes 0 to 255 stand for single bytes; every code written
// adds the string it stands for plus the next byte as code 256, 257, ... up
// to 4095, and the dictionary is never cleared. Codes are packed most
// significant bit first, two in three bytes; a last unpaired code is
// written as its high 8 bits, its low 4 bits and four zero bits, and a zero
// byte.
//
// Stream: header (0x29ABCDEF transposed or 0x19ABCDEF as it is, code bytes)
// and the codes; when the codes pass three quarters of the band, the band
// is sent raw: header (magic, 0xFFFFFFFF) and the band untransposed.
//
// The dictionary lives in the caller's work area (see Dictionary below).
#include <algorithm>
#include <cstring>

#include "codec/band_codes.h"
#include "codec/byte_scan.h"

namespace {

constexpr int kLzwPastLimit = -3;  // the codes passed three quarters of the input
constexpr int kLzwNoRoom = -4;     // the codes reached the end of the output area
constexpr int kFirstCode = 256;
constexpr int kLastCode = 4095;

// What the coder keeps for each code, in one word so that a step from the
// code reads one place: the four bytes last matched after it within one
// match and the code they lead to (the dictionary only grows, so such a
// step stays true; the same four bytes again take it at once), and, for a
// code that stands for a run of one byte value, that value.
struct CodeInfo {
    uint32_t ulJumpBytes;
    int16_t sJumpCode;  // -1: no step yet
    uint16_t usRunOf;   // the byte value of a run code, or kNotARun
    static constexpr uint16_t kNotARun = 0x100;
};

// The dictionary, in the pool: which code stands for (prefix code, byte).
// Any exact map gives the same codes; this one is an open-addressed table of
// 16384 words (key = prefix x 256 + byte, then the code in the low 12 bits;
// 0 = empty, as no code below 256 is ever stored), under a quarter full
// when the dictionary is, so that a lookup seldom meets another key first
// (each such meeting is a branch the processor cannot foresee). Runs of
// one byte, where pages spend most of their bytes, go by a chain beside
// it: for each code that stands for a run of one byte value, the code of
// the run one byte longer (the value itself is in the code's CodeInfo).
class Dictionary {
public:
    static constexpr uint32_t kSlots = 16384;
    static constexpr int16_t kNoLonger = -1; // runNext: no code for the run one byte longer yet

    Dictionary(uint8_t* pPool, CodeInfo* pInfo)
        : pSlots_(reinterpret_cast<uint32_t*>(Aligned(pPool))),
          pRunNext_(reinterpret_cast<int16_t*>(Aligned(pPool) + 4 * kSlots)),
          pInfo_(pInfo) {
        static_assert(3 + 4 * kSlots + 2 * (kLastCode + 1) <= iLZW77_AdditionalPoolSize);
        std::memset(pSlots_, 0, 4 * kSlots);
        for (int c = 0; c < kFirstCode; ++c) {
            pRunNext_[c] = kNoLonger;
            pInfo_[c] = {0, -1, static_cast<uint16_t>(c)};
        }
    }
    // For a code of a run: the code of the run one byte longer, or -1.
    int LongerRun(int prefix) const { return pRunNext_[prefix]; }
    // The code of prefix + b from the table (runs are followed along their
    // chain first), or -1 with *pFree the slot where Add stores it.
    int Find(int prefix, uint8_t b, uint32_t* pFree) const {
        const uint32_t key = Key(prefix, b);
        for (uint32_t h = Hash(key);; h = (h + 1) & (kSlots - 1)) {
            const uint32_t e = pSlots_[h];
            if (e == 0) {
                *pFree = h;
                return -1;
            }
            if (e >> 12 == key) return static_cast<int>(e & 0xFFF);
        }
    }
    // Stores prefix + b as code in the slot Find gave for it; bRun: prefix
    // is a run of b alone.
    void Add(int code, int prefix, uint8_t b, uint32_t slot, bool bRun) {
        pSlots_[slot] = Key(prefix, b) << 12 | static_cast<uint32_t>(code);
        if (bRun) {
            pRunNext_[prefix] = static_cast<int16_t>(code);
            pRunNext_[code] = kNoLonger;
        }
        pInfo_[code] = {0, -1, bRun ? uint16_t{b} : CodeInfo::kNotARun};
    }

private:
    static uint8_t* Aligned(uint8_t* p) { return p + (-reinterpret_cast<uintptr_t>(p) & 3); }
    static uint32_t Key(int prefix, uint8_t b) { return static_cast<uint32_t>(prefix) << 8 | b; }
    static uint32_t Hash(uint32_t key) { return (key * 2654435761u) >> 18; }

    uint32_t* pSlots_;
    int16_t* pRunNext_;
    CodeInfo* pInfo_;
};

// Ladders of the longest runs: for up to kLadders byte values whose runs
// grow long, the code of the run of every length, so that a run of input is
// matched in one step. A value gets a ladder when its run codes reach
// kLadderFrom bytes (the shorter ones are found along the run chain).
class RunLadders {
public:
    static constexpr int kLadders = 4;
    static constexpr int kLadderFrom = 32;

    RunLadders() {
        std::memset(aSlot_, -1, sizeof aSlot_);
        for (int c = 0; c < kFirstCode; ++c) aLen_[c] = 1;
    }
    // The ladder slot of byte value b, or -1.
    int SlotOf(uint8_t b) const { return aSlot_[b]; }
    int Len(int code) const { return aLen_[code]; }
    int Top(int slot) const { return aTop_[slot]; }
    int Code(int slot, int len) const { return aCode_[slot][len]; }
    // A new run code of b, one byte longer than the run code prefix.
    void AddRun(const Dictionary& dict, int code, int prefix, uint8_t b) {
        const int len = aLen_[prefix] + 1;
        aLen_[code] = static_cast<int16_t>(len);
        int slot = aSlot_[b];
        if (slot < 0 && len == kLadderFrom && nSlots_ < kLadders) {
            slot = nSlots_++;
            aSlot_[b] = static_cast<int8_t>(slot);
            int c = b;
            for (int l = 1; l < len; ++l, c = dict.LongerRun(c)) aCode_[slot][l] = static_cast<int16_t>(c);
        }
        if (slot >= 0) {
            aCode_[slot][len] = static_cast<int16_t>(code);
            aTop_[slot] = static_cast<int16_t>(len);
        }
    }

private:
    int16_t aLen_[kLastCode + 1];  // bytes of a run code
    int8_t aSlot_[256];
    int16_t aTop_[kLadders] = {};
    int16_t aCode_[kLadders][kLastCode + 2];
    int nSlots_ = 0;
};

inline uint32_t Load32(const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// Writes 12-bit codes, two in three bytes.
struct CodePacker {
    uint8_t* p;
    bool bHalf = false;  // a code's low 4 bits wait for the next code
    uint8_t ubLow4 = 0;

    // Bytes the next code takes; the last one with the stream's end.
    ptrdiff_t Needs(bool bLast) const { return bHalf ? 2 : bLast ? 3 : 1; }

    void Emit(int code) {
        if (!bHalf) {
            *p++ = static_cast<uint8_t>(code >> 4);
            ubLow4 = static_cast<uint8_t>(code & 0xF);
        } else {
            *p++ = static_cast<uint8_t>((ubLow4 << 4) | (code >> 8));
            *p++ = static_cast<uint8_t>(code);
        }
        bHalf = !bHalf;
    }
    void Finish() {
        if (!bHalf) return;
        *p++ = static_cast<uint8_t>(ubLow4 << 4);
        *p++ = 0;
        bHalf = false;
    }
};

}  // namespace

int32_t iCompress_LZW77(const uint8_t* pStart, const uint8_t* pEnd, std::span<uint8_t> outArea, uint8_t* pDict) {
    const ptrdiff_t N = pEnd - pStart;
    if (N <= 0) return 0;
    uint8_t* const pOut = outArea.data();
    const uint8_t* pLimit = pOut + 3 * N / 4;
    // Codes stop at most two bytes past the limit, and the last one with
    // the stream's end adds at most three: an area that holds the limit and
    // three bytes needs no checks, a smaller one is checked before every code.
    const bool bRoomy = outArea.size() >= static_cast<size_t>(3 * N / 4 + 3);
    const uint8_t* const pAreaEnd = pOut + outArea.size();
    CodeInfo aInfo[kLastCode + 1];
    Dictionary dict(pDict, aInfo);
    CodePacker out{pOut};
    int iNext = kFirstCode;
    int prefix = pStart[0];
    RunLadders ladders;
    int streakFrom = prefix, streak = 0;  // matched bytes since the code streakFrom
    for (const uint8_t* s = pStart + 1; s < pEnd; ++s) {
        const CodeInfo& info = aInfo[prefix];
        if (info.sJumpCode >= 0 && pEnd - s >= 4 && Load32(s) == info.ulJumpBytes) {
            prefix = info.sJumpCode;
            s += 3;
            streakFrom = prefix;
            streak = 0;
            continue;
        }
        const uint8_t b = *s;
        // Inside a run of one byte value the match follows the run as far as
        // the dictionary has it: by its ladder, or along its chain.
        // prefix stays a run of b while the run paths fall through.
        const bool bRun = info.usRunOf == b;
        const int slot = bRun ? ladders.SlotOf(b) : -1;
        if (slot >= 0) {
            const int k = ladders.Len(prefix), room = ladders.Top(slot) - k;
            const size_t m = RunLength(s, b, std::min(static_cast<size_t>(room) + 1, static_cast<size_t>(pEnd - s)));
            if (m <= static_cast<size_t>(room)) {
                prefix = ladders.Code(slot, k + static_cast<int>(m));
                s += m;
                if (s == pEnd) break;
                --s;  // the byte after the run is looked up as usual
                streakFrom = prefix;
                streak = 0;
                continue;
            }
            prefix = ladders.Code(slot, k + room);
            s += room;  // the next b makes a run the dictionary does not have
        } else if (bRun) {
            int next;
            while ((next = dict.LongerRun(prefix)) >= 0) {
                prefix = next;
                if (++s == pEnd || *s != b) break;
            }
            if (s == pEnd) break;
            if (next >= 0) {
                --s;  // the byte after the run is looked up as usual
                streakFrom = prefix;
                streak = 0;
                continue;
            }
        }
        uint32_t freeSlot;
        const int code = dict.Find(prefix, b, &freeSlot);
        if (code >= 0) {
            prefix = code;
            if (++streak == 4) {
                aInfo[streakFrom].ulJumpBytes = Load32(s - 3);
                aInfo[streakFrom].sJumpCode = static_cast<int16_t>(code);
                streakFrom = code;
                streak = 0;
            }
            continue;
        }
        if (iNext <= kLastCode) {
            if (bRun) ladders.AddRun(dict, iNext, prefix, b);
            dict.Add(iNext++, prefix, b, freeSlot, bRun);
        }
        if (!bRoomy && pAreaEnd - out.p < out.Needs(false)) return kLzwNoRoom;
        out.Emit(prefix);
        if (out.p > pLimit) return kLzwPastLimit;
        prefix = b;
        streakFrom = b;
        streak = 0;
    }
    if (!bRoomy && pAreaEnd - out.p < out.Needs(true)) return kLzwNoRoom;
    out.Emit(prefix);
    out.Finish();
    return static_cast<int32_t>(out.p - pOut);
}

int32_t XORLZW77_BMP_Data_En(std::span<uint8_t> out, const uint8_t* pBand, uint16_t usRowBytes,
                             uint16_t usRows, std::span<uint8_t> work, int bTranspose) {
    const size_t N = size_t{usRows} * usRowBytes;
    if (N > kBandCodeMaxBytes || work.size() < XORLZW77WorkSize(usRows, usRowBytes)) return -1;
    if (out.size() < kBandStreamHeader) return kBandCodeNoRoom;
    iiDetectMachineWordFormat();
    CSTSTREAM s;
    iCSTLZW77_Reset(&s, out.data(), out.size());

    const uint8_t* pInput = pBand;
    if (bTranspose && usRowBytes > 1 && usRows > 1) {
        iCSTPutHeaderWord(&s, 0, kLZW77MagicTransposed);
        uint8_t* pColumns = work.data() + iLZW77_AdditionalPoolSize;
        iiTranspose(pBand, usRowBytes, usRows, pColumns);
        pInput = pColumns;
    } else {
        iCSTPutHeaderWord(&s, 0, kLZW77MagicPlain);
    }
    int32_t L = iCompress_LZW77(pInput, pInput + N, out.subspan(kBandStreamHeader), work.data());
    // Codes past their limit, or more than the area holds, give way to the
    // raw band when that fits.
    if (L < 0) {
        if (kBandStreamHeader + N > out.size()) return kBandCodeNoRoom;
        iLZW77CopyData(&s, pBand, N);
    } else {
        iCSTPutHeaderWord(&s, 1, static_cast<uint32_t>(L));
        iCSTFBB_AdvancePointer(&s, static_cast<size_t>(L));
    }
    return static_cast<int32_t>(iCSTFBB_DataSize(&s));
}

size_t XORLZW77Bound(uint16_t usRows, uint16_t usRowBytes) {
    // Codes stop at most two bytes past three quarters of the band; the last
    // code adds up to three. Small bands can come out larger than raw.
    const size_t N = size_t{usRows} * usRowBytes;
    const size_t codes = 3 * N / 4 + 3;
    return kBandStreamHeader + (codes > N ? codes : N);
}

size_t XORLZW77WorkSize(uint16_t usRows, uint16_t usRowBytes) {
    return iLZW77_AdditionalPoolSize + size_t{usRows} * usRowBytes;
}
