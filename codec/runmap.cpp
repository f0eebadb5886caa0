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
#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "codec/band_codes.h"
#include "codec/cpu_paths.h"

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

// One token as the bytes it is stored as, in memory order from the low
// byte of a word (little-endian hosts), with its length; the form is
// chosen by selects rather than branches, since neighbouring runs often
// take different forms. kMeasure: the measurer's length (a far start delta
// alone counts 4 bytes). Runs are at most kMaxTokenRun pixels.
struct PackedToken {
    uint64_t bytes;
    int32_t length;
};

template <bool kMeasure>
[[gnu::always_inline]] inline PackedToken PackToken(int32_t D, uint32_t A, uint32_t N, int32_t lRowPixels) {
    const bool bShortFits = (A <= 1) & (N < 64) & (static_cast<uint32_t>(D + 128) < 256);
    const bool bNearFits = (A <= 3) & (N < 4096) & (kMeasure || static_cast<uint32_t>(D + 8192) < 16384);
    const int32_t length = 6 - 2 * bNearFits - 2 * bShortFits;  // a short token fits the near form too
    if constexpr (kMeasure) return {0, length};
    const uint64_t du = static_cast<uint32_t>(D);
    const uint64_t w2 = (uint64_t{A} << 6) | N | ((du & 0xFF) << 8);
    const uint64_t w4 = (0x80 | ((du >> 8) & 0x3F)) | ((du & 0xFF) << 8) | ((0x80 | (uint64_t{A} << 4) | (N >> 8)) << 16) |
                        (uint64_t{N & 0xFF} << 24);
    const int32_t P = D + static_cast<int32_t>(A) * lRowPixels;
    const uint32_t v = (P >= 0 ? 0xC0000000u : 0xE0000000u) | (static_cast<uint32_t>(P) & 0x1FFFFFFFu);
    const uint64_t w6 = __builtin_bswap32(v) | ((0xC0 | uint64_t{N >> 8}) << 32) | (uint64_t{N & 0xFF} << 40);
    // Masks rather than conditionals, which compilers turn back into branches.
    const uint64_t shortMask = uint64_t{0} - bShortFits, nearMask = uint64_t{0} - bNearFits;
    return {(w2 & shortMask) | (w4 & nearMask & ~shortMask) | (w6 & ~nearMask), length};
}

// Eight bytes of a row as a number whose bit i is pixel i: the bytes in
// memory order from the low byte, each byte's bits then reversed (a byte's
// first pixel is its most significant bit).
inline uint64_t LoadBytesLowFirst(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
}

inline uint64_t ReverseBitsOfBytes(uint64_t w) {
    w = ((w >> 1) & 0x5555555555555555ull) | ((w & 0x5555555555555555ull) << 1);
    w = ((w >> 2) & 0x3333333333333333ull) | ((w & 0x3333333333333333ull) << 2);
    return ((w >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((w & 0x0F0F0F0F0F0F0F0Full) << 4);
}

// Four runs that all take the short form with no row advance (the form of
// most tokens): stores their 8 bytes at p and returns true; false, storing
// nothing, when one of them needs another form. e: the edges of the four
// runs (first pixel, pixel after the end, in turn).
#if defined(__SSE2__)
[[gnu::always_inline]] inline bool PutFourShortTokens(uint8_t* p, const int32_t* e, int32_t lPrevStart, bool bStore) {
    const __m128 lo = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(e)));
    const __m128 hi = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(e + 4)));
    const __m128i starts = _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i ends = _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
    const __m128i prev = _mm_or_si128(_mm_slli_si128(starts, 4), _mm_cvtsi32_si128(lPrevStart));
    const __m128i n = _mm_sub_epi32(ends, starts);
    const __m128i d = _mm_sub_epi32(starts, prev);
    // N < 64 and D + 128 in 0..255, as unsigned numbers.
    const __m128i over = _mm_or_si128(_mm_srli_epi32(n, 6), _mm_srli_epi32(_mm_add_epi32(d, _mm_set1_epi32(128)), 8));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(over, _mm_setzero_si128())) != 0xFFFF) return false;
    if (bStore) {
        // N in the first byte, D's low byte in the second: the low half of
        // each lane, sign-extended so that the saturating pack keeps it.
        const __m128i v = _mm_or_si128(n, _mm_slli_epi32(d, 8));
        const __m128i v16 = _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packs_epi32(v16, v16));
    }
    return true;
}
#endif

