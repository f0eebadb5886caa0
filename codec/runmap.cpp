// Run map: the band is read row by row, left to right, and every maximal
// run of 1-bits of a row becomes one token of three numbers relative to the
// token before it (the first one relative to row 0, pixel 0): A, the rows
// moved down; D, the run's first pixel minus the previous run's; N, its
// length in pixels.
//
//   2 bytes  0 A' N(6)  D(8)                        A 0 or 1, N < 64, |D| fits a byte
//   4 bytes  10 D(14)   10 A(2) N(12)               A < 4, N < 4096, D in -8192..8191
//   6 bytes  11 s P(29) 11 N(14)                    P = D + A x row pixels, s its sign
//
// The token list ends with 00 00 and is padded with 00 00 to a multiple of
// 4. Runs never continue from one row to the next; a run longer than 16383
// pixels (rows wider than 2 KiB) is cut into tokens of at most that length.
// The map is given up (-1) when it stops paying: every fifth row when the
// token bytes reach the bytes of the rows read so far, and whenever the
// tokens and the end marker would reach the band's own size. So the output
// never holds more bytes than the band.
#include <bit>
#include <cstring>

#include "codec/band_codes.h"

namespace {

constexpr SCANENTRY MakeScanEntry(unsigned v, int bits) {
    int runs = 0, start = 0, length = 0;
    bool prev = false;
    for (int b = 0; b < bits; ++b) {
        bool on = ((v >> (bits - 1 - b)) & 1) != 0;
        if (on && !prev) {
            ++runs;
            start = b;
            length = 0;
        }
        if (on) ++length;
        prev = on;
    }
    const uint8_t last = static_cast<uint8_t>(v & 1);
    if (runs == 0) return {static_cast<uint8_t>(bits), 0, 0};
    if (runs > 1) return {0, 0, last};
    return {static_cast<uint8_t>(start), static_cast<uint8_t>(length), last};
}

template <size_t N, int Bits>
constexpr std::array<SCANENTRY, N> MakeScanTable() {
    std::array<SCANENTRY, N> table{};
    for (unsigned v = 0; v < N; ++v) table[v] = MakeScanEntry(v, Bits);
    return table;
}

constexpr uint32_t kMaxTokenRun = 16383;  // the 14-bit length of the 6-byte form
constexpr size_t kMaxToken = 6;           // bytes of the largest token

// The run finder's position in the band and its output.
struct RunFinder {
    uint8_t* pOut;            // null when measuring
    size_t ulCapacity;        // bytes at pOut
    bool bNoRoom;             // a token did not fit
    size_t ulBandBytes;
    int32_t lTokens;          // token bytes so far
    bool bGivenUp;
    uint16_t usRowBytes;
    uint32_t ulRow;
    uint32_t ulPrevRow;
    int32_t lPrevStart;
    bool bOpen;               // a run is open at lOpenStart
    int32_t lOpenStart;
};

// The token forms (SaveScanData and Save2Bytes, Save4Bytes, Save6Bytes).
inline int32_t Put2Bytes(uint8_t* pOut, uint16_t usLength, uint16_t usRowAdvance, int32_t lDelta) {
    pOut[0] = static_cast<uint8_t>((usRowAdvance == 1 ? 0x40 : 0) | usLength);
    pOut[1] = static_cast<uint8_t>(lDelta);
    return 2;
}

inline int32_t Put4Bytes(uint8_t* pOut, uint16_t usLength, uint16_t usRowAdvance, int32_t lDelta) {
    pOut[0] = static_cast<uint8_t>(0x80 | ((lDelta >> 8) & 0x3F));
    pOut[1] = static_cast<uint8_t>(lDelta);
    pOut[2] = static_cast<uint8_t>(0x80 | ((usRowAdvance & 3) << 4) | ((usLength >> 8) & 0x0F));
    pOut[3] = static_cast<uint8_t>(usLength);
    return 4;
}

inline int32_t Put6Bytes(uint8_t* pOut, uint16_t usLength, int32_t lPosition) {
    uint32_t v = (lPosition >= 0 ? 0xC0000000u : 0xE0000000u) |
                 (static_cast<uint32_t>(lPosition) & 0x1FFFFFFFu);
    pOut[0] = static_cast<uint8_t>(v >> 24);
    pOut[1] = static_cast<uint8_t>(v >> 16);
    pOut[2] = static_cast<uint8_t>(v >> 8);
    pOut[3] = static_cast<uint8_t>(v);
    pOut[4] = static_cast<uint8_t>(0xC0 | (usLength >> 8));
    pOut[5] = static_cast<uint8_t>(usLength);
    return 6;
}

inline int32_t PutToken(uint8_t* pOut, uint16_t usLength, uint16_t usRowAdvance, int32_t lRef,
                     int32_t lStart, uint16_t usRowBytes) {
    const int32_t D = lStart - lRef;
    if (usRowAdvance > 3 || usLength > 4095 || D > 8191 || D < -8192) {
        int32_t P = D + static_cast<int32_t>(usRowAdvance) * (static_cast<int32_t>(usRowBytes) * 8);
        return Put6Bytes(pOut, usLength, P);
    }
    if (usRowAdvance > 1 || usLength >= 64 || D >= 128 || D < -128)
        return Put4Bytes(pOut, usLength, usRowAdvance, D);
    return Put2Bytes(pOut, usLength, usRowAdvance, D);
}

// kMeasure: the token measurer (UpdateScanLine[1]) instead of the writer
// (UpdateScanLine[0]), called directly so that it is inlined.
template <bool kMeasure>
inline void EmitToken(RunFinder& f, int32_t lStart, uint32_t ulLength) {
    if (f.bGivenUp) return;
    const auto usLength = static_cast<uint16_t>(ulLength);
    const auto usAdvance = static_cast<uint16_t>(f.ulRow - f.ulPrevRow);
    if constexpr (kMeasure) {
        f.lTokens += UpdateScanSize(nullptr, usLength, usAdvance, f.lPrevStart, lStart, f.usRowBytes);
    } else if (f.ulCapacity - static_cast<size_t>(f.lTokens) >= kMaxToken) {
        f.lTokens += PutToken(f.pOut + f.lTokens, usLength, usAdvance, f.lPrevStart, lStart, f.usRowBytes);
    } else {
        // Near the end of the area: the token is built aside and copied
        // when it fits.
        uint8_t token[kMaxToken];
        const int32_t n = PutToken(token, usLength, usAdvance, f.lPrevStart, lStart, f.usRowBytes);
        if (static_cast<size_t>(f.lTokens + n) > f.ulCapacity) {
            f.bNoRoom = f.bGivenUp = true;
            return;
        }
        std::memcpy(f.pOut + f.lTokens, token, static_cast<size_t>(n));
        f.lTokens += n;
    }
    f.ulPrevRow = f.ulRow;
    f.lPrevStart = lStart;
    if (static_cast<size_t>(f.lTokens) + 4 >= f.ulBandBytes) f.bGivenUp = true;
}

inline void OpenRun(RunFinder& f, int32_t lPixel) {
    f.bOpen = true;
    f.lOpenStart = lPixel;
}

template <bool kMeasure>
inline void CloseRun(RunFinder& f, int32_t lEnd) {
    f.bOpen = false;
    int32_t start = f.lOpenStart;
    while (static_cast<uint32_t>(lEnd - start) > kMaxTokenRun) [[unlikely]] {
        EmitToken<kMeasure>(f, start, kMaxTokenRun);
        start += kMaxTokenRun;
    }
    EmitToken<kMeasure>(f, start, static_cast<uint32_t>(lEnd - start));
}

// The pixels of one word of a row, most significant bit leftmost, starting
// at pixel x; bits past the row's end are 0. Runs are found a word at a
// time: the next 1-bit opens a run, the next 0-bit after it closes it, each
// found by counting leading zeros; a run still open at the word's end goes
// on into the next word.
template <bool kMeasure>
inline void ScanWord(RunFinder& f, int32_t x, uint64_t w) {
    uint64_t v = w;  // the pixels from x + pos on, at the top
    int pos = 0;
    for (;;) {
        if (!f.bOpen) {
            if (v == 0) return;
            const int z = std::countl_zero(v);
            pos += z;
            v <<= z;
            OpenRun(f, x + pos);
        }
        const int o = std::countl_zero(~v);  // 1-bits of the run within the word
        if (o >= 64 - pos) return;           // the run reaches the word's end
        pos += o;
        v <<= o;
        CloseRun<kMeasure>(f, x + pos);
    }
}

// Eight bytes of a row as a number whose most significant bit is the first
// pixel.
inline uint64_t LoadPixels64(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
    return w;
}

}  // namespace

