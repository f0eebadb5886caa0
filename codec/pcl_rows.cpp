// PCL row codes: PackBits (PCL method 2, PCL XL eRLECompression), delta
// row (PCL method 3) and the per-row choice of a method.
//
// Delta row and the row coder's pass over a row are written once, over
// scans that each path provides: PortableScan (SSE2 blocks of 16 bytes, or
// two 64-bit words where the compiler has no SSE2) and, on x86-64, WideScan
// (AVX-512: 64 bytes a compare, masked loads and stores for the ends of
// rows). A path's code is instantiated in functions built for its
// instructions; the wide ones run only where the processor reports them.
// PackBits has the one path (see there).
#include <bit>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define PELK4_PCL_WIDE 1
#define PELK4_PCL_WIDE_TARGET __attribute__((target("avx512f,avx512bw,bmi,bmi2,popcnt")))
#else
#define PELK4_PCL_WIDE 0
#endif

#include "codec/byte_scan.h"
#include "codec/cpu_paths.h"
#include "codec/pcl_rows.h"

#if defined(__GNUC__) || defined(__clang__)
#define PELK4_PCL_INLINE inline __attribute__((always_inline))
#else
#define PELK4_PCL_INLINE inline
#endif

namespace {

// PackBits output with the give-up rule: every literal or repeat written
// while scanning is followed by a test against three fifths of the input;
// the last literal and repeat of the input are written without it.
// A write that the area cannot hold stops the encoder as well.
struct PackBitsOut {
    uint8_t* pOut;
    size_t ulCapacity;
    uint32_t ulLen = 0;
    uint64_t ulLimit;
    bool bGaveUp = false;  // stop: given up or out of room
    bool bNoRoom = false;

    void Check() {
        if (ulLen >= ulLimit) bGaveUp = true;
    }
    bool Room(uint32_t n) {
        if (ulCapacity - ulLen >= n) return true;
        bNoRoom = bGaveUp = true;
        return false;
    }
    // A literal of n bytes from p, the input ending at pEnd. A short one is
    // copied as a whole 16-byte block when the input and the area have the
    // bytes (those past the literal are written over by what follows, or
    // lie past the output).
    void Literal(const uint8_t* p, uint32_t n, bool bChecked, const uint8_t* pEnd) {
        if (!Room(n + 1)) return;
        pOut[ulLen++] = static_cast<uint8_t>(n - 1);
        if (n <= 16 && pEnd - p >= 16 && ulCapacity - ulLen >= 16)
            std::memcpy(pOut + ulLen, p, 16);
        else
            std::memcpy(pOut + ulLen, p, n);
        ulLen += n;
        if (bChecked) Check();
    }
    void Repeat(uint8_t b, uint32_t n, bool bChecked) {
        if (!Room(2)) return;
        pOut[ulLen++] = static_cast<uint8_t>(1 - static_cast<int>(n));
        pOut[ulLen++] = b;
        if (bChecked) Check();
    }
    // ulCount checked repeats of 128 bytes b (command byte 0x81), as many
    // as Repeat would write one by one before it stops.
    void Repeats128(uint8_t b, uint32_t ulCount) {
        const uint64_t fit = (ulCapacity - ulLen) / 2;
        const uint64_t toLimit = ulLen >= ulLimit ? 1 : (ulLimit - ulLen + 1) / 2;
        uint64_t k = ulCount;
        if (toLimit < k) k = toLimit;
        if (fit < k) k = fit;
        for (uint64_t t = 0; t < k; ++t) {
            pOut[ulLen + 2 * t] = 0x81;
            pOut[ulLen + 2 * t + 1] = b;
        }
        ulLen += static_cast<uint32_t>(2 * k);
        if (k == ulCount) {
            if (k > 0) Check();
        } else if (k == fit && fit < toLimit) {
            bNoRoom = bGaveUp = true;
        } else {
            bGaveUp = true;
        }
    }
};

constexpr uint32_t kMaxRepeat = 128;
constexpr uint32_t kLiteralChunk = 126;

}  // namespace

uint32_t iPCL_CompTIFFBound(uint32_t cbRow) {
    return static_cast<uint32_t>(static_cast<uint64_t>(cbRow) * 3 / 5) + 130;
}

namespace {

// High bit of every zero byte of x, nothing else (exact, no borrow between
// bytes).
[[maybe_unused]] inline uint64_t ZeroBytes(uint64_t x) {  // the 64-bit path only
    constexpr uint64_t k7F = 0x7F7F7F7F7F7F7F7Full;
    return ~(((x & k7F) + k7F) | x) & ~k7F;
}

// Sixteen bytes at a time: bit t of a mask stands for byte t of a block
// (SSE2 where the compiler has it, two 64-bit words elsewhere).
#if defined(__SSE2__)
using Block16 = __m128i;
inline Block16 Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline Block16 Splat16(uint8_t v) { return _mm_set1_epi8(static_cast<char>(v)); }
// The bytes of a equal to those of b; EqualBits3: the bytes where a, b, c
// and d are all equal.
inline uint32_t EqualBits(Block16 a, Block16 b) {
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
}
inline uint32_t EqualBits3(Block16 a, Block16 b, Block16 c, Block16 d) {
    const __m128i e = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(a, b), _mm_cmpeq_epi8(b, c)), _mm_cmpeq_epi8(c, d));
    return static_cast<uint32_t>(_mm_movemask_epi8(e));
}
#else
struct Block16 {
    uint64_t lo, hi;
};
inline Block16 Load16(const uint8_t* p) {
    Block16 b;
    std::memcpy(&b, p, 16);
    return b;
}
inline Block16 Splat16(uint8_t v) { return {0x0101010101010101ull * v, 0x0101010101010101ull * v}; }
// One bit for each zero byte of x, byte t at bit t.
inline uint32_t ZeroByteBits(uint64_t x) {
    uint64_t z = ZeroBytes(x) >> 7;
    if constexpr (std::endian::native == std::endian::big) z = __builtin_bswap64(z);
    return static_cast<uint32_t>((z * 0x0102040810204080ull) >> 56);
}
inline uint32_t EqualBits(Block16 a, Block16 b) {
    return ZeroByteBits(a.lo ^ b.lo) | ZeroByteBits(a.hi ^ b.hi) << 8;
}
inline uint32_t EqualBits3(Block16 a, Block16 b, Block16 c, Block16 d) {
    return EqualBits(a, b) & EqualBits(b, c) & EqualBits(c, d);
}
#endif