#if defined(__x86_64__)
// Up to 16 runs in the short form with no row advance at once (edges: the
// next 32 entries): stores the 2-byte tokens of the leading runs that take
// that form (32 bytes stored from p on) and returns how many did.
[[gnu::target("avx512f,avx512bw,avx512vl")]] unsigned PutShortTokensAvx512(uint8_t* p, const int32_t* edges,
                                                                         int32_t lPrevStart) {
    const __m512i lo = _mm512_loadu_si512(edges);
    const __m512i hi = _mm512_loadu_si512(edges + 16);
    const __m512i starts =
        _mm512_permutex2var_epi32(lo, _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30), hi);
    const __m512i ends =
        _mm512_permutex2var_epi32(lo, _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31), hi);
    // Each run's previous start: the one before it, lPrevStart for the first.
    const __m512i prev = _mm512_permutex2var_epi32(
        starts, _mm512_setr_epi32(16, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14), _mm512_set1_epi32(lPrevStart));
    const __m512i n = _mm512_sub_epi32(ends, starts);
    const __m512i d = _mm512_sub_epi32(starts, prev);
    // N < 64 and D + 128 in 0..255, as unsigned numbers.
    // (The zero-masked forms of the shifts and the narrowing: gcc's plain
    // forms warn of an uninitialised operand.)
    const __m512i over = _mm512_or_si512(_mm512_maskz_srli_epi32(0xFFFF, n, 6),
                                         _mm512_maskz_srli_epi32(0xFFFF, _mm512_add_epi32(d, _mm512_set1_epi32(128)), 8));
    const unsigned fits = _mm512_cmpeq_epi32_mask(over, _mm512_setzero_si512());
    const auto count = static_cast<unsigned>(__builtin_ctz(~fits));  // fits has 16 bits: at most 16
    // N in the first byte, D's low byte in the second: the low half of each lane.
    const __m512i v = _mm512_or_si512(n, _mm512_maskz_slli_epi32(0xFFFF, d, 8));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm512_maskz_cvtepi32_epi16(0xFFFF, v));
    return count;
}
#endif

// The tokens of runs (first pixel, pixel after the end) of row advance A
// for the first and 0 for the others, stored from p on without checks (the
// caller leaves room for eight bytes from each token's start; kMeasure:
// only counted); returns the bytes, and (writing) how many tokens the
// measuring form counts 2 bytes shorter. Kept out of line so that its loop has
// the registers to itself.
struct PackedTokens {
    size_t ulBytes;
    size_t ulFar;  // tokens of the 6-byte form only for their start delta (writing form)
};

