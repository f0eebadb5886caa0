// FBB predictive code. The band, transposed so that the byte before a byte
// is the one of the row above, is coded as an LZ77 stream whose matches may
// only use 64 distances. A statistics pass picks the distances at which
// bytes most often repeat; the list is remembered from band to band, and
// the band sender asks for a new search only on some bands.
//
// Stream: header (0x09ABCDEF, prefix length P), the 64 distances as u16,
// the first P bytes as they are, then tokens until the band is complete:
//   0nnnnnnn + n+1 bytes            literal run of 1 to 128 bytes
//   1lllllll LLiiiiii               copy 3 + l + 128 LL bytes (3 to 514)
//                                   from distance i of the list
// When the body would pass three quarters of the band, the band is sent raw
// instead: header (0x09ABCDEF, 0xFFFFFFFF) and the band untransposed.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__SSE2__)
#include <immintrin.h>
#endif
#include <utility>

#include "codec/band_codes.h"
#include "codec/byte_scan.h"
#include "codec/cpu_paths.h"

void ResetFbbState(FBBSTATE& state) { state = FBBSTATE{}; }

namespace {

constexpr int kPastLimit = -3;  // the body passed three quarters of the band
constexpr int kNoRoom = -4;     // the body reached the end of the output area
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 514;
constexpr int kMaxLiteralRun = 128;
constexpr uint32_t kSampleStart = kFBBMaxDistance;  // first position with every distance behind it

// For the sampled positions p = 2048, 2048 + step, ... below N: adds to
// aBehind[m] how many of them have pData[p - 2048 + m] == pData[p]. Up to
// 255 samples are counted in bytes, then added to the totals.
void CountBehind(const uint8_t* pData, size_t N, size_t step, uint32_t aBehind[kFBBMaxDistance]) {
#ifdef __SSE2__
    // 128 positions at a time, their byte counts held in eight registers
    // over a batch of samples.
    constexpr int kBatch = 255;
    for (size_t p0 = kSampleStart; p0 < N; p0 += kBatch * step) {
        const size_t pEnd = std::min(N, p0 + kBatch * step);
        for (int m0 = 0; m0 < kFBBMaxDistance; m0 += 128) {
            __m128i acc[8];
            for (__m128i& a : acc) a = _mm_setzero_si128();
            for (size_t p = p0; p < pEnd; p += step) {
                const __m128i v = _mm_set1_epi8(static_cast<char>(pData[p]));
                const uint8_t* w = pData + p - kFBBMaxDistance + m0;
#pragma GCC unroll 8
                for (int i = 0; i < 8; ++i)
                    acc[i] = _mm_sub_epi8(acc[i], _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 16 * i)), v));
            }
            alignas(16) uint8_t counts[128];
            for (int i = 0; i < 8; ++i) _mm_store_si128(reinterpret_cast<__m128i*>(counts + 16 * i), acc[i]);
            for (int m = 0; m < 128; ++m) aBehind[m0 + m] += counts[m];
        }
    }
#else
    uint8_t aRecent[kFBBMaxDistance] = {};
    int iRecent = 0;
    for (size_t p = kSampleStart; p < N; p += step) {
        const uint8_t v = pData[p];
        const uint8_t* pWindow = pData + p - kFBBMaxDistance;
        for (int m = 0; m < kFBBMaxDistance; ++m) aRecent[m] += pWindow[m] == v;
        if (++iRecent == 255) {
            for (int m = 0; m < kFBBMaxDistance; ++m) aBehind[m] += aRecent[m];
            std::memset(aRecent, 0, sizeof aRecent);
            iRecent = 0;
        }
    }
    for (int m = 0; m < kFBBMaxDistance; ++m) aBehind[m] += aRecent[m];
#endif
}