const std::array<SCANENTRY, 256> ScanTbl = MakeScanTable<256, 8>();
const std::array<SCANENTRY, 16> ScanTbl4 = MakeScanTable<16, 4>();
const SCANLINEFUNC UpdateScanLine[2] = {SaveScanData, UpdateScanSize};

int32_t Save2Bytes(uint8_t* pOut, uint16_t usLength, uint16_t usRowAdvance, int32_t lDelta) {
    return Put2Bytes(pOut, usLength, usRowAdvance, lDelta);
}

int32_t Save4Bytes(uint8_t* pOut, uint16_t usLength, uint16_t usRowAdvance, int32_t lDelta) {
    return Put4Bytes(pOut, usLength, usRowAdvance, lDelta);
}

int32_t Save6Bytes(uint8_t* pOut, uint16_t usLength, int32_t lPosition) { return Put6Bytes(pOut, usLength, lPosition); }

int32_t SaveScanData(uint8_t* pOut, uint16_t usLength, uint16_t usRowAdvance, int32_t lRef,
                     int32_t lStart, uint16_t usRowBytes) {
    return PutToken(pOut, usLength, usRowAdvance, lRef, lStart, usRowBytes);
}

int32_t UpdateScanSize(uint8_t*, uint16_t usLength, uint16_t usRowAdvance, int32_t lRef,
                       int32_t lStart, uint16_t) {
    const int32_t D = lStart - lRef;
    if (usRowAdvance > 3 || usLength > 4095) return 6;
    if (usRowAdvance > 1 || usLength >= 64 || D >= 128 || D < -128) return 4;
    return 2;
}

