// LZW77 predictive code. Header: 0x29ABCDEF (the band in column order) or
// 0x19ABCDEF (in row order), then the length of the code data, or
// 0xFFFFFFFF for a raw band (row order) behind the header.
// Code data: 12-bit codes, most significant bit first, two in three bytes.
// Codes below 256 are bytes; every code after the first defines the next
// free code (256 up to 4095, never cleared) as the previous code's string
// plus the first byte of this one's. A last unpaired code is followed by
// four zero bits and a zero byte.
#include <cstring>
#include <vector>

#include "tools/decode/band_decode.h"
#include "tools/decode/decode_util.h"

static constexpr const char* kWhat = "LZW77";

namespace {

// A code's string lies already decoded in the band: it was written where
// its previous code's string starts, one byte longer.
struct Entry {
    uint32_t at;      // where the string was first decoded (codes below 256: none)
    uint32_t length;
};

}  // namespace

BandDecodeResult DecodeLzw77(std::span<const uint8_t> in, BandShape shape, std::span<uint8_t> band) {
    if (auto r = CheckBandBuffer(shape, band); !r.ok) return r;
    PredictiveHeader h;
    if (auto r = ReadPredictiveHeader(in, kWhat, h); !r.ok) return r;
    bool columns;
    if (h.magic == 0x29ABCDEF)
        columns = true;
    else if (h.magic == 0x19ABCDEF)
        columns = false;
    else
        return DecodeFail(0, std::string(kWhat) + ": not an LZW77 stream (first word is neither 0x29ABCDEF nor 0x19ABCDEF)");
    if (h.second == kRawBandMarker) return ReadRawBand(in, kWhat, band);

    const size_t L = h.second;
    if (in.size() - 8 < L)
        return DecodeFail(in.size(), std::string(kWhat) + ": code data is cut short: " + std::to_string(in.size() - 8) +
                                         " of " + std::to_string(L) + " bytes");
    if (in.size() - 8 > L) return DecodeFail(8 + L, std::string(kWhat) + ": data after the code data");
    const uint8_t* code = in.data() + 8;

    const size_t S = shape.Bytes();
    std::vector<uint8_t> data(S);
    std::vector<Entry> dict(4096);
    for (unsigned c = 0; c < 256; ++c) dict[c] = {0, 1};
    unsigned next = 256;
    int prev = -1;
    size_t prevAt = 0;  // where the previous code's string was decoded
    size_t q = 0, k = 0;  // bytes of the band decoded, codes read
    while (q < S) {
        const size_t bit = 12 * k, at = 8 + bit / 8;
        if (bit + 12 > 8 * L)
            return DecodeFail(8 + L, std::string(kWhat) + ": codes end after " + std::to_string(q) + " of " +
                                         std::to_string(S) + " bytes");
        const uint8_t* p = code + bit / 8;
        const unsigned c = k % 2 == 0 ? (unsigned{p[0]} << 4) | (p[1] >> 4) : ((unsigned{p[0]} & 0x0F) << 8) | p[1];
        ++k;
        size_t len;
        if (prev < 0) {
            if (c > 255) return DecodeFail(at, std::string(kWhat) + ": first code " + std::to_string(c) + " is not a byte");
            len = 1;
        } else if (c < next) {
            len = dict[c].length;
        } else if (c == next && next <= 4095) {
            len = dict[prev].length + 1;
        } else {
            return DecodeFail(at, std::string(kWhat) + ": code " + std::to_string(c) +
                                      " is past the dictionary (next code " + std::to_string(next) + ")");
        }
        if (len > S - q) return DecodeFail(at, std::string(kWhat) + ": code " + std::to_string(c) + " passes the end of the band");
        // Copy the string from where it was decoded before. The code being
        // defined (the previous string and its own first byte) starts where
        // the previous string does and runs into the bytes it writes: it is
        // the previous string copied whole, then that string's first byte.
        if (c < 256) {
            data[q] = static_cast<uint8_t>(c);
        } else {
            const size_t from = c == next ? prevAt : dict[c].at;
            if (from + len <= q) {
                std::memcpy(data.data() + q, data.data() + from, len);
            } else if (from + len - 1 <= q) {
                std::memcpy(data.data() + q, data.data() + from, len - 1);
                data[q + len - 1] = data[from];
            } else {
                for (size_t i = 0; i < len; ++i) data[q + i] = data[from + i];
            }
        }
        if (prev >= 0 && next <= 4095) {
            dict[next] = {static_cast<uint32_t>(prevAt), dict[prev].length + 1};
            ++next;
        }
        prev = static_cast<int>(c);
        prevAt = q;
        q += len;
    }
    // The codes fill whole byte triples; an unpaired last code is padded.
    const size_t used = k % 2 == 0 ? 3 * k / 2 : 3 * (k - 1) / 2 + 3;
    if (L > used) return DecodeFail(8 + used, std::string(kWhat) + ": data after the last code");
    if (L < used) return DecodeFail(8 + L, std::string(kWhat) + ": padding after the last code is cut short");
    if (k % 2 == 1 && ((code[used - 2] & 0x0F) != 0 || code[used - 1] != 0))
        return DecodeFail(8 + used - 2, std::string(kWhat) + ": padding after the last code is not zero");
    if (columns)
        ColumnsToRows(data.data(), shape, band.data());
    else if (S)
        std::memcpy(band.data(), data.data(), S);
    return {};
}
