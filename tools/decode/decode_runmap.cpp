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

// ORs (or clears) mask into the band's 8-byte word at p, read with its first
// byte on top.
static inline void PaintWord(uint8_t* p, uint64_t mask, bool clear) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    const uint64_t m = std::endian::native == std::endian::little ? __builtin_bswap64(mask) : mask;
    w = clear ? w & ~m : w | m;
    std::memcpy(p, &w, 8);
}

BandDecodeResult DecodeRunMap(std::span<const uint8_t> in, BandShape shape, std::span<uint8_t> band, bool inverted) {
    if (auto r = CheckBandBuffer(shape, band); !r.ok) return r;
    if (!band.empty()) std::memset(band.data(), inverted ? 0xFF : 0x00, band.size());
    const int64_t W = static_cast<int64_t>(shape.rowBytes) * 8;
    const size_t n = in.size();
    int64_t row = 0, start = 0;
    size_t pos = 0;
    const int64_t rows = static_cast<int64_t>(shape.rows);
    const size_t bandBytes = band.size();
    for (;;) {
        if (n - pos < 2) return DecodeFail(pos, std::string(kWhat) + ": stream ends before the end marker");
        const uint8_t b0 = in[pos], b1 = in[pos + 1];
        // The short form of a run inside the band, most tokens, decoded and
        // checked at once; anything else (the end marker, other forms, a
        // token to refuse) goes through the full reading below.
        if (b0 < 0x80 && (b0 & 0x3F) != 0) {
            const unsigned count = b0 & 0x3F;
            const int64_t newRow = row + ((b0 >> 6) & 1);
            const int64_t newStart = start + static_cast<int8_t>(b1);
            if (newStart >= 0 && newStart + count <= W && newRow < rows) {
                // Pixels are painted in the band's 8-byte words counted from
                // its start (never a word that overlaps the one written
                // before without being it, which would stall the next read).
                const auto g = static_cast<uint64_t>(newRow * W + newStart);  // pixel within the band
                const size_t word = static_cast<size_t>(g / 64) * 8;
                const unsigned bit = static_cast<unsigned>(g % 64);
                if (word + 16 <= bandBytes) {
                    if (bit + count <= 64) {
                        PaintWord(band.data() + word, ((uint64_t{1} << count) - 1) << (64 - bit - count), inverted);
                    } else {
                        PaintWord(band.data() + word, ~uint64_t{0} >> bit, inverted);
                        PaintWord(band.data() + word + 8, ~(~uint64_t{0} >> (bit + count - 64)), inverted);
                    }
                } else {
                    PaintRun(band.data() + newRow * static_cast<int64_t>(shape.rowBytes), static_cast<size_t>(newStart),
                             count, inverted);
                }
                row = newRow;
                start = newStart;
                pos += 2;
                continue;
            }
        }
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
                 static_cast<size_t>(count), inverted);
        row = newRow;
        start = newStart;
        pos += len;
    }
    return CheckPadding(in, pos, kWhat);
}
