// Row run-length code: every row is cut, left to right, into repeat
// segments (one byte value two or more times) and literal segments (bytes
// as they are), each behind a one- or two-byte count:
//
//   0x00-0x3F          literal of (first byte + 1) bytes
//   0x40-0x7F          the next byte, 129 - first byte times (2 to 65)
//   0x80-0xBF, n       literal of ((first & 0x3F) x 256 + n + 1) bytes
//   0xC0-0xFF, n       the next byte, 65537 - (first x 256 + n) times
//
// A literal stops before three equal bytes, and before a pair of equal bytes
// that at most one more byte of the row follows; other pairs stay inside it.
// The two-byte counts reach 16384 literal and 16385 repeated bytes; longer
// segments of very wide rows are cut at those lengths.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "codec/band_codes.h"
#include "codec/byte_scan.h"
#include "codec/cpu_paths.h"

namespace {

constexpr uint32_t kShortLiteral = 64;
constexpr uint32_t kLongLiteral = 16384;
constexpr uint32_t kShortRepeat = 65;
constexpr uint32_t kLongRepeat = 16385;

struct TiffSegment {
    bool bRepeat;
    uint32_t ulLength;
};

// The segment that starts at byte i of a row of n bytes (i < n). Repeats
// are measured and pairs sought a word at a time.
[[gnu::always_inline]] inline TiffSegment NextTiffSegment(const uint8_t* pRow, uint32_t i, uint32_t n) {
    if (n - i >= 2 && pRow[i] == pRow[i + 1]) {
        const size_t more = RunLength(pRow + i + 2, pRow[i], std::min<size_t>(n - i - 2, kLongRepeat - 2));
        return {true, static_cast<uint32_t>(2 + more)};
    }
    const uint32_t limit = std::min(n, i + kLongLiteral);  // the literal ends before limit
    uint32_t j = i + 1;
    while (j < limit) {
        if constexpr (std::endian::native == std::endian::little) {
            // Positions j .. j + 7 without a pair of equal bytes are passed
            // at once; the lowest flagged byte of the zero-byte test is exact.
            if (j + 9 <= n && j + 8 <= limit) {
                const uint64_t x = LoadWord64(pRow + j) ^ LoadWord64(pRow + j + 1);
                const uint64_t t = (x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull;
                if (t == 0) {
                    j += 8;
                    continue;
                }
                j += static_cast<uint32_t>(FirstNonzeroByte(t));
            }
        }
        if (j + 1 < n && pRow[j] == pRow[j + 1]) {
            bool bTriple = j + 2 < n && pRow[j + 2] == pRow[j];
            bool bNearEnd = n - (j + 2) <= 1;
            if (bTriple || bNearEnd) break;
        }
        ++j;
    }
    return {false, j - i};
}

uint32_t SegmentBytes(TiffSegment seg) {
    if (seg.bRepeat) return seg.ulLength <= kShortRepeat ? 2 : 3;
    return seg.ulLength + (seg.ulLength <= kShortLiteral ? 1 : 2);
}

// Writes one segment. A literal of at most 16 bytes is copied as 16 bytes
// when both its source and the output area have them (pInEnd, pOutEnd: the
// ends of the band and of the area; null pOutEnd: no room past the row),
// the bytes past it being written over by what follows or left past the
// stream.
uint8_t* WriteSegment(uint8_t* pOut, const uint8_t* pBytes, TiffSegment seg, const uint8_t* pInEnd,
                      const uint8_t* pOutEnd) {
    uint32_t L = seg.ulLength;
    if (seg.bRepeat) {
        if (L <= kShortRepeat) {
            *pOut++ = static_cast<uint8_t>(129 - L);
        } else {
            uint32_t v = 65537 - L;
            *pOut++ = static_cast<uint8_t>(v >> 8);
            *pOut++ = static_cast<uint8_t>(v);
        }
        *pOut++ = pBytes[0];
        return pOut;
    }
    if (L <= kShortLiteral) {
        *pOut++ = static_cast<uint8_t>(L - 1);
    } else {
        uint32_t v = 0x8000 + (L - 1);
        *pOut++ = static_cast<uint8_t>(v >> 8);
        *pOut++ = static_cast<uint8_t>(v);
    }
    if (L <= 16 && pInEnd - pBytes >= 16 && pOutEnd != nullptr && pOutEnd - pOut >= 16)
        std::memcpy(pOut, pBytes, 16);
    else
        std::memcpy(pOut, pBytes, L);
    return pOut + L;
}

// Rows of up to this many bytes are cut into segments from masks of the
// whole row (no segment of them reaches a two-byte count's limit); longer
// rows segment by segment.
constexpr uint32_t kMaskedRow = kLongLiteral;
constexpr uint32_t kMaskWords = kMaskedRow / 64 + 2;

// The pairs and the literal stops of a row of n bytes (2 <= n <= kMaskedRow),
// bit j of word j / 64: pair, byte j equals byte j + 1; stop, a literal
// running into byte j ends before it (a pair followed by a third equal byte,
// or by at most one more byte of the row). Words past the row are zero.
struct RowMasks {
    uint64_t pair[kMaskWords];
    uint64_t stop[kMaskWords];
};

// Bit k set when bytes k of a and b are equal, for 8 bytes loaded from memory.
inline uint64_t EqualBytes8(uint64_t a, uint64_t b) {
    if constexpr (std::endian::native == std::endian::big) {
        a = __builtin_bswap64(a);
        b = __builtin_bswap64(b);
    }
    const uint64_t x = a ^ b;
    // 0x80 in each byte that is not zero, exactly (no borrow between bytes).
    const uint64_t nonzero = (x | ((x & 0x7F7F7F7F7F7F7F7Full) + 0x7F7F7F7F7F7F7F7Full)) & 0x8080808080808080ull;
    const uint64_t zero = (nonzero ^ 0x8080808080808080ull) >> 7;  // 1 in the low bit of each equal byte
    return (zero * 0x0102040810204080ull) >> 56;
}

#if defined(__x86_64__)
// The pair mask 64 positions at a time, the row's end read by masked loads.
[[gnu::target("avx512f,avx512bw")]] void PairMaskAvx512(const uint8_t* pRow, uint32_t pairs, uint64_t* pair) {
    uint32_t j = 0;
    for (; j + 64 <= pairs; j += 64)
        pair[j / 64] = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(pRow + j), _mm512_loadu_si512(pRow + j + 1));
    if (j < pairs) {
        const __mmask64 in = (uint64_t{1} << (pairs - j)) - 1;
        pair[j / 64] = _mm512_mask_cmpeq_epi8_mask(in, _mm512_maskz_loadu_epi8(in, pRow + j),
                                                   _mm512_maskz_loadu_epi8(in, pRow + j + 1));
    }
}
#endif

void BuildRowMasks(const uint8_t* pRow, uint32_t n, RowMasks& m, bool bWide) {
    const uint32_t pairs = n - 1;  // positions that have a next byte
    const uint32_t words = (pairs + 63) / 64;
    uint32_t j = 0;
#if defined(__x86_64__)
    if (bWide) {
        PairMaskAvx512(pRow, pairs, m.pair);
        j = pairs;
    }
#else
    (void)bWide;
#endif
#if defined(__SSE2__)
    // Whole words of 64 positions, 16 at a time.
    for (; j + 64 <= pairs; j += 64) {
        uint64_t w = 0;
        for (uint32_t q = 0; q < 64; q += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pRow + j + q));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pRow + j + q + 1));
            w |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)))} << q;
        }
        m.pair[j / 64] = w;
    }