// Counts, for each distance k, how often a sampled byte equals the byte k
// before it. Large bands are sampled at about one position a column from
// byte 2048 on; smaller ones are counted at every position over the
// distances that stay inside the band.
void CountRepeats(const uint8_t* pData, size_t N, uint32_t ulCount, uint32_t* pulHits) {
    if (N > kSampleStart) {
        int64_t d = static_cast<int64_t>(ulCount) - 1;
        if (d < 1 || d > 1024) d = 1024;
        int64_t step = static_cast<int64_t>(N - kSampleStart) / d;
        if (step < 1) step = 1;  // fewer bytes past 2048 than columns: take them all
        // Counted by position behind p: aBehind[m] counts distance 2048 - m.
        uint32_t aBehind[kFBBMaxDistance] = {};
        CountBehind(pData, N, static_cast<size_t>(step), aBehind);
        for (int k = 1; k <= kFBBMaxDistance; ++k) pulHits[k - 1] = aBehind[kFBBMaxDistance - k];
        return;
    }
    for (size_t p = 1; p < N; ++p) {
        const uint8_t v = pData[p];
        for (size_t k = 1; k <= p; ++k) pulHits[k - 1] += pData[p - k] == v;
    }
}

// The three bytes at p (of four that may be read), in memory order.
inline uint32_t Low3Bytes(const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return std::endian::native == std::endian::little ? w & 0xFFFFFFu : w >> 8;
}

// Bytes from the start on that a and b share, at most n (reads no byte at or
// past a + n, b + n): with SSE2 sixteen bytes at a time, since matches
// measured here are often hundreds of bytes long (white areas).
inline size_t LongMatchLength(const uint8_t* a, const uint8_t* b, size_t n) {
#ifdef __SSE2__
    size_t k = 0;
    for (; k + 16 <= n; k += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
        const auto equal = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
        if (equal != 0xFFFF) return k + static_cast<size_t>(std::countr_one(equal));
    }
    return k + MatchLength(a + k, b + k, n - k);
#else
    return MatchLength(a, b, n);
#endif
}

// Positions covered by one MayMatchWindow, and the bytes it reads from its
// first position on: two vectors of 16 bytes, whose byte comparisons tell
// three-byte repeats at the first 30 positions. Without SSE2 no window is
// made (kWindow 0) and every position is tested on its own.
constexpr size_t kWindowBytes = 32;
#ifdef __SSE2__
constexpr size_t kWindow = kWindowBytes - 2;
#else
constexpr size_t kWindow = 0;
#endif

// For every list entry j, bit k of aEqual[j] (k < kWindowBytes): the byte
// at p + k equals the byte that distance j before it; bit k of aMask[j]
// (k < kWindow): distance j repeats the three bytes at p + k. Returns the
// union of the masks. p is at least the largest distance into the data and
// kWindowBytes bytes of data follow it.
inline uint32_t MayMatchWindow(const uint8_t* p, const size_t aDist[kFBBDistances], uint32_t aEqual[kFBBDistances],
                               uint32_t aMask[kFBBDistances]) {
    uint32_t any = 0;
#ifdef __SSE2__
    const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    for (int j = 0; j < kFBBDistances; ++j) {
        const uint8_t* b = p - aDist[j];
        const __m128i y0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
        const __m128i y1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16));
        const uint32_t e = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x0, y0))) |
                           (static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x1, y1))) << 16);
        aEqual[j] = e;
    }
    // The three-byte repeats of four entries at a time.
    const __m128i window = _mm_set1_epi32((1 << kWindow) - 1);
    __m128i anyv = _mm_setzero_si128();
    for (int j = 0; j < kFBBDistances; j += 4) {
        const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(aEqual + j));
        const __m128i t = _mm_and_si128(_mm_and_si128(e, _mm_srli_epi32(e, 1)), _mm_and_si128(_mm_srli_epi32(e, 2), window));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(aMask + j), t);
        anyv = _mm_or_si128(anyv, t);
    }
    anyv = _mm_or_si128(anyv, _mm_shuffle_epi32(anyv, _MM_SHUFFLE(1, 0, 3, 2)));
    anyv = _mm_or_si128(anyv, _mm_shuffle_epi32(anyv, _MM_SHUFFLE(2, 3, 0, 1)));
    any = static_cast<uint32_t>(_mm_cvtsi128_si32(anyv));
