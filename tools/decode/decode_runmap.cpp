// Run map: tokens of a run each (row advance A, start delta D, length N,
// relative to the previous token's row and first pixel; the first relative
// to row 0, pixel 0), then 00 00, then 00 00 when needed to reach a multiple
// of 4 bytes.
//   0 a nnnnnn  dddddddd                      A = a, N < 64, D signed byte
//   10 D(14)    10 AA NNNN  NNNNNNNN          D signed 14 bits, A < 4, N 12 bits
//   11 s P(29)  11 N(14)                      P = position change (signed 30 bits)
//                                             in pixels of the band read row by row
#include <bit>
#include <cstring>

#include "core/bytes.h"
#include "tools/decode/band_decode.h"
#include "tools/decode/decode_util.h"

static constexpr const char* kWhat = "run map";

// Sets (or clears) pixels [start, start + count) of a row: the partial
// bytes at either end by a mask, the whole bytes between them at once.
static void PaintRun(uint8_t* row, size_t start, size_t count, bool clear) {
    if (count == 0) return;
    const size_t end = start + count, first = start / 8, last = (end - 1) / 8;
    const uint8_t headMask = static_cast<uint8_t>(0xFF >> (start % 8));
    const uint8_t tailMask = static_cast<uint8_t>(0xFF << (7 - (end - 1) % 8));
    auto apply = [&](size_t i, uint8_t mask) { row[i] = clear ? row[i] & ~mask : row[i] | mask; };
    if (first == last) {
        apply(first, headMask & tailMask);
        return;
    }
    apply(first, headMask);
    if (last > first + 1) std::memset(row + first + 1, clear ? 0x00 : 0xFF, last - first - 1);
    apply(last, tailMask);
}

// Masks of the 8-byte band words in memory order (built from words read
// with their first byte on top), for a run of pixels bit..end - 1 of two
// words from the top of the first (bit < 64, end <= 126): kFrom[bit] ^
// kPast[end] in the first word, kInto[end] in the second. A mask painting
// white holds the pixels it leaves, so every run is one AND or one OR.
struct RunMasks {
    uint64_t aFrom[64], aPast[127], aInto[127];
};
constexpr uint64_t InMemoryOrder(uint64_t topFirst) {
    return std::endian::native == std::endian::little ? __builtin_bswap64(topFirst) : topFirst;
}
template <bool kClear>
constexpr RunMasks MakeRunMasks() {
    RunMasks m{};
    for (unsigned i = 0; i < 64; ++i) m.aFrom[i] = InMemoryOrder(~uint64_t{0} >> i);
    for (unsigned e = 0; e < 127; ++e) {
        const uint64_t past = e < 64 ? ~uint64_t{0} >> e : 0;
        const uint64_t into = e > 64 ? ~(~uint64_t{0} >> (e - 64)) : 0;
        m.aPast[e] = InMemoryOrder(kClear ? ~past : past);
        m.aInto[e] = InMemoryOrder(kClear ? ~into : into);
    }
    return m;
}
template <bool kClear>
constexpr RunMasks kRunMasks = MakeRunMasks<kClear>();

template <bool kClear>
inline void PaintWord(uint8_t* p, uint64_t mask) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    w = kClear ? w & mask : w | mask;
    std::memcpy(p, &w, 8);
}

// Paints the runs of fewer than 64 pixels (2-byte tokens, and 4-byte ones)
// that lie inside the band and leave 16 bytes of it from their word on,
// from in[pos] until another token comes (a longer run, a 6-byte token, the
// end marker, one to refuse, one near the band's end or the stream's), which
// it leaves to the full reading. Each run is painted into the two 8-byte
// words of the band from the one holding its first pixel, counted from the
// band's start (never a word that overlaps one written before without being
// it, which would stall the next read); the second word's mask is empty when
// the run ends in the first, so that no branch depends on where a run ends.
template <bool kClear>
static void PaintShortRuns(const uint8_t* in, size_t n, size_t& pos, int64_t& row, int64_t& start, uint64_t W,
                           uint8_t* band, size_t bandBytes) {
    // Rows of 64 pixels at least, so that a run's count is at most W; four
    // bytes of stream at every token read here.
    if (bandBytes < 16 || W < 64 || n < 4) return;
    const RunMasks& masks = kRunMasks<kClear>;
    const size_t lastWord = bandBytes - 16;
    const uint8_t* s = in + pos;
    const uint8_t* const sEnd = in + n - 3;
    int64_t x = start;
    uint64_t rowFirst = static_cast<uint64_t>(row) * W;  // the row's first pixel within the band
    while (s < sEnd) {
        const unsigned b0 = s[0];
        unsigned count, advance, len;
        int64_t delta;
        if (b0 < 0x80) {
            count = b0 & 0x3F;
            advance = b0 >> 6;
            delta = static_cast<int8_t>(s[1]);
            len = 2;
        } else {
            const unsigned b2 = s[2];
            if (b0 >= 0xC0 || (b2 & 0xCF) != 0x80) break;  // a 6-byte token, or 256 pixels or more
            count = s[3];
            advance = (b2 >> 4) & 3;
            // The 14-bit delta, its sign moved to the top of the word.
            delta = static_cast<int16_t>(static_cast<uint16_t>(((b0 << 8) | s[1]) << 2)) >> 2;
            len = 4;
        }
        if (count - 1 >= 63) break;  // no pixels, or 64 and more
        const int64_t newStart = x + delta;
        // Inside its row (a start before it is a huge unsigned value).
        if (static_cast<uint64_t>(newStart) > W - count) break;
        const uint64_t newFirst = rowFirst + advance * W;
        const uint64_t g = newFirst + static_cast<uint64_t>(newStart);  // pixel within the band
        const size_t word = static_cast<size_t>(g / 64) * 8;
        // Inside the band's rows too: the pixel lies before its last 16 bytes.
        if (word > lastWord) break;
        const unsigned bit = static_cast<unsigned>(g % 64), end = bit + count;
        PaintWord<kClear>(band + word, masks.aFrom[bit] ^ masks.aPast[end]);
        PaintWord<kClear>(band + word + 8, masks.aInto[end]);
        x = newStart;
        rowFirst = newFirst;
        s += len;
    }
    pos = static_cast<size_t>(s - in);
    row = static_cast<int64_t>(rowFirst / W);
    start = x;
}