#endif
    for (; j < pairs; j += 64) {
        uint64_t w = 0;
        uint32_t q = 0;
        for (; q < 64 && j + q + 8 <= pairs; q += 8)
            w |= EqualBytes8(LoadWord64(pRow + j + q), LoadWord64(pRow + j + q + 1)) << q;
        for (; q < 64 && j + q < pairs; ++q) w |= uint64_t{pRow[j + q] == pRow[j + q + 1]} << q;
        m.pair[j / 64] = w;
    }
    m.pair[words] = 0;
    for (uint32_t w = 0; w < words; ++w)
        m.stop[w] = m.pair[w] & ((m.pair[w] >> 1) | (m.pair[w + 1] << 63));
    m.stop[words] = 0;
    // A pair at n - 3 or n - 2 has at most one byte of the row after it.
    for (uint32_t k = n >= 3 ? n - 3 : 0; k + 1 < n; ++k)
        m.stop[k / 64] |= m.pair[k / 64] & (uint64_t{1} << (k % 64));
}

// Positions from i on that are set in the mask without a break.
[[gnu::always_inline]] inline uint32_t OnesFrom(const uint64_t* mask, uint32_t i) {
    uint32_t w = i / 64;
    const uint64_t rest = ~mask[w] >> (i % 64);
    if (rest != 0) return static_cast<uint32_t>(std::countr_zero(rest));
    uint32_t count = 64 - i % 64;  // the word is set from i to its end
    for (++w;; ++w) {
        const uint64_t bits = ~mask[w];
        if (bits != 0) return count + static_cast<uint32_t>(std::countr_zero(bits));
        count += 64;
    }
}

// The first set position at or after i, or n when there is none before n.
[[gnu::always_inline]] inline uint32_t NextSet(const uint64_t* mask, uint32_t i, uint32_t n) {
    uint32_t w = i / 64;
    uint64_t bits = mask[w] & (~uint64_t{0} << (i % 64));
    const uint32_t last = (n - 1) / 64;
    while (bits == 0) {
        if (++w > last) return n;
        bits = mask[w];
    }
    return std::min(n, w * 64 + static_cast<uint32_t>(std::countr_zero(bits)));
}