#else
    (void)p;
    (void)aDist;
    (void)aEqual;
    (void)aMask;
#endif
    return any;
}

// The list entries whose masks have bit k (bit j for entry j): with SSE2,
// four masks at a time shifted so that bit k becomes their sign.
inline uint64_t EntriesAt(const uint32_t aMask[kFBBDistances], size_t k) {
    uint64_t entries = 0;
#ifdef __SSE2__
    const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(31 - k));
#pragma GCC unroll 16
    for (int j = 0; j < kFBBDistances; j += 4) {
        const __m128i m = _mm_sll_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(aMask + j)), shift);
        entries |= uint64_t{static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(m)))} << j;
    }
#else
    for (int j = 0; j < kFBBDistances; ++j) entries |= uint64_t{(aMask[j] >> k) & 1} << j;
#endif
    return entries;
}

#if defined(__x86_64__) && defined(__SSE2__)
// MayMatchWindow with AVX2: each entry's 32 byte compares in one.
__attribute__((target("avx2"))) uint32_t MayMatchWindowWide(const uint8_t* p, const size_t aDist[kFBBDistances],
                                                            uint32_t aEqual[kFBBDistances],
                                                            uint32_t aMask[kFBBDistances]) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    for (int j = 0; j < kFBBDistances; ++j) {
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - aDist[j]));
        aEqual[j] = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, y)));
    }
    // The three-byte repeats of eight entries at a time.
    const __m256i window = _mm256_set1_epi32((1 << kWindow) - 1);
    __m256i anyv = _mm256_setzero_si256();
    for (int j = 0; j < kFBBDistances; j += 8) {
        const __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(aEqual + j));
        const __m256i t = _mm256_and_si256(_mm256_and_si256(e, _mm256_srli_epi32(e, 1)),
                                           _mm256_and_si256(_mm256_srli_epi32(e, 2), window));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(aMask + j), t);
        anyv = _mm256_or_si256(anyv, t);
    }
    __m128i any = _mm_or_si128(_mm256_castsi256_si128(anyv), _mm256_extracti128_si256(anyv, 1));
    any = _mm_or_si128(any, _mm_shuffle_epi32(any, _MM_SHUFFLE(1, 0, 3, 2)));
    any = _mm_or_si128(any, _mm_shuffle_epi32(any, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(any));
}

// EntriesAt with AVX2: eight masks at a time.
__attribute__((target("avx2"))) uint64_t EntriesAtWide(const uint32_t aMask[kFBBDistances], size_t k) {
    uint64_t entries = 0;
    const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(31 - k));
#pragma GCC unroll 8
    for (int j = 0; j < kFBBDistances; j += 8) {
        const __m256i m = _mm256_sll_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(aMask + j)), shift);
        entries |= uint64_t{static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(m)))} << j;
    }
    return entries;
}

#else
// Other processors use the plain forms (ProcessorHasAvx2 is false there).
constexpr auto MayMatchWindowWide = MayMatchWindow;
constexpr auto EntriesAtWide = EntriesAt;
#endif

// The first index from j on (below end) whose count is above v, or end.
inline size_t FirstAbove(const int32_t aHits[kFBBMaxDistance], size_t j, size_t end, int32_t v) {
#ifdef __SSE2__
    const __m128i vv = _mm_set1_epi32(v);
    for (; j + 4 <= end; j += 4) {
        const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(aHits + j));
        const int m = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(h, vv)));
        if (m != 0) return j + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(m)));
    }
#endif
    for (; j < end; ++j)
        if (aHits[j] > v) return j;
    return end;
}

// Counts in blocks of 64, each with a bound no count of the block is above
// (counts only move down the list or are taken out of it at its head, so a
// bound stays true): a block under the count sought is passed whole.
constexpr size_t kHitBlock = 64;
struct HitBlocks {
    int32_t aBound[kFBBMaxDistance / kHitBlock];