inline uint32_t PopCount64(uint64_t x) {
#if defined(__POPCNT__)
    return static_cast<uint32_t>(std::popcount(x));
#else
    x -= (x >> 1) & 0x5555555555555555ull;
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<uint32_t>((x * 0x0101010101010101ull) >> 56);
#endif
}

// The scans of the portable path. Masks of up to 64 bytes take bit t for
// byte t; n counts the bytes there are from the pointers on.
struct PortableScan {
    // First position from `from` on where four equal bytes start, or n when
    // there is none; reads no byte at or past p + n. Sixteen starting
    // positions a step.
    static uint32_t FindRunOfFour(const uint8_t* p, uint32_t from, uint32_t n) {
        uint32_t k = from;
        for (; k + 19 <= n; k += 16)
            if (const uint32_t m = EqualBits3(Load16(p + k), Load16(p + k + 1), Load16(p + k + 2), Load16(p + k + 3));
                m != 0)
                return k + static_cast<uint32_t>(std::countr_zero(m));
        for (; k + 4 <= n; ++k)
            if (p[k] == p[k + 1] && p[k] == p[k + 2] && p[k] == p[k + 3]) return k;
        return n;
    }

    // Bytes equal to v from p on, at most n, for runs that are often long
    // (the white of a band): 32 bytes a step, then 16, then a byte at a time.
    static size_t LongRunLength(const uint8_t* p, uint8_t v, size_t n) {
        const Block16 pattern = Splat16(v);
        size_t k = 0;
        for (; k + 32 <= n; k += 32)
            if (const uint32_t m = ~(EqualBits(Load16(p + k), pattern) | EqualBits(Load16(p + k + 16), pattern) << 16);
                m != 0)
                return k + static_cast<size_t>(std::countr_zero(m));
        for (; k + 16 <= n; k += 16)
            if (const uint32_t m = ~EqualBits(Load16(p + k), pattern) & 0xFFFF; m != 0)
                return k + static_cast<size_t>(std::countr_zero(m));
        while (k < n && p[k] == v) ++k;
        return k;
    }

    // The bytes of a that differ from those of b, n <= 64.
    static uint64_t Changed(const uint8_t* a, const uint8_t* b, uint32_t n) {
        if (n == 64)
            return ~(static_cast<uint64_t>(EqualBits(Load16(a), Load16(b))) |
                     static_cast<uint64_t>(EqualBits(Load16(a + 16), Load16(b + 16))) << 16 |
                     static_cast<uint64_t>(EqualBits(Load16(a + 32), Load16(b + 32))) << 32 |
                     static_cast<uint64_t>(EqualBits(Load16(a + 48), Load16(b + 48))) << 48);
        uint64_t m = 0;
        uint32_t k = 0;
        for (; k + 16 <= n; k += 16)
            m |= static_cast<uint64_t>(~EqualBits(Load16(a + k), Load16(b + k)) & 0xFFFF) << k;
        for (; k < n; ++k)
            if (a[k] != b[k]) m |= uint64_t{1} << k;
        return m;
    }

    // The bytes of row that differ from the seed's (the seed is all zero
    // when bSeedZero), n <= 64. The seed is left as it is: the row is
    // copied into it whole after the scan (kStoresSeed); the row's ink is
    // not looked at here but found from its end (kInkInScan, InkEnd).
    static constexpr bool kStoresSeed = false;
    static constexpr bool kInkInScan = false;
    // Only whether any byte changed stands for the count of stretches
    // (a popcount without the instruction costs a dozen operations).
    static constexpr bool kCountsStretches = false;
    static constexpr uint8_t zero64[64] = {};
    static uint64_t ScanBlock(const uint8_t* seed, const uint8_t* row, uint32_t n, bool bSeedZero, uint64_t& ink) {
        ink = 0;
        return Changed(row, bSeedZero ? zero64 : seed, n);
    }

    // The length of the n bytes up to their last nonzero one, 0 when they
    // are all zero: 32 bytes a step from the end, then 8, then one.
    static uint32_t InkEnd(const uint8_t* row, uint32_t n, uint64_t /*ink*/) {
        while (n >= 32 && (LoadWord64(row + n - 32) | LoadWord64(row + n - 24) | LoadWord64(row + n - 16) |
                           LoadWord64(row + n - 8)) == 0)
            n -= 32;
        while (n >= 8 && LoadWord64(row + n - 8) == 0) n -= 8;
        while (n > 0 && row[n - 1] == 0) --n;
        return n;
    }

