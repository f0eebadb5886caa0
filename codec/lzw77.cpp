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
// The dictionary lives in the caller's work area: an open-addressed table
// of 5021 entries (code, prefix code, last byte; code -1 = empty), hashed
// by (byte x 16) XOR prefix and probed downwards by 5021 - hash.
#include <cstring>

#include "codec/band_codes.h"

namespace {

constexpr int kLzwPastLimit = -3;  // the codes passed three quarters of the input
constexpr int kLzwNoRoom = -4;     // the codes reached the end of the output area
constexpr int kEntries = 5021;
constexpr int kFirstCode = 256;
constexpr int kLastCode = 4095;

// The three arrays of the table, laid out one after another in the pool.
struct Dictionary {
    uint8_t* pCode;    // i16 each
    uint8_t* pPrefix;  // i16 each
    uint8_t* pByte;    // u8 each

    explicit Dictionary(uint8_t* pPool)
        : pCode(pPool), pPrefix(pPool + 2 * kEntries), pByte(pPool + 4 * kEntries) {
        static_assert(5 * kEntries <= iLZW77_AdditionalPoolSize);
        std::memset(pCode, 0xFF, 2 * kEntries);  // every code -1: empty
    }
    int16_t Code(int h) const { return Load(pCode, h); }
    int16_t Prefix(int h) const { return Load(pPrefix, h); }
    void Store(int h, int code, int prefix, uint8_t b) {
        Put(pCode, h, static_cast<int16_t>(code));
        Put(pPrefix, h, static_cast<int16_t>(prefix));
        pByte[h] = b;
    }
    static int16_t Load(const uint8_t* a, int h) {
        int16_t v;
        std::memcpy(&v, a + 2 * h, 2);
        return v;
    }
    static void Put(uint8_t* a, int h, int16_t v) { std::memcpy(a + 2 * h, &v, 2); }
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
    Dictionary dict(pDict);
    CodePacker out{pOut};
    int iNext = kFirstCode;
    int prefix = pStart[0];
    for (const uint8_t* s = pStart + 1; s < pEnd; ++s) {
        const uint8_t b = *s;
        int h = (b << 4) ^ prefix;
        const int step = h == 0 ? 1 : kEntries - h;
        int code;
        while ((code = dict.Code(h)) != -1 && !(dict.Prefix(h) == prefix && dict.pByte[h] == b)) {
            h -= step;
            if (h < 0) h += kEntries;
        }
        if (code != -1) {
            prefix = code;
            continue;
        }
        if (iNext <= kLastCode) dict.Store(h, iNext++, prefix, b);
        if (!bRoomy && pAreaEnd - out.p < out.Needs(false)) return kLzwNoRoom;
        out.Emit(prefix);
        if (out.p > pLimit) return kLzwPastLimit;
        prefix = b;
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
