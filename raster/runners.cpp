// The four ROP3 runners. Each decodes the current code once per record into
// a word operation and walks the rows word by word: a partial first word
// under the left-edge mask, whole inner words, a partial last word under the
// right-edge mask, or one combined mask when the span lies in one word.
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "core/bytes.h"
#include "raster/rop.h"
#include "raster/rop_eval.h"

namespace {

// Where a record's rows are written.
struct SpanGeom {
    uint8_t* pDest;    // first frame word of row 0 that changes
    uint32_t nWords;   // words changed per row
    uint32_t ulFirst;  // mask of the first word (of the only word when nWords is 1)
    uint32_t ulLast;   // mask of the last word
    uint32_t ulRel;    // first changed word counted from the word of usLeft
    uint32_t ulPat;    // pattern word of the first changed word
};

bool Geometry(const RENDERREC* r, uint32_t start, SpanGeom* g) {
    uint32_t right = r->usRight;
    const uint32_t rowPixels = 8u * r->usStride;
    if (right > rowPixels) right = rowPixels;
    if (start >= right || r->lpDest == nullptr) return false;
    const uint32_t first = start >> 5, last = (right - 1) >> 5;
    g->ulRel = first - (uint32_t(r->usLeft) >> 5);
    g->pDest = r->lpDest + 4 * g->ulRel;
    g->nWords = last - first + 1;
    g->ulFirst = ulRightMask[start & 31];
    g->ulLast = (right & 31) ? ulLeftMask[right & 31] : 0xFFFFFFFFu;
    if (g->nWords == 1) g->ulFirst &= g->ulLast;
    g->ulPat = first % 3;
    return true;
}

// Eight bytes in memory order, for bitwise operations, to which the order
// of the bytes in a word makes no difference.
inline uint64_t Load8(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline void Store8(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

// An operation of source and destination alone that also takes two words
// at once, op(s, d) on 64 bits.
template <class Op>
constexpr bool kWideOp = requires(const Op& op, uint64_t w) { op(w, w); };
// An operation that gives the source as it is.
template <class Op>
constexpr bool kCopyOp = requires { requires Op::kCopy; };

// Walks the record's rows with op(s, p, d) -> new d. kSrc and kPat say which
// operands the operation reads. Source words are aligned to frame words on
// the fly: source bit 0 lies on pixel usLeft, so frame word k takes the low
// (usLeft mod 32) bits of the previous source word and the high bits of the
// current one (one 64-bit shift); words past the end of a source row read
// as zero. Everything the loops use is held in locals: frame stores go
// through byte pointers, which the compiler must assume may alias the record.
template <bool kSrc, bool kPat, class Op>
void RunRows(RENDERREC* r, uint32_t start, const Op& op) {
    SpanGeom g;
    if (!Geometry(r, start, &g)) return;
    const uint32_t nWords = g.nWords, first = g.ulFirst, last = g.ulLast, rel = g.ulRel;
    const uint32_t srcWords = r->usSrcWords, srcBytes = 4u * srcWords, shift = r->usLeft & 31;
    const size_t stride = r->usStride;
    const uint8_t* src = r->lpSource;
    const uint8_t* const pattern = r->lpPattern;
    uint32_t patRow = r->usPatRow % kPatternSize;
    uint8_t* row = g.pDest;
    for (uint32_t rows = r->usRows; rows != 0; --rows) {
        // Pattern words in the order the row uses them, rotated after each word.
        uint32_t p0 = 0, p1 = 0, p2 = 0;
        if constexpr (kPat) {
            const uint8_t* pr = pattern + patRow * kPatternRowBytes;
            const uint32_t w[3] = {GetBE32(pr), GetBE32(pr + 4), GetBE32(pr + 8)};
            p0 = w[g.ulPat];
            p1 = w[g.ulPat == 2 ? 0 : g.ulPat + 1];
            p2 = w[g.ulPat == 0 ? 2 : g.ulPat - 1];
            patRow = patRow == kPatternSize - 1 ? 0 : patRow + 1;
        }
        uint64_t window = 0;  // previous source word in the high half
        uint32_t si = rel;
        if constexpr (kSrc) {
            if (si > 0) window = uint64_t(GetBE32(src + 4 * (si - 1))) << 32;
        }
        auto next = [&](uint32_t d) {
            uint32_t s = 0;
            if constexpr (kSrc) {
                window |= si < srcWords ? GetBE32(src + 4 * si) : 0u;
                ++si;
                s = uint32_t(window >> shift);
                window <<= 32;
            }
            const uint32_t p = p0;
            if constexpr (kPat) {
                p0 = p1;
                p1 = p2;
                p2 = p;
            }
            return op(s, p, d);
        };
        uint8_t* q = row;
        uint32_t d = GetBE32(q);
        PutBE32(q, (d & ~first) | (next(d) & first));
        if (nWords > 1) {
            uint32_t k = 2;
            if constexpr (kSrc && !kPat && kWideOp<Op>) {
                // A source on frame words: inner words two at a time, in
                // memory order, as long as both lie in the source row.
                if (shift == 0) {
                    if constexpr (kCopyOp<Op>) {
                        // A plain copy: the inner words that lie in the
                        // source row at once.
                        const uint32_t n = std::min(nWords - k, srcWords > si ? srcWords - si : 0u);
                        std::memcpy(q + 4, src + 4 * si, 4 * size_t{n});
                        k += n, si += n, q += 4 * size_t{n};
                    } else {
                        for (; k + 1 < nWords && si + 2 <= srcWords; k += 2, si += 2, q += 8)
                            Store8(q + 4, op(Load8(src + 4 * si), Load8(q + 4)));
                    }
                }
            }
            for (; k < nWords; ++k) {
                q += 4;
                PutBE32(q, next(GetBE32(q)));
            }
            q += 4;
            d = GetBE32(q);
            PutBE32(q, (d & ~last) | (next(d) & last));
        }
        row += stride;
        if constexpr (kSrc) src += srcBytes;
    }
    r->usRowsLeft = 0;
}

// ---------------------------------------------------------- word operations
template <unsigned T>  // the code AND 3
struct OpD {
    uint32_t operator()(uint32_t, uint32_t, uint32_t d) const {
        if constexpr (T == 0) return 0;
        else if constexpr (T == 1) return ~d;
        else if constexpr (T == 2) return d;
        else return 0xFFFFFFFFu;
    }
};
template <unsigned T>  // (S, D) table: the low nibble of the code
struct OpSD {
    uint32_t operator()(uint32_t s, uint32_t, uint32_t d) const { return Eval2<T>(s, d); }
    uint64_t operator()(uint64_t s, uint64_t d) const { return Eval2<T>(s, d); }
    static constexpr bool kCopy = T == 12;  // the source
};
template <unsigned T>  // (P, D) table: bits 0, 1, 4, 5 of the code
struct OpHD {
    uint32_t operator()(uint32_t, uint32_t p, uint32_t d) const { return Eval2<T>(p, d); }
};
struct OpSHD {
    RopAnf anf;
    uint32_t operator()(uint32_t s, uint32_t p, uint32_t d) const { return EvalRopAnf(anf, s, p, d); }
};

using PFNROWS = void (*)(RENDERREC*, uint32_t);

template <bool kSrc, bool kPat, template <unsigned> class Op, size_t... T>
constexpr std::array<PFNROWS, sizeof...(T)> RowTable(std::index_sequence<T...>) {
    return {+[](RENDERREC* r, uint32_t start) { RunRows<kSrc, kPat>(r, start, Op<T>{}); }...};
}

constexpr auto kRowsD = RowTable<false, false, OpD>(std::make_index_sequence<4>{});
constexpr auto kRowsSD = RowTable<true, false, OpSD>(std::make_index_sequence<16>{});
constexpr auto kRowsHD = RowTable<false, true, OpHD>(std::make_index_sequence<16>{});

// A two-operand table that ignores its X operand: nothing for the runner to do.
constexpr bool IgnoresX(unsigned t) { return t == 0 || t == 5 || t == 10 || t == 15; }

}  // namespace

void Run_DL_D(RENDERREC* rec) {
    const unsigned t = rec->ubCode & 3u;
    if (t == 2) return;  // keep
    kRowsD[t](rec, rec->usLeft);
}

void Run_DL_SD(RENDERREC* rec) {
    const unsigned t = rec->ubCode & 0x0Fu;
    if (IgnoresX(t) || rec->lpSource == nullptr) return;
    kRowsSD[t](rec, uint32_t(rec->usLeft) + rec->bLeft);
}

void Run_DL_HD(RENDERREC* rec) {
    const unsigned t = HdTable(rec->ubCode & 0x33);
    if (IgnoresX(t) || rec->lpPattern == nullptr) return;
    kRowsHD[t](rec, rec->usLeft);
}

void Run_DL_SHD(RENDERREC* rec) {
    const uint8_t c = rec->ubCode;
    if (!RopUsesPattern(c) || !RopUsesSource(c) || rec->lpPattern == nullptr || rec->lpSource == nullptr)
        return;
    RunRows<true, true>(rec, uint32_t(rec->usLeft) + rec->bLeft, OpSHD{kRopAnf[c]});
}