    // Bit t: p[t] == p[t + 1], for the positions t < 64 whose next byte is
    // one of the n.
    static uint64_t NextEqual(const uint8_t* p, uint32_t n) {
        uint64_t m = 0;
        uint32_t k = 0;
        for (; k + 17 <= n && k < 64; k += 16)
            m |= static_cast<uint64_t>(EqualBits(Load16(p + k), Load16(p + k + 1))) << k;
        for (; k + 1 < n && k < 64; ++k)
            if (p[k] == p[k + 1]) m |= uint64_t{1} << k;
        return m;
    }

    static uint32_t Count(uint64_t x) { return PopCount64(x); }
};

#if PELK4_PCL_WIDE
// The scans of the wide path, the same results as PortableScan's with 64
// bytes a compare; the bytes past n are masked off in the loads (which then
// read nothing there) and in the stores.
struct WideScan {
    PELK4_PCL_WIDE_TARGET static __m512i Load64(const uint8_t* p) { return _mm512_loadu_si512(p); }
    // The first n bytes (all 64 from n = 64 on), the rest zero.
    PELK4_PCL_WIDE_TARGET static __m512i LoadFirst(const uint8_t* p, uint32_t n) {
        return _mm512_maskz_loadu_epi8(_bzhi_u64(~uint64_t{0}, n), p);
    }

    PELK4_PCL_WIDE_TARGET static uint64_t Changed(const uint8_t* a, const uint8_t* b, uint32_t n) {
        if (n >= 64) return _mm512_cmpneq_epi8_mask(Load64(a), Load64(b));
        return _mm512_cmpneq_epi8_mask(LoadFirst(a, n), LoadFirst(b, n));
    }

    // ink: the nonzero bytes. The row is stored into the seed as it is
    // scanned (a whole store: a store of the changed bytes alone is slower).
    static constexpr bool kStoresSeed = true;
    static constexpr bool kInkInScan = true;
    static constexpr bool kCountsStretches = true;
    PELK4_PCL_WIDE_TARGET static uint64_t ScanBlock(uint8_t* seed, const uint8_t* row, uint32_t n, bool bSeedZero,
                                                    uint64_t& ink) {
        const __m512i r = n >= 64 ? Load64(row) : LoadFirst(row, n);
        ink = _mm512_test_epi8_mask(r, r);
        const uint64_t changed =
            bSeedZero ? ink : _mm512_cmpneq_epi8_mask(r, n >= 64 ? Load64(seed) : LoadFirst(seed, n));
        if (n >= 64)
            _mm512_storeu_si512(seed, r);
        else
            _mm512_mask_storeu_epi8(seed, _bzhi_u64(~uint64_t{0}, n), r);
        return changed;
    }

    PELK4_PCL_WIDE_TARGET static uint32_t InkEnd(const uint8_t*, uint32_t, uint64_t ink) {
        return 64 - static_cast<uint32_t>(std::countl_zero(ink));
    }

    PELK4_PCL_WIDE_TARGET static uint64_t NextEqual(const uint8_t* p, uint32_t n) {
        if (n >= 65) return _mm512_cmpeq_epi8_mask(Load64(p), Load64(p + 1));
        return _mm512_cmpeq_epi8_mask(LoadFirst(p, n), LoadFirst(p + 1, n - 1)) & _bzhi_u64(~uint64_t{0}, n - 1);
    }

    PELK4_PCL_WIDE_TARGET static uint32_t Count(uint64_t x) { return static_cast<uint32_t>(_mm_popcnt_u64(x)); }
};

#endif

// ------------------------------------------------------------- PackBits