namespace {

template <bool kMeasure>
int32_t ScanRows(RunFinder& f, const uint8_t* pIn, uint16_t usRowBytes, uint16_t usRows, unsigned uInvert) {
    const int32_t lRowPixels = static_cast<int32_t>(usRowBytes) * 8;
    const uint64_t invert64 = uInvert ? ~uint64_t{0} : 0;
    for (uint32_t r = 0; r < usRows; ++r) {
        f.ulRow = r;
        const uint8_t* pRow = pIn + size_t{r} * usRowBytes;
        uint32_t i = 0;
        for (; i + 8 <= usRowBytes; i += 8)
            ScanWord<kMeasure>(f, static_cast<int32_t>(8 * i), LoadPixels64(pRow + i) ^ invert64);
        if (i < usRowBytes) {
            // The row's last bytes, zero bits after them.
            uint64_t w = 0;
            for (uint32_t k = i; k < usRowBytes; ++k) w |= uint64_t{static_cast<uint8_t>(pRow[k] ^ uInvert)} << (56 - 8 * (k - i));
            ScanWord<kMeasure>(f, static_cast<int32_t>(8 * i), w);
        }
        if (f.bOpen) CloseRun<kMeasure>(f, lRowPixels);
        if (f.bNoRoom) return kBandCodeNoRoom;
        if (f.bGivenUp) return -1;
        if ((r + 1) % 5 == 0 && static_cast<size_t>(f.lTokens) >= size_t{r + 1} * usRowBytes) return -1;
    }
    return f.lTokens;
}

}  // namespace

int32_t scan_map(const uint8_t* pIn, std::span<uint8_t> out, uint16_t usRowBytes, uint16_t usRows,
                 uint32_t ulFlags) {
    const bool bMeasure = (ulFlags & kRunMeasure) != 0;
    const unsigned uInvert = (ulFlags & kRunInvert) ? 0xFF : 0x00;
    RunFinder f{};
    f.pOut = bMeasure ? nullptr : out.data();
    f.ulCapacity = bMeasure ? 0 : out.size();
    f.ulBandBytes = size_t{usRows} * usRowBytes;
    f.usRowBytes = usRowBytes;
    if (f.ulBandBytes <= 4) return -1;  // not even the end marker and padding fit
    if (!bMeasure && f.pOut == nullptr) f.ulCapacity = 0;
    return bMeasure ? ScanRows<true>(f, pIn, usRowBytes, usRows, uInvert)
                    : ScanRows<false>(f, pIn, usRowBytes, usRows, uInvert);
}

int32_t bmp2run(std::span<uint8_t> out, const uint8_t* pIn, uint16_t usRows, uint16_t usRowBytes,
                uint32_t ulFlags) {
    const size_t band = size_t{usRows} * usRowBytes;
    if (band > kBandCodeMaxBytes) return -1;
    int32_t tokens = scan_map(pIn, out, usRowBytes, usRows, ulFlags);
    if (tokens < 0) return tokens;
    if (static_cast<size_t>(tokens) + 4 >= band) return -1;
    int32_t total = tokens + 2;
    if (total % 4 != 0) total += 2;
    if ((ulFlags & kRunMeasure) == 0) {
        if (static_cast<size_t>(total) > out.size()) return kBandCodeNoRoom;
        std::memset(out.data() + tokens, 0, static_cast<size_t>(total - tokens));
    }
    return total;
}

size_t Bmp2RunBound(uint16_t usRows, uint16_t usRowBytes) {
    // Tokens stop before they and the end marker reach the band's size; the
    // token that crosses that line ends at most at the band's size rounded
    // up to 4 bytes.
    return (size_t{usRows} * usRowBytes + 3) & ~size_t{3};
}
