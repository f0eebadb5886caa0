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

// What the coder keeps for each code, in one word: its ancestors one, two
// and three levels up (-1 above a single byte), and, for a code that stands
// for a run of one byte value, that value.
struct CodeInfo {
    int16_t asAnc[3];
    uint16_t usRunOf;  // the byte value of a run code, or kNotARun
    static constexpr uint16_t kNotARun = 0x100;
};

inline uint32_t Load32(const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// The dictionary, in the pool, as two exact maps. The first says which code
// stands for (prefix code, byte): an open-addressed table of 8192 words
// (key = prefix x 256 + byte, then the code in the low 12 bits; 0 = empty,
// as no code below 256 is ever stored), under half full when the
// dictionary is. The second says, for every code four or more bytes longer
// than a single byte, which code stands for (its ancestor four levels up,
// the four bytes between): a step from any code over the next four bytes
// either lands on the code they lead to or proves that the match ends
// within three bytes. It is a table of kSlots4 words (key = ancestor x 2^32
// + the four bytes as loaded, then the code in the low 12 bits).
class Dictionary {
public:
    static constexpr uint32_t kSlots = 8192;
    static constexpr uint32_t kSlots4 = 16384;
    static constexpr size_t kPoolBytes = 8 + 8 * kSlots4 + 4 * kSlots;

    Dictionary(uint8_t* pPool, CodeInfo* pInfo)
        : pSlots4_(reinterpret_cast<uint64_t*>(Aligned(pPool))),
          pSlots_(reinterpret_cast<uint32_t*>(Aligned(pPool) + 8 * kSlots4)),
          pInfo_(pInfo) {
        static_assert(kPoolBytes <= iLZW77_AdditionalPoolSize);
        std::memset(pSlots4_, 0, 8 * kSlots4);
        std::memset(pSlots_, 0, 4 * kSlots);
        for (int c = 0; c < kFirstCode; ++c) pInfo_[c] = {{-1, -1, -1}, static_cast<uint16_t>(c)};
    }
    // The code of prefix + b, or -1 with *pFree the slot where Add stores it.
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
    // The code four bytes (w, as loaded) longer than prefix, or -1.
    int Find4(int prefix, uint32_t w) const {
        const uint64_t key = Key4(prefix, w);
        for (uint32_t h = Hash4(key);; h = (h + 1) & (kSlots4 - 1)) {
            const uint64_t e = pSlots4_[h];
            if (e == 0) return -1;
            if (e >> 12 == key) return static_cast<int>(e & 0xFFF);
        }
    }
    // Stores prefix + b as code in the slot Find gave for it; pB points at b
    // in the input (the bytes before it are the end of prefix's string).
    // bRun: prefix is a run of b alone.
    void Add(int code, int prefix, uint8_t b, uint32_t slot, const uint8_t* pB, bool bRun) {
        pSlots_[slot] = Key(prefix, b) << 12 | static_cast<uint32_t>(code);
        const CodeInfo& up = pInfo_[prefix];
        pInfo_[code] = {{static_cast<int16_t>(prefix), up.asAnc[0], up.asAnc[1]},
                        bRun ? uint16_t{b} : CodeInfo::kNotARun};
        if (up.asAnc[2] < 0) return;
        const uint64_t key = Key4(up.asAnc[2], Load32(pB - 3));
        uint32_t h = Hash4(key);
        while (pSlots4_[h] != 0) h = (h + 1) & (kSlots4 - 1);
        pSlots4_[h] = key << 12 | static_cast<uint64_t>(code);
    }

private:
    static uint8_t* Aligned(uint8_t* p) { return p + (-reinterpret_cast<uintptr_t>(p) & 7); }
    static uint32_t Key(int prefix, uint8_t b) { return static_cast<uint32_t>(prefix) << 8 | b; }
    static uint32_t Hash(uint32_t key) { return (key * 2654435761u) >> 19; }
    static uint64_t Key4(int prefix, uint32_t w) { return static_cast<uint64_t>(prefix) << 32 | w; }
    static uint32_t Hash4(uint64_t key) { return static_cast<uint32_t>((key * 0x9E3779B97F4A7C15ull) >> 50); }

    uint64_t* pSlots4_;
    uint32_t* pSlots_;
    CodeInfo* pInfo_;
};

// Ladders of the longest runs: for up to kLadders byte values whose runs
// grow long, the code of the run of every length, so that a run of input is
// matched in one step. A value gets a ladder when its run codes reach
// kLadderFrom bytes (the shorter ones are found through their ancestors).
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
    void AddRun(const CodeInfo* pInfo, int code, int prefix, uint8_t b) {
        const int len = aLen_[prefix] + 1;
        aLen_[code] = static_cast<int16_t>(len);
        int slot = aSlot_[b];
        if (slot < 0 && len == kLadderFrom && nSlots_ < kLadders) {
            slot = nSlots_++;
            aSlot_[b] = static_cast<int8_t>(slot);
            int c = prefix;
            for (int l = len - 1; l >= 1; --l, c = pInfo[c].asAnc[0]) aCode_[slot][l] = static_cast<int16_t>(c);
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
    const uint8_t* s = pStart + 1;
    while (s < pEnd) {
        // prefix stands for the bytes matched up to s.
        const uint8_t b = *s;
        const int slot = aInfo[prefix].usRunOf == b ? ladders.SlotOf(b) : -1;
        if (slot >= 0) {
            // Inside a run of a value with a ladder the match follows the run
            // as far as the dictionary has it, in one step.
            const int k = ladders.Len(prefix), room = ladders.Top(slot) - k;
            const size_t m = RunLength(s, b, std::min(static_cast<size_t>(room) + 1, static_cast<size_t>(pEnd - s)));
            if (m <= static_cast<size_t>(room)) {
                prefix = ladders.Code(slot, k + static_cast<int>(m));
                s += m;
                continue;
            }
            prefix = ladders.Code(slot, k + room);
            s += room;  // the next b makes a run the dictionary does not have
        } else if (pEnd - s >= 4) {
            const int code = dict.Find4(prefix, Load32(s));
            if (code >= 0) {
                prefix = code;
                s += 4;
                continue;
            }
            // the match ends within the next three bytes
        }
        uint32_t freeSlot;
        int code;
        while ((code = dict.Find(prefix, *s, &freeSlot)) >= 0) {
            prefix = code;
            if (++s == pEnd) goto end;
        }
        {
            const uint8_t c = *s;
            if (iNext <= kLastCode) {
                const bool bRun = aInfo[prefix].usRunOf == c;
                if (bRun) ladders.AddRun(aInfo, iNext, prefix, c);
                dict.Add(iNext++, prefix, c, freeSlot, s, bRun);
            }
            if (!bRoomy && pAreaEnd - out.p < out.Needs(false)) return kLzwNoRoom;
            out.Emit(prefix);
            if (out.p > pLimit) return kLzwPastLimit;
            prefix = c;
            ++s;
        }
    }
end:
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