// The input is taken run by run (a run: a maximal stretch of one byte
// value). With no literal pending, a run of two or more is a repeat and a
// single byte opens a literal. With a literal pending, a run's first byte
// joins it, and the rest is a repeat when it is three bytes or more; shorter
// runs join whole. So from a pending literal on, every byte up to the next
// four equal bytes joins the literal, which is cut into 126-byte chunks as
// it grows; those stretches are found 16 bytes at a time, the ends of runs
// 32 at a time. (Scans of 64 bytes, and the runs read from bit masks of the
// input made 64 bytes at a time, lose here: a token depends on the one
// before, so the time is the latency of each scan, not its width.)
int32_t PackBits(const uint8_t* pRow, uint32_t cbRow, std::span<uint8_t> area) {
    PackBitsOut out{area.data(), area.size(), 0, static_cast<uint64_t>(cbRow) * 3 / 5};
    const uint8_t* const pEnd = pRow + cbRow;
    uint32_t litStart = 0;
    uint32_t litLen = 0;    // pending literal: pRow[litStart .. litStart + litLen)
    uint32_t i = 0;         // start of the next run
    int64_t nextFour = -1;  // the next four equal bytes from i on, once found
    while (i < cbRow && !out.bGaveUp) {
        uint32_t pos;  // a repeat of pRow[pos] follows, known to reach j
        uint32_t j;
        if (litLen == 0) {
            if (i + 1 == cbRow || pRow[i + 1] != pRow[i]) {  // a single byte opens a literal
                litStart = i;
                litLen = 1;
                ++i;
                continue;
            }
            pos = i;
            j = i + 2;
        } else {
            if (nextFour < i) nextFour = PortableScan::FindRunOfFour(pRow, i, cbRow);
            const auto q = static_cast<uint32_t>(nextFour);
            if (q - i >= kLiteralChunk - litLen) {
                // The literal fills a chunk before q. A run it cuts joins
                // the next literal whole; after a cut between runs the next
                // run starts with no literal pending.
                const uint32_t cut = i + (kLiteralChunk - litLen);
                out.Literal(pRow + litStart, kLiteralChunk, true, pEnd);
                litLen = 0;
                i = cut;
                if (cut < cbRow && pRow[cut] == pRow[cut - 1]) {
                    litStart = cut;
                    i = cut + static_cast<uint32_t>(RunLength(pRow + cut, pRow[cut], cbRow - cut));
                    litLen = i - cut;
                }
                continue;
            }
            litLen += q - i;
            if (q == cbRow) break;
            // Four or more equal bytes with a literal pending: the first
            // joins it.
            j = q + 4;
            if (++litLen == kLiteralChunk) {
                out.Literal(pRow + litStart, kLiteralChunk, true, pEnd);
                litLen = 0;
                if (out.bGaveUp) break;
            }
            pos = q + 1;
        }
        // The repeat: its end, whole 128-byte repeats at once (after any
        // pending literal), then the remainder; a remainder of one byte
        // opens a literal. The repeat that ends the input is not checked.
        const uint8_t b = pRow[pos];
        j += static_cast<uint32_t>(PortableScan::LongRunLength(pRow + j, b, cbRow - j));
        uint32_t n = j - pos;
        i = j;
        if (n >= kMaxRepeat && litLen > 0) {
            out.Literal(pRow + litStart, litLen, true, pEnd);
            litLen = 0;
        }
        if (n >= kMaxRepeat && !out.bGaveUp) {
            out.Repeats128(b, n / kMaxRepeat);
            n %= kMaxRepeat;
        }
        if (out.bGaveUp) break;
        if (n == 0) continue;
        if (n == 1) {
            litStart = j - 1;
            litLen = 1;
            continue;
        }
        const bool bChecked = j != cbRow;
        if (litLen > 0) {
            out.Literal(pRow + litStart, litLen, bChecked, pEnd);
            litLen = 0;
            if (out.bGaveUp) break;
        }
        out.Repeat(b, n, bChecked);
    }
    if (!out.bGaveUp && litLen > 0) out.Literal(pRow + litStart, litLen, false, pEnd);
    if (out.bNoRoom) return kPCL_NoRoom;
    if (out.bGaveUp) return kPCL_GaveUp;
    return static_cast<int32_t>(out.ulLen);
}

// Fewest bytes PackBits can code the n bytes from p in: every run of one
// byte is literal data (a byte each), every longer run costs two bytes or
// more (a repeat, or two bytes or more of literal data), and literal data
// comes with a count byte. Runs begin where a byte differs from the one
// before it.
template <class S>
PELK4_PCL_INLINE uint32_t PackBitsFloorWith(const uint8_t* p, uint32_t n) {
    uint32_t singles = 0, longer = 0;
    uint64_t carry = 0;  // the last position of the block before equals its next byte
    for (uint32_t k = 0; k < n; k += 64) {
        const uint32_t left = n - k;
        const uint64_t equal = S::NextEqual(p + k, left);
        uint64_t starts = ~(equal << 1 | carry);
        if (left < 64) starts &= (uint64_t{1} << left) - 1;
        singles += S::Count(starts & ~equal);
        longer += S::Count(starts & equal);
        carry = equal >> 63;
    }
    return singles + 2 * longer + (singles > 0 ? 1 : 0);
}

// ------------------------------------------------------------ delta row

// Offset bytes of a group: the command's 5-bit field holds up to 30; 31 is
// followed by extension bytes (255 while 255 or more remain, then the rest).
uint32_t DeltaOffsetBytes(uint32_t ulOffset) { return ulOffset < 31 ? 0 : (ulOffset - 31) / 255 + 1; }

// One delta-row group (see emit_deltarow), written in place. bWide: the
// data may be read and written as a whole word of 8 bytes (the bytes past
// the group are written over by what follows, or lie past the output).
inline uint32_t WriteDeltaGroup(uint8_t* pOut, uint32_t ulOffset, const uint8_t* pData, uint32_t ulCount,
                                bool bWide = false) {
    uint32_t n = 0;
    const uint32_t field = ulOffset < 31 ? ulOffset : 31;
    pOut[n++] = static_cast<uint8_t>(((ulCount - 1) << 5) | field);
    if (ulOffset >= 31) {
        uint32_t rest = ulOffset - 31;
        while (rest >= 255) {
            pOut[n++] = 255;
            rest -= 255;
        }
        pOut[n++] = static_cast<uint8_t>(rest);
    }
    if (bWide)
        std::memcpy(pOut + n, pData, 8);
    else
        std::memcpy(pOut + n, pData, ulCount);
    return n + ulCount;
}

// Where the groups of a row stand between the mask words given to
// DeltaGroups.
struct DeltaState {
    uint32_t len = 0;       // output so far
    uint32_t groupEnd = 0;  // first byte after the previous group
    uint32_t start = 0;     // first byte of the changed stretch when bOpen
    bool bOpen = false;     // a stretch runs on past the words so far
    uint64_t carry = 0;     // the last bit of the mask word before
};

// The output area, the row and the give-up limit of one delta row.
struct DeltaOut {
    uint8_t* pOut;
    size_t ulCapacity;
    const uint8_t* pRow;
    uint32_t cbRow;
    uint64_t ulLimit;
};