template <bool kMeasure>
[[gnu::noinline]] PackedTokens PackTokens(uint8_t* p, const int32_t* edges, size_t runs, int32_t lPrevStart,
                                          uint32_t A, int32_t lRowPixels, bool bVectors) {
    uint8_t* const p0 = p;
    size_t n = 0;
    size_t far = 0;
    size_t j = 0;
    auto one = [&] {
        const int32_t D = edges[j] - lPrevStart;
        const auto N = static_cast<uint32_t>(edges[j + 1] - edges[j]);
        if ((A <= 1) & (N < 64) & (static_cast<uint32_t>(D + 128) < 256)) [[likely]] {
            if constexpr (!kMeasure) {
                const auto w = static_cast<uint16_t>((A << 6) | N | ((static_cast<uint32_t>(D) & 0xFF) << 8));
                std::memcpy(p, &w, 2);
                p += 2;
            } else {
                n += 2;
            }
        } else {
            const PackedToken t = PackToken<kMeasure>(D, A, N, lRowPixels);
            if constexpr (!kMeasure) {
                std::memcpy(p, &t.bytes, 8);
                p += t.length;
                far += static_cast<size_t>((t.length == 6) & (A <= 3) & (N < 4096));
            } else {
                n += static_cast<size_t>(t.length);
            }
        }
        A = 0;
        lPrevStart = edges[j];
        j += 2;
    };
    if (A != 0 && runs != 0) one();
#if defined(__x86_64__)
    if constexpr (!kMeasure) {
        // 32 bytes stored at a token's start stay inside the room of the 16
        // tokens from there on.
        while (bVectors && j + 32 <= 2 * runs) {
            const unsigned count = PutShortTokensAvx512(p, edges + j, lPrevStart);
            if (count != 0) {
                p += 2 * count;
                j += 2 * count;
                lPrevStart = edges[j - 2];
            }
            if (count < 16) one();  // the run that needs another form
        }
    }
#else
    (void)bVectors;
#endif
#if defined(__SSE2__)
    while (j + 8 <= 2 * runs) {
        if (PutFourShortTokens(p, edges + j, lPrevStart, !kMeasure)) {
            if constexpr (kMeasure) n += 8;
            else p += 8;
            lPrevStart = edges[j + 6];
            j += 8;
        } else {
            one();
        }
    }
#endif
    while (j < 2 * runs) one();
    return {kMeasure ? n : static_cast<size_t>(p - p0), far};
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

#if defined(__x86_64__)
// The edges of blocks of 64 bytes of a row (x: the pixel of the first),
// listed from edges + k on, as the word-at-a-time finder lists them: each
// byte's bits reversed by one affine step, every 64-bit word joined to the
// last pixel before it by a double shift, and, for each word that has
// edges, their bit numbers packed together as bytes, widened 16 at a time and
// stored with the word's first pixel added. Stores up to 16 entries past
// the last edge. carry: the last pixel read, before and after.
[[gnu::target("avx512f,avx512bw,avx512vl,avx512vbmi2,gfni,bmi2,popcnt")]] size_t EdgesAvx512(
    const uint8_t* p, uint32_t blocks, uint64_t invert, int32_t x, uint64_t& carry, int32_t* edges, size_t k) {
    const __m512i inv = _mm512_set1_epi64(static_cast<long long>(invert));
    const __m512i reverse = _mm512_set1_epi64(static_cast<long long>(0x8040201008040201ull));
    alignas(64) static constexpr uint8_t kBitIndex[64] = {
        0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
        22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
        44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};
    const __m512i bitIndex = _mm512_load_si512(kBitIndex);
    alignas(64) uint8_t spill[64];
    __m512i last = _mm512_set_epi64(static_cast<long long>(carry << 63), 0, 0, 0, 0, 0, 0, 0);
    alignas(64) uint64_t e[8];
    for (uint32_t n = 0; n < blocks; ++n, p += 64, x += 512) {
        const __m512i w = _mm512_gf2p8affine_epi64_epi8(_mm512_xor_si512(_mm512_loadu_si512(p), inv), reverse, 0);
        const __m512i before = _mm512_maskz_alignr_epi64(0xFF, w, last, 7);  // each word's previous word
        const __m512i edge = _mm512_xor_si512(w, _mm512_shldi_epi64(w, before, 1));
        last = w;
        auto inked = static_cast<unsigned>(_mm512_test_epi64_mask(edge, edge));
        if (inked == 0) continue;
        _mm512_store_si512(e, edge);
        for (; inked != 0; inked &= inked - 1) {
            const unsigned q = static_cast<unsigned>(__builtin_ctz(inked));
            const uint64_t m = e[q];
            const __m512i at = _mm512_set1_epi32(x + static_cast<int32_t>(64 * q));
            // The word's edge positions as bytes, then widened 16 at a time.
            const __m512i places = _mm512_maskz_compress_epi8(m, bitIndex);
            const auto count = static_cast<size_t>(__builtin_popcountll(m));
            _mm512_storeu_si512(edges + k, _mm512_add_epi32(at, _mm512_maskz_cvtepu8_epi32(0xFFFF, _mm512_maskz_extracti32x4_epi32(0xF, places, 0))));
            if (count > 16) [[unlikely]] {
                _mm512_store_si512(spill, places);
                for (size_t c = 16; c < count; c += 16)
                    _mm512_storeu_si512(edges + k + c, _mm512_add_epi32(at, _mm512_maskz_cvtepu8_epi32(
                                                                            0xFFFF, _mm_load_si128(reinterpret_cast<const __m128i*>(spill + c)))));
            }
            k += count;
        }
    }
    carry = (p[-1] ^ invert) & 1;  // the last pixel: the lowest bit of the last byte
    return k;
}
#endif

// Words of a row whose edges are gathered before their tokens: every row
// of up to 2 KiB (all rows of the system) in one go. The edge list (64 KiB)
// lives on the stack of the call.
constexpr uint32_t kChunkWords = 256;

// The run finder: the band's tokens, row by row. Its state lives in locals
// of this one function (the token stores go through a byte pointer, which
// the compiler must assume may reach any memory it cannot prove private).
//
// Each row is read kChunkWords words at a time. The edges of a chunk (the
// pixels that differ from the pixel before them, the row starting after a
// 0) are gathered first, by counting trailing zeros of the word (bit i
// pixel i) XOR itself moved by one pixel; they alternate between a run's
// first pixel and the pixel after its end. Knowing how many tokens the chunk can give at most,
// its tokens are stored unchecked, eight bytes at a time, when neither the
// output area's end nor the give-up line can be reached by them; otherwise
// (and for rows wider than kMaxTokenRun pixels, or big-endian hosts) each
// token is checked as it is made.
//
// The map is given up as soon as the tokens and the end marker reach
// ulStop (at most the band's size). The writing form also counts, in
// *pFar, its tokens whose start delta alone took the 6-byte form (the
// measuring form counts them as 4 bytes).
template <bool kMeasure>
int32_t ScanRows(const uint8_t* pIn, uint8_t* pOut, size_t ulCapacity, uint16_t usRowBytes, uint16_t usRows,
                 unsigned uInvert, size_t ulStop, size_t* pFar) {
    const int32_t lRowPixels = static_cast<int32_t>(usRowBytes) * 8;
    const uint64_t invert64 = uInvert ? ~uint64_t{0} : 0;
    const bool bPackedRows = std::endian::native == std::endian::little && static_cast<uint32_t>(lRowPixels) <= kMaxTokenRun;
    size_t tokens = 0;
    size_t far = 0;
    uint32_t prevRow = 0;
    int32_t prevStart = 0;
    bool bNoRoom = false;
    // edges[0] holds the first pixel of a run left open by the chunk before;
    // the vector path stores up to 16 entries past the last edge.
    int32_t edges[kChunkWords * 64 + 1 + 16];
    const bool bVectors = VectorPathsOn();

    // One token, checked: false when the map stops here (no room, or given up).
    auto emitChecked = [&](uint32_t row, int32_t lStart, uint32_t ulLength) {
        const auto usLength = static_cast<uint16_t>(ulLength);
        const auto usAdvance = static_cast<uint16_t>(row - prevRow);
        if constexpr (kMeasure) {
            tokens += static_cast<size_t>(UpdateScanSize(nullptr, usLength, usAdvance, prevStart, lStart, usRowBytes));
        } else {
            uint8_t token[kMaxToken];
            const auto n = static_cast<size_t>(PutToken(token, usLength, usAdvance, prevStart, lStart, usRowBytes));
            far += static_cast<size_t>((n == 6) & (usAdvance <= 3) & (usLength < 4096));
            if (tokens + n > ulCapacity) {
                bNoRoom = true;
                return false;
            }
            std::memcpy(pOut + tokens, token, n);
            tokens += n;
        }
        prevRow = row;
        prevStart = lStart;
        return tokens + 4 < ulStop;
    };
    // A run of any length (long runs cut into tokens of at most kMaxTokenRun).
    auto runChecked = [&](uint32_t row, int32_t lStart, int32_t lEnd) {
        while (static_cast<uint32_t>(lEnd - lStart) > kMaxTokenRun) [[unlikely]] {
            if (!emitChecked(row, lStart, kMaxTokenRun)) return false;
            lStart += kMaxTokenRun;
        }
        return emitChecked(row, lStart, static_cast<uint32_t>(lEnd - lStart));
    };
    auto done = [&](int32_t lResult) {
        if (pFar != nullptr) *pFar = far;
        return lResult;
    };
    auto stopped = [&] { return done(bNoRoom ? kBandCodeNoRoom : -1); };

    for (uint32_t r = 0; r < usRows; ++r) {
        const uint8_t* pRow = pIn + size_t{r} * usRowBytes;
        uint64_t carry = 0;  // the last pixel read
        size_t open = 0;     // 1 when edges[0] opens a run
        for (uint32_t i = 0; i < usRowBytes; i += 8 * kChunkWords) {
            const uint32_t chunkEnd = std::min<uint32_t>(usRowBytes, i + 8 * kChunkWords);
            size_t k = open;
            // The edges of one word of pixels (bit i pixel x + i).
            auto addEdges = [&](uint64_t w, int32_t x) __attribute__((always_inline)) {
                w = ReverseBitsOfBytes(w);
                uint64_t e = w ^ ((w << 1) | carry);
                carry = w >> 63;
                for (; e != 0; e &= e - 1) edges[k++] = x + __builtin_ctzll(e);
            };
            uint32_t b = i;
#if defined(__x86_64__)
            if (bVectors && chunkEnd - b >= 64) {
                const uint32_t blocks = (chunkEnd - b) / 64;
                k = EdgesAvx512(pRow + b, blocks, invert64, static_cast<int32_t>(8 * b), carry, edges, k);
                b += 64 * blocks;
            }
#endif
            for (; b + 8 <= chunkEnd; b += 8) {
                const uint64_t w = LoadBytesLowFirst(pRow + b) ^ invert64;
                if ((w | carry) != 0) addEdges(w, static_cast<int32_t>(8 * b));  // else no ink, none just before
            }
            if (b < chunkEnd) {
                // The row's last bytes, zero bits after them.
                uint64_t w = 0;
                for (uint32_t q = b; q < chunkEnd; ++q) w |= uint64_t{static_cast<uint8_t>(pRow[q] ^ uInvert)} << (8 * (q - b));
                addEdges(w, static_cast<int32_t>(8 * b));
            }
            // Pairs of edges are runs; an odd edge left over opens a run.
            const size_t runs = k / 2;
            const bool bUnchecked =
                bPackedRows && tokens + kMaxToken * runs + 4 < ulStop &&
                (kMeasure || tokens + kMaxToken * runs + 2 <= ulCapacity);
            if (bUnchecked) [[likely]] {
                if (runs != 0) {
                    const PackedTokens packed = PackTokens<kMeasure>(kMeasure ? nullptr : pOut + tokens, edges, runs,
                                                                     prevStart, r - prevRow, lRowPixels, bVectors);
                    tokens += packed.ulBytes;
                    far += packed.ulFar;
                    prevRow = r;
                    prevStart = edges[2 * runs - 2];
                }
            } else {
                for (size_t j = 0; j < 2 * runs; j += 2)
                    if (!runChecked(r, edges[j], edges[j + 1])) return stopped();
            }
            open = k & 1;
            if (open) edges[0] = edges[k - 1];  // the open run's first pixel
        }
        if (open && !runChecked(r, edges[0], lRowPixels)) return stopped();
        if ((r + 1) % 5 == 0 && tokens >= size_t{r + 1} * usRowBytes) return done(-1);
    }
    return done(static_cast<int32_t>(tokens));
}

}  // namespace