    explicit HitBlocks(const int32_t aHits[kFBBMaxDistance]) {
        for (size_t b = 0; b < kFBBMaxDistance / kHitBlock; ++b)
            aBound[b] = *std::max_element(aHits + b * kHitBlock, aHits + (b + 1) * kHitBlock);
    }
    // The first index from j on whose count is above v, or kFBBMaxDistance.
    size_t NextAbove(const int32_t aHits[kFBBMaxDistance], size_t j, int32_t v) {
        while (j < kFBBMaxDistance) {
            const size_t b = j / kHitBlock, blockEnd = (b + 1) * kHitBlock;
            if (aBound[b] > v) {
                const size_t k = FirstAbove(aHits, j, blockEnd, v);
                if (k < blockEnd) return k;
                if (j == b * kHitBlock) aBound[b] = v;  // the whole block is at most v
            }
            j = blockEnd;
        }
        return kFBBMaxDistance;
    }
};

bool TableUsable(const FBBSTATE& state) {
    for (int32_t d : state.rFXOffs)
        if (d < -kFBBMaxDistance || d > -1) return false;
    return true;
}

}  // namespace

int iFindXFXOffs(FBBSTATE& state, const uint8_t* pData, uint32_t ulSize, uint32_t ulCount, int iSearch) {
    static_assert(kFBBMaxDistance == 2048);
    uint32_t hits[kFBBMaxDistance] = {};
    CountRepeats(pData, size_t{ulSize} * ulCount, ulCount, hits);

    // The candidates: distance k + 1 with its count (at most the data's
    // size, so it fits a signed word).
    int32_t aDistance[kFBBMaxDistance], aHits[kFBBMaxDistance];
    for (int k = 0; k < kFBBMaxDistance; ++k) {
        aDistance[k] = k + 1;
        aHits[k] = static_cast<int32_t>(hits[k]);
    }
    // The 64 best, best first: walking the rest, the current choice trades
    // places with every candidate that beats it. The next one that beats it
    // is sought four counts at a time, past the blocks that hold none.
    HitBlocks blocks(aHits);
    for (int i = 0; i < kFBBDistances; ++i) {
        int32_t curDistance = aDistance[i], curHits = aHits[i];
        for (size_t j = blocks.NextAbove(aHits, static_cast<size_t>(i) + 1, curHits); j < kFBBMaxDistance;
             j = blocks.NextAbove(aHits, j + 1, curHits)) {
            std::swap(curDistance, aDistance[j]);
            std::swap(curHits, aHits[j]);
        }
        aDistance[i] = curDistance;
        aHits[i] = curHits;
        state.rFXOffs[i] = -curDistance;
    }

    if (iSearch > 0 && iSearch < 100) {
        const int s = (25700 / (iSearch * 64)) & 0xFF;
        for (int j = 0; j < kFBBDistances; ++j) state.MaxMatchCnts[j] = std::max(kMaxMatch - j * s, kMinMatch);
    } else {
        for (int j = 0; j < kFBBDistances; ++j) state.MaxMatchCnts[j] = kMaxMatch;
    }
    return 0;
}