// The groups of the changed bytes [s, e), ulOffset unchanged bytes after
// the previous group, from *pLen on: each checked against the limit
// (kPCL_GaveUp) and then the area (kPCL_NoRoom). Returns 0, or the coder's
// result when it stops.
int32_t DeltaStretch(const DeltaOut& o, uint32_t s, uint32_t e, uint32_t ulOffset, uint32_t* pLen) {
    uint32_t len = *pLen;
    for (uint32_t pos = s; pos < e;) {
        const uint32_t count = e - pos < 8 ? e - pos : 8;
        const uint32_t group = 1 + DeltaOffsetBytes(ulOffset) + count;
        if (len + group >= o.ulLimit) return kPCL_GaveUp;
        if (len + group > o.ulCapacity) return kPCL_NoRoom;
        const bool wide = pos + 8 <= o.cbRow && len + group - count + 8 <= o.ulCapacity;
        len += WriteDeltaGroup(o.pOut + len, ulOffset, o.pRow + pos, count, wide);
        pos += count;
        ulOffset = 0;
    }
    *pLen = len;
    return 0;
}

// One stretch [s, e). A stretch of up to 8 bytes whose offset takes at
// most one extension byte is written here as its one group when 10 bytes
// of the area are left; a longer one with such an offset, as its groups of
// 8 bytes (command byte 0xE0 after the first) when all of them stay below
// the limit and 8 bytes more fit the area: as the output only grows, no
// group can then reach the limit or pass the area. Data goes 8 bytes at a
// time (the bytes past a group are written over by what follows, or lie past
// the output). Others go to DeltaStretch, which checks each group.
PELK4_PCL_INLINE int32_t DeltaShortStretch(const DeltaOut& o, uint32_t s, uint32_t e, uint32_t& len,
                                           uint32_t& groupEnd) {
    const uint32_t offset = s - groupEnd;
    groupEnd = e;
    const uint32_t count = e - s, ext = offset >= 31 ? 1 : 0;
    if (count <= 8 && offset < 31 + 255 && s + 8 <= o.cbRow && len + 10 <= o.ulCapacity) {
        const uint32_t group = 1 + ext + count;
        if (len + group >= o.ulLimit) return kPCL_GaveUp;
        uint8_t* const p = o.pOut + len;
        p[0] = static_cast<uint8_t>(((count - 1) << 5) | (ext != 0 ? 31 : offset));
        p[1] = static_cast<uint8_t>(offset - 31);
        std::memcpy(p + 1 + ext, o.pRow + s, 8);
        len += group;
        return 0;
    }
    const uint32_t total = count + ext + (count + 7) / 8;  // every group of the stretch
    if (count > 8 && offset < 31 + 255 && uint64_t{len} + total + 8 <= o.ulCapacity) {
        if (len + total >= o.ulLimit) return kPCL_GaveUp;
        uint8_t* p = o.pOut + len;
        p[0] = static_cast<uint8_t>(0xE0 | (ext != 0 ? 31 : offset));
        p[1] = static_cast<uint8_t>(offset - 31);
        std::memcpy(p + 1 + ext, o.pRow + s, 8);
        p += 9 + ext;
        uint32_t pos = s + 8;
        for (; pos + 8 <= e; pos += 8, p += 9) {
            p[0] = 0xE0;
            std::memcpy(p + 1, o.pRow + pos, 8);
        }
        if (pos < e) {
            p[0] = static_cast<uint8_t>((e - pos - 1) << 5);
            std::memcpy(p + 1, o.pRow + pos, pos + 8 <= o.cbRow ? 8 : e - pos);
        }
        len += total;
        return 0;
    }
    return DeltaStretch(o, s, e, offset, &len);
}

// Writes the groups of the changed bytes marked in `words` mask words (bit
// t of word w: byte base + 64 w + t differs from the seed). The starts and
// ends of the stretches are the bits that differ from the bit before them,
// read with count-trailing-zeros and paired in turn, a stretch that runs
// past a word waiting for its end in the next. bLast: the words end the
// row, and a stretch still open runs to its end. Returns 0, or the coder's
// result when it stops. The state is kept in locals: stores through the
// output may alias anything reached through a pointer.
int32_t DeltaGroups(DeltaState& st, const DeltaOut& o, const uint64_t* mask, uint32_t words, uint32_t base,
                    bool bLast) {
    uint32_t len = st.len, groupEnd = st.groupEnd, start = st.start;
    bool bOpen = st.bOpen;
    uint64_t carry = st.carry;
    for (uint32_t w = 0; w < words; ++w) {
        const uint64_t m = mask[w];
        const uint64_t before = m << 1 | carry;
        carry = m >> 63;
        uint64_t starts = m & ~before, ends = ~m & before;
        const uint32_t at = base + 64 * w;
        if (bOpen) {
            if (ends == 0) continue;  // the whole word changed
            const uint32_t e = at + static_cast<uint32_t>(std::countr_zero(ends));
            ends &= ends - 1;
            bOpen = false;
            if (const int32_t stop = DeltaShortStretch(o, start, e, len, groupEnd); stop != 0) return stop;
        }
        while (starts != 0) {
            const uint32_t s = at + static_cast<uint32_t>(std::countr_zero(starts));
            starts &= starts - 1;
            if (ends == 0) {
                start = s;
                bOpen = true;
                break;
            }
            const uint32_t e = at + static_cast<uint32_t>(std::countr_zero(ends));
            ends &= ends - 1;
            if (const int32_t stop = DeltaShortStretch(o, s, e, len, groupEnd); stop != 0) return stop;
        }
    }
    if (bLast && bOpen) {
        bOpen = false;
        if (const int32_t stop = DeltaShortStretch(o, start, o.cbRow, len, groupEnd); stop != 0) return stop;
    }
    st.len = len;
    st.groupEnd = groupEnd;
    st.start = start;
    st.bOpen = bOpen;
    st.carry = carry;
    return 0;
}