int32_t scan_map(const uint8_t* pIn, std::span<uint8_t> out, uint16_t usRowBytes, uint16_t usRows,
                 uint32_t ulFlags) {
    const bool bMeasure = (ulFlags & kRunMeasure) != 0;
    const unsigned uInvert = (ulFlags & kRunInvert) ? 0xFF : 0x00;
    if (size_t{usRows} * usRowBytes <= 4) return -1;  // not even the end marker and padding fit
    uint8_t* pOut = bMeasure ? nullptr : out.data();
    const size_t ulCapacity = pOut == nullptr ? 0 : out.size();
    const size_t band = size_t{usRows} * usRowBytes;
    return bMeasure ? ScanRows<true>(pIn, nullptr, 0, usRowBytes, usRows, uInvert, band, nullptr)
                    : ScanRows<false>(pIn, pOut, ulCapacity, usRowBytes, usRows, uInvert, band, nullptr);
}

namespace {

// The map's length from its token bytes (the end marker and padding added),
// or -1 when it would not be smaller than the band; the end marker and
// padding are written when out is given.
int32_t FinishMap(int32_t lTokens, size_t ulBand, std::span<uint8_t> out, bool bWrite) {
    if (lTokens < 0) return lTokens;
    if (static_cast<size_t>(lTokens) + 4 >= ulBand) return -1;
    int32_t total = lTokens + 2;
    if (total % 4 != 0) total += 2;
    if (bWrite) {
        if (static_cast<size_t>(total) > out.size()) return kBandCodeNoRoom;
        std::memset(out.data() + lTokens, 0, static_cast<size_t>(total - lTokens));
    }
    return total;
}

}  // namespace