int iCSTFBB_WriteBiLLine(CSTSTREAM* pStream, const FBBSTATE& state, const uint8_t* pData, uint32_t ulSize,
                         uint32_t ulCount) {
    const size_t N = size_t{ulSize} * ulCount;
    pStream->pLimit = pStream->pCur + 3 * N / 4;

    uint8_t* p = iCSTFBB_AdvancePointer(pStream, 2 * kFBBDistances);
    if (p == nullptr) return kNoRoom;
    int32_t lLargest = 0;
    for (int j = 0; j < kFBBDistances; ++j) {
        const int32_t d = -state.rFXOffs[j];
        p[2 * j] = static_cast<uint8_t>(d);
        p[2 * j + 1] = static_cast<uint8_t>(d >> 8);
        lLargest = std::max(lLargest, d);
    }
    // The prefix: the first bytes as they are, never more than the band.
    const size_t P = std::min({static_cast<size_t>(lLargest), size_t{kFBBMaxPrefix}, N});
    iCSTPutHeaderWord(pStream, 1, static_cast<uint32_t>(P));
    p = iCSTFBB_AdvancePointer(pStream, P);
    if (p == nullptr) return kNoRoom;
    std::memcpy(p, pData, P);
    if (pStream->pCur > pStream->pLimit) return kPastLimit;

    // The tokens are written through a cursor of its own (the stream's is
    // set when the body ends), so that the compiler keeps it in a register.
    uint8_t* pCur = pStream->pCur;
    uint8_t* const pEnd = pStream->pEnd;
    const uint8_t* const pLimit = pStream->pLimit;
    auto Finish = [&](int result) {
        pStream->pCur = pCur;
        return result;
    };
    uint8_t* pRunCount = nullptr;  // count byte of the open literal run
    int iRun = 0;
    // For each list entry, where its match last measured ends: the first
    // position from the one it was measured at whose byte differs from the
    // byte that distance back (or N), or, when the measure stopped at
    // kMeasure bytes, where it stopped. While that lies far enough ahead,
    // the match at q is known without comparing again; matches are measured
    // lazily, only for the entries the search reaches.
    constexpr size_t kMeasure = 2 * kMaxMatch;
    size_t aEnd[kFBBDistances] = {};
    bool abCut[kFBBDistances] = {};  // the measure stopped short of a differing byte
    // The listed distances, and the largest: from there on every distance
    // stays inside the data.
    size_t aDist[kFBBDistances];
    size_t ulFarthest = 0;
    for (int j = 0; j < kFBBDistances; ++j) {
        aDist[j] = static_cast<size_t>(-state.rFXOffs[j]);
        ulFarthest = std::max(ulFarthest, aDist[j]);
    }
    // Which of the next kWindow positions from ulWindowFrom have a listed
    // distance repeat their three bytes (bit k for position ulWindowFrom + k).
    uint32_t ulWindow = 0, aWindow[kFBBDistances], aEqual[kFBBDistances];
    size_t ulWindowFrom = SIZE_MAX - kWindow;
    // An entry whose first three bytes differ never gives a match, nor ends
    // the search while every stop length is at least three: inside a
    // window the search then tries only the entries that repeat them.
    // Windows are made and read with AVX2 where the processor has it (the
    // same masks).
    const bool bWide = ProcessorHasAvx2();
    bool bSkipShort = true;
    for (int j = 0; j < kFBBDistances; ++j) bSkipShort = bSkipShort && state.MaxMatchCnts[j] >= kMinMatch;
    for (size_t q = P; q < N;) {
        const size_t r = N - q;
        int iBest = 0, jBest = 0;
        const size_t m = std::min(r, size_t{kMaxMatch});
        // The search tries entry 0 first: when its match, known from an
        // earlier measure, reaches its stop length, that match is the
        // token, without a window or a search.
        const bool bEntry0Ends = aDist[0] <= q && aEnd[0] > q && !(abCut[0] && aEnd[0] - q < m) &&
                                 std::min(aEnd[0] - q, m) >= static_cast<size_t>(std::max(state.MaxMatchCnts[0], kMinMatch));
        // A position where no listed distance repeats the next three bytes
        // is a literal whatever the search finds (a match needs three
        // bytes): four bytes are compared at a time to tell.
        bool bMayMatch = !bEntry0Ends;
        uint64_t entries = ~uint64_t{0};  // the list entries to try, bit j for entry j
        // Entries from a window lie inside the data and repeat the first
        // byte (with the next two).
        bool bWindowed = false;
        size_t nLiterals = 1;  // literal positions from q on, when no match is taken
        if (bEntry0Ends) {
            iBest = static_cast<int>(std::min(aEnd[0] - q, m));
        } else {
            if (q - ulWindowFrom >= kWindow && kWindow > 0 && q >= ulFarthest && N - q >= kWindowBytes) {
                ulWindow = bWide ? MayMatchWindowWide(pData + q, aDist, aEqual, aWindow)
                                 : MayMatchWindow(pData + q, aDist, aEqual, aWindow);
                ulWindowFrom = q;
            }
            if (q - ulWindowFrom < kWindow) {
                const size_t k = q - ulWindowFrom;
                bMayMatch = (ulWindow >> k) & 1;
                // The positions up to the window's next three-byte repeat
                // are literals, one after the other (entry 0 cannot end the
                // search at them either: it repeats no three bytes there).
                if (!bMayMatch) nLiterals = std::min(static_cast<size_t>(std::countr_zero(ulWindow >> k)), kWindow - k);
                if (bMayMatch && bSkipShort) {
                    entries = bWide ? EntriesAtWide(aWindow, k) : EntriesAt(aWindow, k);
                    bWindowed = true;
                }
            } else if (r >= 4 && q >= ulFarthest) {
                const uint32_t next3 = Low3Bytes(pData + q);
                bMayMatch = false;
                for (int j = 0; j < kFBBDistances && !bMayMatch; ++j)
                    bMayMatch = Low3Bytes(pData + q - aDist[j]) == next3;
            }
        }
        if (bWindowed) {
            // The window tells each entry's match over the bytes it
            // compared (up to its end, from position k); only a match that
            // reaches the window's end needs the data read further. Once a
            // match is as long as a match can be here, no later entry can
            // change the choice.
            const uint8_t* pq = pData + q;
            const size_t k = q - ulWindowFrom, seen = kWindowBytes - k;
            for (; entries != 0; entries &= entries - 1) {
                const int j = std::countr_zero(entries);
                size_t len = static_cast<size_t>(std::countr_one(aEqual[j] >> k));
                // A match through the window's end is known from its
                // last measure when that lies ahead, which is most often
                // the case (chosen without a branch); else it is measured.
                size_t known = aEnd[j] - q;
                const bool bKnown = aEnd[j] >= q && !(abCut[j] && known < m);
                if (len >= seen && !bKnown) {
                    const size_t d = aDist[j], n = std::min(r, kMeasure);
                    // A match that differs at the best length so far is no
                    // longer than it: when it cannot end the search either,
                    // it is passed without being measured.
                    if (static_cast<size_t>(iBest) >= seen && static_cast<size_t>(iBest) < m &&
                        state.MaxMatchCnts[j] > iBest && pq[iBest] != pq[iBest - static_cast<ptrdiff_t>(d)])
                        continue;
                    known = seen + LongMatchLength(pq + seen, pq + seen - d, n - seen);
                    aEnd[j] = q + known;
                    abCut[j] = known == n && n < r;
                }
                len = len >= seen ? known : len;
                const int L = static_cast<int>(std::min(len, m));
                const bool bLonger = L > iBest;
                iBest = bLonger ? L : iBest;
                jBest = bLonger ? j : jBest;
                if (L >= state.MaxMatchCnts[j] || static_cast<size_t>(L) == m) break;
            }
        } else if (r >= kMinMatch && bMayMatch) {
            const uint8_t* pq = pData + q;
            for (; entries != 0; entries &= entries - 1) {
                const int j = std::countr_zero(entries);
                const size_t d = aDist[j];
                if (!bWindowed && (d > q || (aEnd[j] < q && pq[-static_cast<ptrdiff_t>(d)] != pq[0]))) continue;
                if (aEnd[j] < q || (abCut[j] && aEnd[j] - q < m)) {
                    // A match that differs at the best length so far is no
                    // longer than it: when it cannot end the search either,
                    // it is passed without being measured.
                    if (iBest > 0 && static_cast<size_t>(iBest) < m && state.MaxMatchCnts[j] > iBest &&
                        pq[iBest] != pq[iBest - static_cast<ptrdiff_t>(d)])
                        continue;
                    const size_t n = std::min(r, kMeasure);
                    const size_t len = LongMatchLength(pq, pq - d, n);
                    aEnd[j] = q + len;
                    abCut[j] = len == n && n < r;
                }
                if (aEnd[j] == q) continue;  // the first byte differs
                const int L = static_cast<int>(std::min(aEnd[j] - q, m));
                if (L > iBest) {
                    iBest = L;
                    jBest = j;
                }
                if (L >= state.MaxMatchCnts[j]) break;
            }
        }
        if (iBest >= kMinMatch) {
            if (pRunCount != nullptr) {
                *pRunCount = static_cast<uint8_t>(iRun - 1);
                pRunCount = nullptr;
            }
            if (pEnd - pCur < 2) return Finish(kNoRoom);
            const int v = iBest - kMinMatch;
            pCur[0] = static_cast<uint8_t>(0x80 | (v & 0x7F));
            pCur[1] = static_cast<uint8_t>(((v >> 7) << 6) | jBest);
            pCur += 2;
            q += static_cast<size_t>(iBest);
        } else {
            for (size_t i = 0; i < nLiterals; ++i) {
                if (pRunCount == nullptr) {
                    if (pCur == pEnd) return Finish(kNoRoom);
                    pRunCount = pCur++;
                    iRun = 0;
                }
                if (pCur == pEnd) return Finish(kNoRoom);
                *pCur++ = pData[q];
                if (++iRun == kMaxLiteralRun) {
                    *pRunCount = static_cast<uint8_t>(kMaxLiteralRun - 1);
                    pRunCount = nullptr;
                }
                ++q;
                if (pCur > pLimit) return Finish(kPastLimit);
            }
        }
        if (pCur > pLimit) return Finish(kPastLimit);
    }
    if (pRunCount != nullptr) *pRunCount = static_cast<uint8_t>(iRun - 1);
    return Finish(0);
}