// Calls segment(seg, i) for every segment of the row, left to right.
template <typename F>
[[gnu::always_inline]] inline void ForEachSegment(const uint8_t* pRow, uint32_t n, F&& segment) {
    if (n >= 2 && n <= kMaskedRow) {
        RowMasks m;
        BuildRowMasks(pRow, n, m, VectorPathsOn());
        for (uint32_t i = 0; i < n;) {
            TiffSegment seg;
            if ((m.pair[i / 64] >> (i % 64)) & 1)
                seg = {true, 1 + OnesFrom(m.pair, i)};
            else
                seg = {false, NextSet(m.stop, i + 1, n) - i};
            segment(seg, i);
            i += seg.ulLength;
        }
        return;
    }
    for (uint32_t i = 0; i < n;) {
        const TiffSegment seg = NextTiffSegment(pRow, i, n);
        segment(seg, i);
        i += seg.ulLength;
    }
}

}  // namespace

int32_t PreTiffComp(const uint8_t* pRow, uint16_t usRowBytes) {
    uint32_t total = 0;
    ForEachSegment(pRow, usRowBytes, [&](TiffSegment seg, uint32_t) { total += SegmentBytes(seg); });
    return static_cast<int32_t>(total);
}

namespace {

// One row's segments from pOut on; pInEnd and pOutEnd as for WriteSegment.
uint8_t* WriteRow(const uint8_t* pRow, uint8_t* pOut, uint32_t n, const uint8_t* pInEnd, const uint8_t* pOutEnd) {
    ForEachSegment(pRow, n,
                   [&](TiffSegment seg, uint32_t i) { pOut = WriteSegment(pOut, pRow + i, seg, pInEnd, pOutEnd); });
    return pOut;
}

}  // namespace

int32_t FrameTiff_Comp(const uint8_t* pRow, uint8_t* pOut, uint16_t usRowBytes) {
    return static_cast<int32_t>(WriteRow(pRow, pOut, usRowBytes, pRow + usRowBytes, nullptr) - pOut);
}

namespace {

// The band's rows one after another; -1 as soon as the padded length would
// pass ulMost.
int32_t CodeRows(std::span<uint8_t> out, const uint8_t* pIn, uint16_t usRows, uint16_t usRowBytes, bool bMeasure,
                 size_t ulMost) {
    if (size_t{usRows} * usRowBytes > kBandCodeMaxBytes) return -1;
    // An area of the bound holds every row; a smaller one is checked row by
    // row against the row's measured size before the row is written.
    const bool bRoomy = out.size() >= FrameTiffCompBound(usRows, usRowBytes);
    size_t total = 0;
    const uint8_t* const pInEnd = pIn + size_t{usRows} * usRowBytes;
    const uint8_t* const pOutEnd = out.data() + out.size();
    for (uint32_t r = 0; r < usRows; ++r) {
        const uint8_t* pRow = pIn + size_t{r} * usRowBytes;
        if (bMeasure) {
            total += PreTiffComp(pRow, usRowBytes);
            continue;
        }
        if (!bRoomy && total + PreTiffComp(pRow, usRowBytes) > out.size()) return kBandCodeNoRoom;
        total = static_cast<size_t>(WriteRow(pRow, out.data() + total, usRowBytes, pInEnd, pOutEnd) - out.data());
        if (((total + 3) & ~size_t{3}) > ulMost) return -1;
    }
    const size_t padded = (total + 3) & ~size_t{3};
    if (!bMeasure) {
        if (padded > out.size()) return kBandCodeNoRoom;
        std::memset(out.data() + total, 0, padded - total);
    }
    return static_cast<int32_t>(padded);
}

}  // namespace

int32_t FrameTiffComp(std::span<uint8_t> out, const uint8_t* pIn, uint16_t usRows, uint16_t usRowBytes,
                      uint32_t ulFlags) {
    return CodeRows(out, pIn, usRows, usRowBytes, (ulFlags & kTiffMeasure) != 0, SIZE_MAX);
}

int32_t FrameTiffCompUpTo(std::span<uint8_t> out, const uint8_t* pIn, uint16_t usRows, uint16_t usRowBytes,
                          size_t ulMost) {
    return CodeRows(out, pIn, usRows, usRowBytes, false, ulMost);
}

size_t FrameTiffCompBound(uint16_t usRows, uint16_t usRowBytes) {
    // Worst rows: a two-byte count for every literal longer than 64 bytes
    // (each one only after a repeat of three that saves a byte), and a
    // literal, a pair and a single byte at the row's end.
    size_t row = usRowBytes == 0 ? 0 : size_t{usRowBytes} + usRowBytes / 64 + 4;
    return (size_t{usRows} * row + 3) & ~size_t{3};
}
