// PCL row codes: PackBits (PCL method 2, PCL XL eRLECompression), delta
// row (PCL method 3) and the per-row choice of a method.
#include <bit>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "codec/byte_scan.h"
#include "codec/pcl_rows.h"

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

// First position from `from` on where four equal bytes start, or n when
// there is none; reads no byte at or past p + n. Sixteen starting positions
// a step.
uint32_t FindRunOfFour(const uint8_t* p, uint32_t from, uint32_t n) {
    uint32_t k = from;
    for (; k + 19 <= n; k += 16)
        if (const uint32_t m = EqualBits3(Load16(p + k), Load16(p + k + 1), Load16(p + k + 2), Load16(p + k + 3));
            m != 0)
            return k + static_cast<uint32_t>(std::countr_zero(m));
    for (; k + 4 <= n; ++k)
        if (p[k] == p[k + 1] && p[k] == p[k + 2] && p[k] == p[k + 3]) return k;
    return n;
}

// Bytes equal to v from p on, at most n, for runs that are often long (the
// white of a band): 32 bytes a step, then 16, then a byte at a time.
size_t LongRunLength(const uint8_t* p, uint8_t v, size_t n) {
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

}  // namespace

// The input is taken run by run (a run: a maximal stretch of one byte
// value). With no literal pending, a run of two or more is a repeat and a
// single byte opens a literal. With a literal pending, a run's first byte
// joins it, and the rest is a repeat when it is three bytes or more; shorter
// runs join whole. So from a pending literal on, every byte up to the next
// four equal bytes joins the literal, which is cut into 126-byte chunks as
// it grows; those stretches are found 16 bytes at a time, the ends of runs
// 32 at a time.
int32_t iPCL_CompTIFF(const uint8_t* pRow, uint32_t cbRow, std::span<uint8_t> area) {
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
            if (nextFour < i) nextFour = FindRunOfFour(pRow, i, cbRow);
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
        j += static_cast<uint32_t>(LongRunLength(pRow + j, b, cbRow - j));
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

// Offset bytes of a group: the command's 5-bit field holds up to 30; 31 is
// followed by extension bytes (255 while 255 or more remain, then the rest).
static uint32_t DeltaOffsetBytes(uint32_t ulOffset) {
    return ulOffset < 31 ? 0 : (ulOffset - 31) / 255 + 1;
}

namespace {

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

}  // namespace

uint32_t emit_deltarow(uint8_t* pOut, uint32_t ulOffset, const uint8_t* pData, uint32_t ulCount) {
    return WriteDeltaGroup(pOut, ulOffset, pData, ulCount);
}

namespace {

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

// Bytes of a row whose changes are marked at once: 16 words of 64 bits.
constexpr uint32_t kDeltaChunk = 1024;

// Delta row that gives up (kPCL_GaveUp) when its output would reach ulLimit
// bytes. The changed bytes of up to kDeltaChunk bytes at a time are marked
// in a bit mask (16 bytes a step), whose stretches of ones are the groups'
// data. Every changed byte is sent, in groups of a byte or more besides, so
// once the output, the changed bytes not yet sent and one group byte reach
// the limit the row is given up at once (when the
// limit lies within the area; otherwise running out of room may come
// first, and only the groups tell).
int32_t DeltaRowWithin(const uint8_t* pSeed, const uint8_t* pRow, uint32_t cbRow, std::span<uint8_t> area,
                       uint64_t ulLimit) {
    uint8_t* const pOut = area.data();
    const bool bLimitFirst = ulLimit <= static_cast<uint64_t>(area.size()) + 1;
    uint32_t len = 0;
    uint32_t groupEnd = 0;  // first byte after the previous group
    uint32_t start = 0;     // first byte of the changed stretch when bOpen
    bool bOpen = false;
    uint64_t carry = 0;  // the last bit of the mask word before
    uint64_t mask[kDeltaChunk / 64];
    // The groups of the changed bytes [from, to), ulOffset unchanged bytes
    // after the previous group; returns 0, or the coder's result when it
    // stops.
    auto groups = [&](uint32_t from, uint32_t to, uint32_t ulOffset) -> int32_t {
        for (uint32_t pos = from; pos < to;) {
            const uint32_t count = to - pos < 8 ? to - pos : 8;
            const uint32_t group = 1 + DeltaOffsetBytes(ulOffset) + count;
            if (len + group >= ulLimit) return kPCL_GaveUp;
            if (len + group > area.size()) return kPCL_NoRoom;
            const bool wide = pos + 8 <= cbRow && len + group - count + 8 <= area.size();
            len += WriteDeltaGroup(pOut + len, ulOffset, pRow + pos, count, wide);
            pos += count;
            ulOffset = 0;
        }
        return 0;
    };
    for (uint32_t base = 0; base < cbRow; base += kDeltaChunk) {
        const uint32_t n = cbRow - base < kDeltaChunk ? cbRow - base : kDeltaChunk;
        const uint8_t* const row = pRow + base;
        const uint8_t* const seed = pSeed + base;
        const uint32_t words = (n + 63) / 64;
        for (uint32_t w = 0; w < n / 64; ++w) {
            const uint8_t* r = row + 64 * w;
            const uint8_t* q = seed + 64 * w;
            mask[w] = ~(static_cast<uint64_t>(EqualBits(Load16(r), Load16(q))) |
                        static_cast<uint64_t>(EqualBits(Load16(r + 16), Load16(q + 16))) << 16 |
                        static_cast<uint64_t>(EqualBits(Load16(r + 32), Load16(q + 32))) << 32 |
                        static_cast<uint64_t>(EqualBits(Load16(r + 48), Load16(q + 48))) << 48);
        }
        if (n % 64 != 0) {
            uint64_t m = 0;
            uint32_t k = n / 64 * 64;
            for (; k + 16 <= n; k += 16)
                m |= static_cast<uint64_t>(~EqualBits(Load16(row + k), Load16(seed + k)) & 0xFFFF) << (k % 64);
            for (; k < n; ++k)
                if (row[k] != seed[k]) m |= uint64_t{1} << (k % 64);
            mask[words - 1] = m;
        }
        if (bLimitFirst) {
            uint64_t pending = bOpen ? base - start : 0;
            for (uint32_t w = 0; w < words; ++w) pending += PopCount64(mask[w]);
            if (pending > 0 && len + pending + 1 >= ulLimit) return kPCL_GaveUp;
        }
        // The stretches: every change between the mask's bits (a bit that
        // differs from the one before it) opens or closes one, in turn; the
        // bits past the row are clear and close the last.
        for (uint32_t w = 0; w < words; ++w) {
            const uint64_t m = mask[w];
            for (uint64_t x = m ^ (m << 1 | carry); x != 0; x &= x - 1) {
                const uint32_t at = base + 64 * w + static_cast<uint32_t>(std::countr_zero(x));
                if (!bOpen) {
                    start = at;
                    bOpen = true;
                    continue;
                }
                bOpen = false;
                const uint32_t offset = start - groupEnd;
                groupEnd = at;
                if (at - start <= 8 && offset < 31) {
                    // One group with its offset in the command byte: the
                    // common case of a few changed bytes.
                    const uint32_t count = at - start, group = 1 + count;
                    if (len + group >= ulLimit) return kPCL_GaveUp;
                    if (len + group > area.size()) return kPCL_NoRoom;
                    pOut[len] = static_cast<uint8_t>(((count - 1) << 5) | offset);
                    if (start + 8 <= cbRow && len + 9 <= area.size())
                        std::memcpy(pOut + len + 1, pRow + start, 8);
                    else
                        std::memcpy(pOut + len + 1, pRow + start, count);
                    len += group;
                    continue;
                }
                if (const int32_t stop = groups(start, at, offset); stop != 0) return stop;
            }
            carry = m >> 63;
        }
    }
    // A stretch that runs to the end of a row of whole words.
    if (bOpen)
        if (const int32_t stop = groups(start, cbRow, start - groupEnd); stop != 0) return stop;
    return static_cast<int32_t>(len);
}

uint32_t DecimalDigits(uint32_t v) {
    uint32_t n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

}  // namespace

int32_t iPCL_CompDeltaRow(const uint8_t* pSeed, const uint8_t* pRow, uint32_t cbRow, std::span<uint8_t> out) {
    return DeltaRowWithin(pSeed, pRow, cbRow, out, cbRow / 2);
}

uint32_t PclRasterCommandBytes(uint32_t ulValue) { return 4 + DecimalDigits(ulValue); }

bool PclRowCoder::Start(uint32_t ulRowSize, PclRowChoice choice) {
    Stop();
    choice_ = choice;
    bStoredLine_ = false;
    ulRowSize_ = ulRowSize;
    if (ulRowSize == 0) return false;
    // Seed row; the PackBits area holds the encoder's worst case; the delta
    // area a row and a group, as the compact choice lets delta row run up to
    // the length of the row.
    ulTiffSize_ = iPCL_CompTIFFBound(ulRowSize);
    if (ulTiffSize_ < ulRowSize) ulTiffSize_ = ulRowSize;
    ulDeltaSize_ = ulRowSize + 16 + ulRowSize / 255;
    const size_t total = size_t{ulRowSize} + ulTiffSize_ + ulDeltaSize_;
    auto* block = static_cast<uint8_t*>(std::calloc(total, 1));
    if (block == nullptr) return false;
    pBlock_ = block;
    pSeed_ = block;
    pTiff_ = block + ulRowSize;
    pDelta_ = pTiff_ + ulTiffSize_;
    bSeedZero_ = true;
    return true;
}

void PclRowCoder::Stop() {
    std::free(pBlock_);
    pBlock_ = pSeed_ = pTiff_ = pDelta_ = nullptr;
}

void PclRowCoder::SeedCleared() {
    if (pSeed_ != nullptr && !bSeedZero_) std::memset(pSeed_, 0, ulRowSize_);
    bSeedZero_ = true;
    bStoredLine_ = true;
}

PCLROW PclRowCoder::Code(const uint8_t* pRow, int32_t lCurrentMethod) {
    uint32_t used = ulRowSize_;  // the row without its trailing zero bytes, at least 1
    while (used > 32 && (LoadWord64(pRow + used - 32) | LoadWord64(pRow + used - 24) | LoadWord64(pRow + used - 16) |
                         LoadWord64(pRow + used - 8)) == 0)
        used -= 32;
    while (used > 8 && LoadWord64(pRow + used - 8) == 0) used -= 8;
    while (used > 1 && pRow[used - 1] == 0) --used;
    if (used == 1 && pRow[0] == 0) {
        // A blank row: a transfer of no bytes under method 0 (designed), or a
        // vertical move (compact); either leaves a zero seed row.
        SeedCleared();
        if (choice_ == PclRowChoice::kCompact) return {lCurrentMethod < 0 ? 0u : static_cast<uint32_t>(lCurrentMethod), pRow, 0, true};
        return {0, pRow, 0, false};
    }
    PCLROW row = choice_ == PclRowChoice::kCompact ? CodeCompact(pRow, used, lCurrentMethod) : CodeDesigned(pRow, used);
    std::memcpy(pSeed_, pRow, ulRowSize_);
    bSeedZero_ = false;
    bStoredLine_ = true;
    return row;
}

PCLROW PclRowCoder::CodeDesigned(const uint8_t* pRow, uint32_t used) {
    PCLROW row{0, pRow, used, false};
    if (bStoredLine_) {
        int32_t n = DeltaRowWithin(pSeed_, pRow, ulRowSize_, {pDelta_, ulDeltaSize_}, ulRowSize_ / 2);
        if (n >= 0 && n < static_cast<int64_t>(used)) row = {3, pDelta_, static_cast<uint32_t>(n), false};
    } else {
        int32_t n = iPCL_CompTIFF(pRow, used, {pTiff_, ulTiffSize_});
        if (n >= 0 && n < static_cast<int64_t>(used)) row = {2, pTiff_, static_cast<uint32_t>(n), false};
    }
    return row;
}

PCLROW PclRowCoder::CodeCompact(const uint8_t* pRow, uint32_t used, int32_t lCurrentMethod) {
    // Cost of a candidate: its transfer command and data, and the method's
    // announcement when the printer holds another method. The first of equal
    // costs wins: the method held, then delta row, PackBits, unencoded.
    auto cost = [&](uint32_t method, uint32_t n) -> uint64_t {
        uint64_t c = PclRasterCommandBytes(n) + n;
        if (static_cast<int32_t>(method) != lCurrentMethod) c += PclRasterCommandBytes(method);
        return c;
    };
    PCLROW best{0, pRow, used, false};
    uint64_t bestCost = cost(0, used);
    auto consider = [&](uint32_t method, const uint8_t* pData, int32_t n) {
        if (n < 0 || n == kPCL_GaveUp) return;
        const uint64_t c = cost(method, static_cast<uint32_t>(n));
        const bool held = static_cast<int32_t>(method) == lCurrentMethod;
        if (c < bestCost || (c == bestCost && held && static_cast<int32_t>(best.ulMethod) != lCurrentMethod)) {
            best = {method, pData, static_cast<uint32_t>(n), false};
            bestCost = c;
        }
    };
    consider(3, pDelta_, DeltaRowWithin(pSeed_, pRow, ulRowSize_, {pDelta_, ulDeltaSize_}, used + 1));
    consider(2, pTiff_, iPCL_CompTIFF(pRow, used, {pTiff_, ulTiffSize_}));
    return best;
}