int32_t XORFBB_BMP_Data_En(std::span<uint8_t> out, const uint8_t* pBand, uint16_t usRowBytes,
                           uint16_t usRows, std::span<uint8_t> work, FBBSTATE& state, int iSearch) {
    const size_t N = size_t{usRows} * usRowBytes;
    if (N > kBandCodeMaxBytes) return -1;
    if (!work.empty() && work.size() < XORFBBWorkSize(usRows, usRowBytes)) return -1;
    if (out.size() < kBandStreamHeader) return kBandCodeNoRoom;
    iiDetectMachineWordFormat();
    CSTSTREAM s;
    // The body never needs more than the bound: past it the raw band is
    // smaller.
    iCSTFBB_Reset(&s, out.data(), std::min(out.size(), XORFBBBound(usRows, usRowBytes)));
    iCSTPutHeaderWord(&s, 0, kFBBMagic);

    const uint8_t* pData = pBand;
    uint32_t ulSize = usRowBytes, ulCount = usRows;
    if (!work.empty() && usRowBytes != 1 && usRows != 1) {
        iiTranspose(pBand, usRowBytes, usRows, work.data());
        pData = work.data();
        ulSize = usRows;
        ulCount = usRowBytes;
    }
    if (iSearch != 0 || !TableUsable(state)) iFindXFXOffs(state, pData, ulSize, ulCount, iSearch);
    // A body that passes its limit, or that the area cannot hold, gives way
    // to the raw band when that fits.
    if (iCSTFBB_WriteBiLLine(&s, state, pData, ulSize, ulCount) != 0) {
        if (kBandStreamHeader + N > out.size()) return kBandCodeNoRoom;
        iFBBCopyData(&s, pBand, N);
    }
    return static_cast<int32_t>(iCSTFBB_DataSize(&s));
}

size_t XORFBBBound(uint16_t usRows, uint16_t usRowBytes) {
    // The body never gets past three quarters of the band before the coder
    // turns to the raw band, which is the larger.
    return kBandStreamHeader + size_t{usRows} * usRowBytes;
}

size_t XORFBBWorkSize(uint16_t usRows, uint16_t usRowBytes) { return size_t{usRows} * usRowBytes; }
