// Word-at-a-time byte scans shared by the band codes: how far two byte
// strings agree, and how far one byte value repeats.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Index, in memory order, of the first nonzero byte of a nonzero word
// loaded from memory.
inline size_t FirstNonzeroByte(uint64_t x) {
    if constexpr (std::endian::native == std::endian::little)
        return static_cast<size_t>(std::countr_zero(x)) / 8;
    else
        return static_cast<size_t>(std::countl_zero(x)) / 8;
}

inline uint64_t LoadWord64(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// Bytes from the start on that a and b share, at most n; reads no byte at
// or past a + n, b + n.
inline size_t MatchLength(const uint8_t* a, const uint8_t* b, size_t n) {
    size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        const uint64_t x = LoadWord64(a + k) ^ LoadWord64(b + k);
        if (x != 0) return k + FirstNonzeroByte(x);
    }
    while (k < n && a[k] == b[k]) ++k;
    return k;
}

// Bytes equal to v from p on, at most n; reads no byte at or past p + n.
inline size_t RunLength(const uint8_t* p, uint8_t v, size_t n) {
    const uint64_t pattern = 0x0101010101010101ull * v;
    size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        const uint64_t x = LoadWord64(p + k) ^ pattern;
        if (x != 0) return k + FirstNonzeroByte(x);
    }
    while (k < n && p[k] == v) ++k;
    return k;
}