// Bytes of a row whose changes are marked at once: 16 words of 64 bits.
constexpr uint32_t kDeltaChunk = 1024;

// Delta row that gives up (kPCL_GaveUp) when its output would reach ulLimit
// bytes. The changed bytes of up to kDeltaChunk bytes at a time are marked
// in a bit mask, whose stretches of ones are the groups' data. Every
// changed byte is sent, in groups of a byte or more besides, so once the
// output, the changed bytes not yet sent and one group byte reach the limit
// the row is given up at once (when the limit lies within the area;
// otherwise running out of room may come first, and only the groups tell).
template <class S>
PELK4_PCL_INLINE int32_t DeltaRowWith(const uint8_t* pSeed, const uint8_t* pRow, uint32_t cbRow,
                                      std::span<uint8_t> area, uint64_t ulLimit) {
    const DeltaOut o{area.data(), area.size(), pRow, cbRow, ulLimit};
    const bool bLimitFirst = ulLimit <= static_cast<uint64_t>(area.size()) + 1;
    DeltaState st;
    uint64_t mask[kDeltaChunk / 64];
    for (uint32_t base = 0; base < cbRow; base += kDeltaChunk) {
        const uint32_t n = cbRow - base < kDeltaChunk ? cbRow - base : kDeltaChunk;
        const uint32_t words = (n + 63) / 64;
        uint64_t pending = st.bOpen ? base - st.start : 0;
        for (uint32_t w = 0; w < words; ++w) {
            const uint32_t k = 64 * w;
            mask[w] = S::Changed(pRow + base + k, pSeed + base + k, n - k < 64 ? n - k : 64);
            pending += S::Count(mask[w]);
        }
        if (bLimitFirst && pending > 0 && st.len + pending + 1 >= ulLimit) return kPCL_GaveUp;
        if (const int32_t stop = DeltaGroups(st, o, mask, words, base, base + n == cbRow); stop != 0) return stop;
    }
    return static_cast<int32_t>(st.len);
}

// Running totals of ScanRowWith.
struct RowScanSums {
    uint32_t changed = 0, stretches = 0;
    uint64_t carry = 0;    // the last bit of the mask word before
    uint64_t lastInk = 0;  // ink of the last block with ink, at lastInkAt
    uint32_t lastInkAt = 0;
};

// The block of n bytes at k (n = 64 but for the row's last).
template <class S>
PELK4_PCL_INLINE void ScanRowBlock(RowScanSums& t, uint8_t* pSeed, const uint8_t* pRow, uint64_t* mask, bool bSeedZero,
                                   uint32_t k, uint32_t n) {
    uint64_t ink;
    const uint64_t m = S::ScanBlock(pSeed + k, pRow + k, n, bSeedZero, ink);
    mask[k / 64] = m;
    if (ink != 0) {
        t.lastInk = ink;
        t.lastInkAt = k;
    }
    t.changed += S::Count(m);
    if constexpr (S::kCountsStretches) {
        t.stretches += S::Count(m & ~(m << 1 | t.carry));
        t.carry = m >> 63;
    }
}

// One pass over a row of the row coder: its changed bytes against the seed
// into mask (a bit each), their count and the number of their stretches,
// the length up to the last nonzero byte; the seed takes the row.
template <class S>
PELK4_PCL_INLINE PclRowCoder::RowScan ScanRowWith(uint8_t* pSeed, const uint8_t* pRow, uint32_t cbRow,
                                                   uint64_t* mask, bool bSeedZero) {
    RowScanSums t;
    uint32_t k = 0;
    for (; k + 64 <= cbRow; k += 64) ScanRowBlock<S>(t, pSeed, pRow, mask, bSeedZero, k, 64);
    if (k < cbRow) ScanRowBlock<S>(t, pSeed, pRow, mask, bSeedZero, k, cbRow - k);
    PclRowCoder::RowScan scan{0, t.changed, S::kCountsStretches ? t.stretches : t.changed != 0 ? 1u : 0u};
    if constexpr (!S::kInkInScan)
        scan.used = S::InkEnd(pRow, cbRow, 0);
    else if (t.lastInk != 0)
        scan.used = t.lastInkAt + S::InkEnd(pRow + t.lastInkAt, cbRow - t.lastInkAt < 64 ? cbRow - t.lastInkAt : 64,
                                            t.lastInk);
    if constexpr (!S::kStoresSeed) std::memcpy(pSeed, pRow, cbRow);
    return scan;
}

// The coders of each path, each built for the path's instructions.
int32_t DeltaRowPortable(const uint8_t* pSeed, const uint8_t* pRow, uint32_t cbRow, std::span<uint8_t> area,
                         uint64_t ulLimit) {
    return DeltaRowWith<PortableScan>(pSeed, pRow, cbRow, area, ulLimit);
}
PclRowCoder::RowScan ScanRowPortable(uint8_t* pSeed, const uint8_t* pRow, uint32_t cbRow, uint64_t* mask,
                                     bool bSeedZero) {
    return ScanRowWith<PortableScan>(pSeed, pRow, cbRow, mask, bSeedZero);
}
uint32_t PackBitsFloorPortable(const uint8_t* p, uint32_t n) { return PackBitsFloorWith<PortableScan>(p, n); }