template <bool kClear>
static BandDecodeResult Decode(std::span<const uint8_t> in, BandShape shape, std::span<uint8_t> band) {
    if (auto r = CheckBandBuffer(shape, band); !r.ok) return r;
    if (!band.empty()) std::memset(band.data(), kClear ? 0xFF : 0x00, band.size());
    const int64_t W = static_cast<int64_t>(shape.rowBytes) * 8;
    const size_t n = in.size();
    int64_t row = 0, start = 0;
    size_t pos = 0;
    const size_t bandBytes = band.size();
    for (;;) {
        // Most tokens are runs of fewer than 64 pixels inside the band,
        // decoded and checked at once; anything else (the end marker, longer
        // runs, 6-byte tokens, a token to refuse, a run near the band's end)
        // goes through the full reading below.
        PaintShortRuns<kClear>(in.data(), n, pos, row, start, static_cast<uint64_t>(W), band.data(), bandBytes);
        if (n - pos < 2) return DecodeFail(pos, std::string(kWhat) + ": stream ends before the end marker");
        const uint8_t b0 = in[pos], b1 = in[pos + 1];
        int64_t newRow, newStart, count;
        size_t len;
        if (b0 < 0x80) {
            if (b0 == 0 && b1 == 0) {
                pos += 2;
                break;
            }
            len = 2;
            count = b0 & 0x3F;
            newRow = row + ((b0 >> 6) & 1);
            newStart = start + static_cast<int8_t>(b1);
        } else if ((b0 & 0xC0) == 0x80) {
            len = 4;
            if (n - pos < len) return DecodeFail(pos, std::string(kWhat) + ": token is cut short");
            const uint8_t b2 = in[pos + 2], b3 = in[pos + 3];
            if ((b2 & 0xC0) != 0x80)
                return DecodeFail(pos + 2, std::string(kWhat) + ": third byte of a 4-byte token must begin with bits 10");
            int64_t d = ((int64_t{b0} & 0x3F) << 8) | b1;
            if (d >= 0x2000) d -= 0x4000;
            count = ((int64_t{b2} & 0x0F) << 8) | b3;
            newRow = row + ((b2 >> 4) & 3);
            newStart = start + d;
        } else {
            len = 6;
            if (n - pos < len) return DecodeFail(pos, std::string(kWhat) + ": token is cut short");
            const uint8_t b4 = in[pos + 4], b5 = in[pos + 5];
            if ((b4 & 0xC0) != 0xC0)
                return DecodeFail(pos + 4, std::string(kWhat) + ": fifth byte of a 6-byte token must begin with bits 11");
            const uint32_t v = GetBE32(in.data() + pos);
            int64_t P = v & 0x1FFFFFFF;
            if (v & 0x20000000) P -= 0x20000000;
            count = ((int64_t{b4} & 0x3F) << 8) | b5;
            const int64_t abs = row * W + start + P;
            if (abs < 0) return DecodeFail(pos, std::string(kWhat) + ": run lies before the start of the band");
            if (W == 0) return DecodeFail(pos, std::string(kWhat) + ": run in a band of empty rows");
            newRow = abs / W;
            newStart = abs % W;
        }
        if (count == 0) return DecodeFail(pos, std::string(kWhat) + ": token of a run of no pixels");
        if (newStart < 0 || newStart >= W)
            return DecodeFail(pos, std::string(kWhat) + ": run starts at pixel " + std::to_string(newStart) +
                                       ", outside its row of " + std::to_string(W) + " pixels");
        if (newRow >= static_cast<int64_t>(shape.rows))
            return DecodeFail(pos, std::string(kWhat) + ": run in row " + std::to_string(newRow) +
                                       ", past the band's " + std::to_string(shape.rows) + " rows");
        if (newStart + count > W)
            return DecodeFail(pos, std::string(kWhat) + ": run of " + std::to_string(count) + " pixels from pixel " +
                                       std::to_string(newStart) + " passes the end of row " +
                                       std::to_string(newRow));
        PaintRun(band.data() + newRow * static_cast<int64_t>(shape.rowBytes), static_cast<size_t>(newStart),
                 static_cast<size_t>(count), kClear);
        row = newRow;
        start = newStart;
        pos += len;
    }
    return CheckPadding(in, pos, kWhat);
}

BandDecodeResult DecodeRunMap(std::span<const uint8_t> in, BandShape shape, std::span<uint8_t> band, bool inverted) {
    return inverted ? Decode<true>(in, shape, band) : Decode<false>(in, shape, band);
}
