// Evaluation of ROP3 truth tables on whole 32-bit words (ink polarity).
// Private to the raster engine: the runners and the public word evaluators.
#pragma once

#include <array>
#include <cstdint>

// Which operands a ROP3 code depends on (the same in both polarities).
constexpr bool RopUsesPattern(uint8_t c) { return (c >> 4) != (c & 0x0F); }
constexpr bool RopUsesSource(uint8_t c) { return (c & 0x33) != ((c >> 2) & 0x33); }

// A three-operand code decoded once into the masks of its algebraic normal
// form: f = a0 ^ a1 d ^ a2 s ^ a3 sd ^ a4 p ^ a5 pd ^ a6 ps ^ a7 psd, each
// coefficient all ones or zero. Evaluating it costs a fixed handful of
// operations per word whatever the code.
struct RopAnf {
    uint32_t a[8];
};

constexpr RopAnf DecodeRopAnf(uint8_t code) {
    // Moebius transform of the truth table (bit 4P + 2S + D).
    uint8_t t[8] = {};
    for (int i = 0; i < 8; ++i) t[i] = (code >> i) & 1;
    for (int bit = 1; bit < 8; bit <<= 1)
        for (int i = 0; i < 8; ++i)
            if (i & bit) t[i] ^= t[i ^ bit];
    RopAnf r{};
    for (int i = 0; i < 8; ++i) r.a[i] = t[i] ? 0xFFFFFFFFu : 0u;
    return r;
}

// Every code decoded at compile time.
inline constexpr std::array<RopAnf, 256> kRopAnf = [] {
    std::array<RopAnf, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = DecodeRopAnf(uint8_t(c));
    return t;
}();

inline uint32_t EvalRopAnf(const RopAnf& r, uint32_t s, uint32_t p, uint32_t d) {
    const uint32_t ps = p & s;
    return r.a[0] ^ (r.a[1] & d) ^ (r.a[2] & s) ^ (r.a[3] & s & d) ^ (r.a[4] & p) ^
           (r.a[5] & p & d) ^ (r.a[6] & ps) ^ (r.a[7] & ps & d);
}

// A two-operand code: T is a 4-bit truth table over (X, D) with result bit
// (2X + D), X being the source or the pattern. The one evaluator of such
// tables (pattern and destination for the ROP words and the line pens);
// Eval2 below is the same table with the code known at compile time, for the
// span runners.
constexpr uint32_t EvalXD(unsigned T, uint32_t x, uint32_t d) {
    const uint32_t m0 = (T & 1) ? 0xFFFFFFFFu : 0u, m1 = (T & 2) ? 0xFFFFFFFFu : 0u;
    const uint32_t m2 = (T & 4) ? 0xFFFFFFFFu : 0u, m3 = (T & 8) ? 0xFFFFFFFFu : 0u;
    return (~x & ~d & m0) | (~x & d & m1) | (x & ~d & m2) | (x & d & m3);
}

// Two-operand tables with the code known at compile time, on words of any
// width (the operations are bitwise).
template <unsigned T, class W>
constexpr W Eval2(W x, W d) {
    static_assert(T < 16);
    if constexpr (T == 0) return W{0};
    else if constexpr (T == 1) return ~(x | d);
    else if constexpr (T == 2) return ~x & d;
    else if constexpr (T == 3) return ~x;
    else if constexpr (T == 4) return x & ~d;
    else if constexpr (T == 5) return ~d;
    else if constexpr (T == 6) return x ^ d;
    else if constexpr (T == 7) return ~(x & d);
    else if constexpr (T == 8) return x & d;
    else if constexpr (T == 9) return ~(x ^ d);
    else if constexpr (T == 10) return d;
    else if constexpr (T == 11) return ~x | d;
    else if constexpr (T == 12) return x;
    else if constexpr (T == 13) return x | ~d;
    else if constexpr (T == 14) return x | d;
    else return ~W{0};
}

// The 4-bit (X, D) table of a pattern code: bits 0, 1, 4, 5 of the ROP3 code.
constexpr unsigned HdTable(uint8_t c) { return (c & 0x03) | ((c >> 2) & 0x0C); }

// Eval2 is EvalXD for every table.
static_assert([] {
    constexpr uint32_t x = 0x0F0F00FFu, d = 0x3333FF00u;
    return Eval2<0>(x, d) == EvalXD(0, x, d) && Eval2<1>(x, d) == EvalXD(1, x, d) &&
           Eval2<2>(x, d) == EvalXD(2, x, d) && Eval2<3>(x, d) == EvalXD(3, x, d) &&
           Eval2<4>(x, d) == EvalXD(4, x, d) && Eval2<5>(x, d) == EvalXD(5, x, d) &&
           Eval2<6>(x, d) == EvalXD(6, x, d) && Eval2<7>(x, d) == EvalXD(7, x, d) &&
           Eval2<8>(x, d) == EvalXD(8, x, d) && Eval2<9>(x, d) == EvalXD(9, x, d) &&
           Eval2<10>(x, d) == EvalXD(10, x, d) && Eval2<11>(x, d) == EvalXD(11, x, d) &&
           Eval2<12>(x, d) == EvalXD(12, x, d) && Eval2<13>(x, d) == EvalXD(13, x, d) &&
           Eval2<14>(x, d) == EvalXD(14, x, d) && Eval2<15>(x, d) == EvalXD(15, x, d);
}());