#if PELK4_PCL_WIDE
PELK4_PCL_WIDE_TARGET int32_t DeltaRowWide(const uint8_t* pSeed, const uint8_t* pRow, uint32_t cbRow,
                                           std::span<uint8_t> area, uint64_t ulLimit) {
    return DeltaRowWith<WideScan>(pSeed, pRow, cbRow, area, ulLimit);
}
PELK4_PCL_WIDE_TARGET PclRowCoder::RowScan ScanRowWide(uint8_t* pSeed, const uint8_t* pRow, uint32_t cbRow,
                                                       uint64_t* mask, bool bSeedZero) {
    return ScanRowWith<WideScan>(pSeed, pRow, cbRow, mask, bSeedZero);
}
PELK4_PCL_WIDE_TARGET uint32_t PackBitsFloorWide(const uint8_t* p, uint32_t n) {
    return PackBitsFloorWith<WideScan>(p, n);
}
#endif

// The path asked for, or the portable one where the processor lacks it.
PclScan Usable(PclScan scan) { return PclScanAvailable(scan) ? scan : PclScan::kPortable; }

uint32_t DecimalDigits(uint32_t v) {
    uint32_t n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

}  // namespace

bool PclScanAvailable(PclScan scan) {
#if PELK4_PCL_WIDE
    if (scan == PclScan::kWide) return ProcessorHasAvx512Scans();
#endif
    return scan == PclScan::kPortable;
}

PclScan PclFastestScan() { return PclScanAvailable(PclScan::kWide) ? PclScan::kWide : PclScan::kPortable; }

int32_t iPCL_CompTIFF(const uint8_t* pRow, uint32_t cbRow, std::span<uint8_t> area) {
    return PackBits(pRow, cbRow, area);
}

uint32_t emit_deltarow(uint8_t* pOut, uint32_t ulOffset, const uint8_t* pData, uint32_t ulCount) {
    return WriteDeltaGroup(pOut, ulOffset, pData, ulCount);
}

int32_t iPCL_CompDeltaRow(const uint8_t* pSeed, const uint8_t* pRow, uint32_t cbRow, std::span<uint8_t> out,
                          PclScan scan) {
#if PELK4_PCL_WIDE
    if (Usable(scan) == PclScan::kWide) return DeltaRowWide(pSeed, pRow, cbRow, out, cbRow / 2);
#endif
    (void)scan;
    return DeltaRowPortable(pSeed, pRow, cbRow, out, cbRow / 2);
}

int32_t iPCL_CompDeltaRow(const uint8_t* pSeed, const uint8_t* pRow, uint32_t cbRow, std::span<uint8_t> out) {
    return iPCL_CompDeltaRow(pSeed, pRow, cbRow, out, PclFastestScan());
}

uint32_t PclRasterCommandBytes(uint32_t ulValue) { return 4 + DecimalDigits(ulValue); }

bool PclRowCoder::Start(uint32_t ulRowSize, PclRowChoice choice, PclScan scan) {
    Stop();
    choice_ = choice;
    scan_ = Usable(scan);
    bStoredLine_ = false;
    ulRowSize_ = ulRowSize;
    if (ulRowSize == 0) return false;
    // The row's change mask; the seed row; the PackBits area holds the
    // encoder's worst case; the delta area a row and a group, as the
    // compact choice lets delta row run up to the length of the row.
    const size_t maskBytes = (size_t{ulRowSize} + 63) / 64 * 8;
    ulTiffSize_ = iPCL_CompTIFFBound(ulRowSize);
    if (ulTiffSize_ < ulRowSize) ulTiffSize_ = ulRowSize;
    ulDeltaSize_ = ulRowSize + 16 + ulRowSize / 255;
    const size_t total = maskBytes + ulRowSize + ulTiffSize_ + ulDeltaSize_;
    auto* block = static_cast<uint8_t*>(std::calloc(total, 1));
    if (block == nullptr) return false;
    pBlock_ = block;
    pMask_ = reinterpret_cast<uint64_t*>(block);
    pSeed_ = block + maskBytes;
    pTiff_ = pSeed_ + ulRowSize;
    pDelta_ = pTiff_ + ulTiffSize_;
    bSeedZero_ = true;
    return true;
}

void PclRowCoder::Stop() {
    std::free(pBlock_);
    pBlock_ = pSeed_ = pTiff_ = pDelta_ = nullptr;
    pMask_ = nullptr;
}

void PclRowCoder::SeedCleared() {
    if (pSeed_ != nullptr && !bSeedZero_) std::memset(pSeed_, 0, ulRowSize_);
    bSeedZero_ = true;
    bStoredLine_ = true;
}