int32_t bmp2run(std::span<uint8_t> out, const uint8_t* pIn, uint16_t usRows, uint16_t usRowBytes,
                uint32_t ulFlags) {
    const size_t band = size_t{usRows} * usRowBytes;
    if (band > kBandCodeMaxBytes) return -1;
    return FinishMap(scan_map(pIn, out, usRowBytes, usRows, ulFlags), band, out, (ulFlags & kRunMeasure) == 0);
}

RunMapPass bmp2runPass(std::span<uint8_t> out, const uint8_t* pIn, uint16_t usRows, uint16_t usRowBytes,
                       uint32_t ulFlags, size_t ulMost) {
    const size_t band = size_t{usRows} * usRowBytes;
    if (band > kBandCodeMaxBytes || band <= 4) return {-1, -1};
    const unsigned uInvert = (ulFlags & kRunInvert) ? 0xFF : 0x00;
    // A measured length L (a multiple of 4) is at most ulMost when its
    // tokens and end marker stay below the multiple of 4 at or under ulMost,
    // plus 3: the tokens (an even count) then end at most 2 bytes below it.
    const size_t stop = std::min(band, (ulMost & ~size_t{3}) + 3);
    size_t far = 0;
    const int32_t written = ScanRows<false>(pIn, out.data(), out.size(), usRowBytes, usRows, uInvert, stop, &far);
    if (written >= 0) {
        // The measuring form's tokens are those of the writing form, the far
        // ones 2 bytes shorter: it gave up nowhere the writing form did not.
        const int32_t measured = FinishMap(static_cast<int32_t>(static_cast<size_t>(written) - 2 * far), band, out, false);
        if (measured < 0 || static_cast<size_t>(measured) > ulMost) return {-1, -1};  // a band of no tokens
        return {FinishMap(written, band, out, true), measured};
    }
    // Given up with no far token so far: the measuring form counted the same
    // bytes, so it gave up at the same token, or its length passes ulMost.
    if (far == 0 && written != kBandCodeNoRoom) return {-1, -1};
    const int32_t measured =
        FinishMap(ScanRows<true>(pIn, nullptr, 0, usRowBytes, usRows, uInvert, stop, nullptr), band, out, false);
    if (measured < 0 || static_cast<size_t>(measured) > ulMost) return {-1, -1};
    if (stop == band) return {written, measured};
    // The writing form was cut short at ulMost's line: written in full.
    return {bmp2run(out, pIn, usRows, usRowBytes, ulFlags & ~kRunMeasure), measured};
}

size_t Bmp2RunBound(uint16_t usRows, uint16_t usRowBytes) {
    // Tokens stop before they and the end marker reach the band's size; the
    // token that crosses that line ends at most at the band's size rounded
    // up to 4 bytes.
    return (size_t{usRows} * usRowBytes + 3) & ~size_t{3};
}
