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
    SCANLINEFUNC pfToken;     // writer or measurer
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

void EmitToken(RunFinder& f, int32_t lStart, uint32_t ulLength) {
    if (f.bGivenUp) return;
    const auto usLength = static_cast<uint16_t>(ulLength);
    const auto usAdvance = static_cast<uint16_t>(f.ulRow - f.ulPrevRow);
    if (f.pOut == nullptr) {
        f.lTokens += f.pfToken(nullptr, usLength, usAdvance, f.lPrevStart, lStart, f.usRowBytes);
    } else if (f.ulCapacity - static_cast<size_t>(f.lTokens) >= kMaxToken) {
        f.lTokens += f.pfToken(f.pOut + f.lTokens, usLength, usAdvance, f.lPrevStart, lStart, f.usRowBytes);
    } else {
        // Near the end of the area: the token is built aside and copied
        // when it fits.
        uint8_t token[kMaxToken];
        const int32_t n = f.pfToken(token, usLength, usAdvance, f.lPrevStart, lStart, f.usRowBytes);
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

void OpenRun(RunFinder& f, int32_t lPixel) {
    f.bOpen = true;
    f.lOpenStart = lPixel;
}

void CloseRun(RunFinder& f, int32_t lEnd) {
    f.bOpen = false;
    int32_t start = f.lOpenStart;
    while (static_cast<uint32_t>(lEnd - start) > kMaxTokenRun) {
        EmitToken(f, start, kMaxTokenRun);
        start += kMaxTokenRun;
    }
    EmitToken(f, start, static_cast<uint32_t>(lEnd - start));
}

// A unit (byte, nibble or part of a nibble) at pixel x holds one run of
// 1-bits at [x + start, x + start + length); bLast: the run reaches the
// unit's last bit, so it may go on in the next unit.
void GetSimpleScan(RunFinder& f, int32_t x, int start, int length, bool bLast) {
    if (f.bOpen && start != 0) CloseRun(f, x);
    if (!f.bOpen) OpenRun(f, x + start);
    if (!bLast) CloseRun(f, x + start + length);
}

void ScanNibble(RunFinder& f, int32_t x, unsigned nibble) {
    const SCANENTRY& e = ScanTbl4[nibble];
    if (nibble == 0) {
        if (f.bOpen) CloseRun(f, x);
    } else if (e.ubLength != 0) {
        GetSimpleScan(f, x, e.ubStart, e.ubLength, e.bLastBit != 0);
    } else {
        // The five nibbles with two runs.
        switch (nibble) {
            case 0x5:  // 0101
                GetSimpleScan(f, x, 1, 1, false);
                GetSimpleScan(f, x, 3, 1, true);
                break;
            case 0x9:  // 1001
                GetSimpleScan(f, x, 0, 1, false);
                GetSimpleScan(f, x, 3, 1, true);
                break;
            case 0xA:  // 1010
                GetSimpleScan(f, x, 0, 1, false);
                GetSimpleScan(f, x, 2, 1, false);
                break;
            case 0xB:  // 1011
                GetSimpleScan(f, x, 0, 1, false);
                GetSimpleScan(f, x, 2, 2, true);
                break;
            default:  // 0xD, 1101
                GetSimpleScan(f, x, 0, 2, false);
                GetSimpleScan(f, x, 3, 1, true);
                break;
        }
    }
}

void ScanByte(RunFinder& f, int32_t x, unsigned v) {
    if (v == 0x00) {
        if (f.bOpen) CloseRun(f, x);
    } else if (v == 0xFF) {
        if (!f.bOpen) OpenRun(f, x);
    } else if (ScanTbl[v].ubLength != 0) {
        const SCANENTRY& e = ScanTbl[v];
        GetSimpleScan(f, x, e.ubStart, e.ubLength, e.bLastBit != 0);
    } else {
        ScanNibble(f, x, v >> 4);
        ScanNibble(f, x + 4, v & 0xF);
    }
}

}  // namespace

const std::array<SCANENTRY, 256> ScanTbl = MakeScanTable<256, 8>();
const std::array<SCANENTRY, 16> ScanTbl4 = MakeScanTable<16, 4>();
const SCANLINEFUNC UpdateScanLine[2] = {SaveScanData, UpdateScanSize};

int32_t Save2Bytes(uint8_t* pOut, uint16_t usLength, uint16_t usRowAdvance, int32_t lDelta) {
    pOut[0] = static_cast<uint8_t>((usRowAdvance == 1 ? 0x40 : 0) | usLength);
    pOut[1] = static_cast<uint8_t>(lDelta);
    return 2;
}

int32_t Save4Bytes(uint8_t* pOut, uint16_t usLength, uint16_t usRowAdvance, int32_t lDelta) {
    pOut[0] = static_cast<uint8_t>(0x80 | ((lDelta >> 8) & 0x3F));
    pOut[1] = static_cast<uint8_t>(lDelta);
    pOut[2] = static_cast<uint8_t>(0x80 | ((usRowAdvance & 3) << 4) | ((usLength >> 8) & 0x0F));
    pOut[3] = static_cast<uint8_t>(usLength);
    return 4;
}

int32_t Save6Bytes(uint8_t* pOut, uint16_t usLength, int32_t lPosition) {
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

int32_t SaveScanData(uint8_t* pOut, uint16_t usLength, uint16_t usRowAdvance, int32_t lRef,
                     int32_t lStart, uint16_t usRowBytes) {
    const int32_t D = lStart - lRef;
    if (usRowAdvance > 3 || usLength > 4095 || D > 8191 || D < -8192) {
        int32_t P = D + static_cast<int32_t>(usRowAdvance) * (static_cast<int32_t>(usRowBytes) * 8);
        return Save6Bytes(pOut, usLength, P);
    }
    if (usRowAdvance > 1 || usLength >= 64 || D >= 128 || D < -128)
        return Save4Bytes(pOut, usLength, usRowAdvance, D);
    return Save2Bytes(pOut, usLength, usRowAdvance, D);
}

int32_t UpdateScanSize(uint8_t*, uint16_t usLength, uint16_t usRowAdvance, int32_t lRef,
                       int32_t lStart, uint16_t) {
    const int32_t D = lStart - lRef;
    if (usRowAdvance > 3 || usLength > 4095) return 6;
    if (usRowAdvance > 1 || usLength >= 64 || D >= 128 || D < -128) return 4;
    return 2;
}

int32_t scan_map(const uint8_t* pIn, std::span<uint8_t> out, uint16_t usRowBytes, uint16_t usRows,
                 uint32_t ulFlags) {
    const bool bMeasure = (ulFlags & kRunMeasure) != 0;
    const unsigned uInvert = (ulFlags & kRunInvert) ? 0xFF : 0x00;
    RunFinder f{};
    f.pOut = bMeasure ? nullptr : out.data();
    f.ulCapacity = bMeasure ? 0 : out.size();
    f.pfToken = UpdateScanLine[bMeasure ? 1 : 0];
    f.ulBandBytes = size_t{usRows} * usRowBytes;
    f.usRowBytes = usRowBytes;
    if (f.ulBandBytes <= 4) return -1;  // not even the end marker and padding fit
    const int32_t lRowPixels = static_cast<int32_t>(usRowBytes) * 8;
    for (uint32_t r = 0; r < usRows; ++r) {
        f.ulRow = r;
        const uint8_t* pRow = pIn + size_t{r} * usRowBytes;
        for (uint32_t i = 0; i < usRowBytes; ++i) ScanByte(f, static_cast<int32_t>(8 * i), pRow[i] ^ uInvert);
        if (f.bOpen) CloseRun(f, lRowPixels);
        if (f.bNoRoom) return kBandCodeNoRoom;
        if (f.bGivenUp) return -1;
        if ((r + 1) % 5 == 0 && static_cast<size_t>(f.lTokens) >= size_t{r + 1} * usRowBytes) return -1;
    }
    return f.lTokens;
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