// One pass over the row marks its changes against the seed row, counts
// them and their stretches, finds its last nonzero byte and leaves the row
// in the seed (which every row does, a blank one as zeros). A blank row and
// a row equal to the seed are then answered at once; a delta row is
// written from the marks only when it can still be chosen.
PCLROW PclRowCoder::Code(const uint8_t* pRow, int32_t lCurrentMethod) {
    RowScan scan;
#if PELK4_PCL_WIDE
    if (scan_ == PclScan::kWide)
        scan = ScanRowWide(pSeed_, pRow, ulRowSize_, pMask_, bSeedZero_);
    else
#endif
        scan = ScanRowPortable(pSeed_, pRow, ulRowSize_, pMask_, bSeedZero_);
    if (scan.used == 0) {
        // A blank row: a transfer of no bytes under method 0 (designed), or a
        // vertical move (compact); either leaves a zero seed row.
        bSeedZero_ = true;
        bStoredLine_ = true;
        if (choice_ == PclRowChoice::kCompact) return {lCurrentMethod < 0 ? 0u : static_cast<uint32_t>(lCurrentMethod), pRow, 0, true};
        return {0, pRow, 0, false};
    }
    PCLROW row = choice_ == PclRowChoice::kCompact ? CodeCompact(pRow, scan, lCurrentMethod) : CodeDesigned(pRow, scan);
    bSeedZero_ = false;
    bStoredLine_ = true;
    return row;
}

// The delta row of the row just scanned, from its marks.
int32_t PclRowCoder::DeltaFromMasks(const uint8_t* pRow, uint64_t ulLimit) {
    DeltaState st;
    const DeltaOut o{pDelta_, ulDeltaSize_, pRow, ulRowSize_, ulLimit};
    if (const int32_t stop = DeltaGroups(st, o, pMask_, (ulRowSize_ + 63) / 64, 0, true); stop != 0) return stop;
    return static_cast<int32_t>(st.len);
}

// PackBits for the first row, delta row after it, each only when shorter
// than the row up to its last nonzero byte (else that is sent unencoded).
// Delta row gives up at half the row; as every changed byte and a command
// byte for each stretch are sent, a row whose count of those reaches the
// smaller of the two lengths is sent unencoded at once.
PCLROW PclRowCoder::CodeDesigned(const uint8_t* pRow, const RowScan& scan) {
    const uint32_t used = scan.used;
    PCLROW row{0, pRow, used, false};
    if (bStoredLine_) {
        const uint64_t limit = used < ulRowSize_ / 2 ? used : ulRowSize_ / 2;
        if (scan.changed == 0) return {3, pDelta_, 0, false};
        if (uint64_t{scan.changed} + scan.stretches >= limit) return row;
        const int32_t n = DeltaFromMasks(pRow, limit);
        if (n >= 0 && n < static_cast<int64_t>(used)) row = {3, pDelta_, static_cast<uint32_t>(n), false};
    } else {
        const int32_t n = PackBits(pRow, used, {pTiff_, ulTiffSize_});
        if (n >= 0 && n < static_cast<int64_t>(used)) row = {2, pTiff_, static_cast<uint32_t>(n), false};
    }
    return row;
}

// Cost of a candidate: its transfer command and data, and the method's
// announcement when the printer holds another method. Of equal costs the
// method held wins, then unencoded, delta row and PackBits in that order,
// which makes the choice one order over the candidates, whatever order
// they are coded in. A coder runs only when the fewest bytes it could give
// (delta row: the changed bytes and a command byte a stretch; PackBits:
// its floor) could still win, as the cost grows with the length; the
// method held is coded first, as it wins most rows.
PCLROW PclRowCoder::CodeCompact(const uint8_t* pRow, const RowScan& scan, int32_t lCurrentMethod) {
    const uint32_t used = scan.used;
    auto cost = [&](uint32_t method, uint32_t n) -> uint64_t {
        uint64_t c = PclRasterCommandBytes(n) + n;
        if (static_cast<int32_t>(method) != lCurrentMethod) c += PclRasterCommandBytes(method);
        return c;
    };
    auto rank = [&](uint32_t method) -> uint32_t {
        if (static_cast<int32_t>(method) == lCurrentMethod) return 0;
        return method == 0 ? 1 : method == 3 ? 2 : 3;
    };
    PCLROW best{0, pRow, used, false};
    uint64_t bestCost = cost(0, used);
    auto wins = [&](uint32_t method, uint64_t c) {
        return c < bestCost || (c == bestCost && rank(method) < rank(best.ulMethod));
    };
    auto consider = [&](uint32_t method, const uint8_t* pData, int32_t n) {
        if (n < 0 || n == kPCL_GaveUp) return;
        const uint64_t c = cost(method, static_cast<uint32_t>(n));
        if (wins(method, c)) {
            best = {method, pData, static_cast<uint32_t>(n), false};
            bestCost = c;
        }
    };
    auto delta = [&] {
        const uint64_t floor = uint64_t{scan.changed} + scan.stretches;
        if (floor <= used && wins(3, cost(3, static_cast<uint32_t>(floor))))
            consider(3, pDelta_, scan.changed == 0 ? 0 : DeltaFromMasks(pRow, uint64_t{used} + 1));
    };
    auto packBits = [&](bool bFloor) {
#if PELK4_PCL_WIDE
        if (bFloor && !wins(2, cost(2, scan_ == PclScan::kWide ? PackBitsFloorWide(pRow, used)
                                                                 : PackBitsFloorPortable(pRow, used))))
            return;
#else
        if (bFloor && !wins(2, cost(2, PackBitsFloorPortable(pRow, used)))) return;
#endif
        consider(2, pTiff_, PackBits(pRow, used, {pTiff_, ulTiffSize_}));
    };
    if (lCurrentMethod == 2) {
        packBits(false);
        delta();
    } else {
        delta();
        packBits(true);
    }
    return best;
}
