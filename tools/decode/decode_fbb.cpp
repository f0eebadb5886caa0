// FBB predictive code. Header: 0x09ABCDEF, then the prefix length P (0 to
// 128) or 0xFFFFFFFF for a raw band (row order) behind the header. Else: 64
// distances (u16, 1 to 2048), the first P bytes of the band in column order
// as they are, then tokens until the band is complete:
//   0nnnnnnn + n+1 bytes      literal run
//   1lllllll LLiiiiii         3 + l + 128 LL bytes copied from distance i
//                             of the list back (the copy may overlap itself)
#include <cstring>
#include <vector>

#include "tools/decode/band_decode.h"
#include "tools/decode/decode_util.h"

static constexpr const char* kWhat = "FBB";
static constexpr uint32_t kMagic = 0x09ABCDEF;

BandDecodeResult DecodeFbb(std::span<const uint8_t> in, BandShape shape, std::span<uint8_t> band) {
    if (auto r = CheckBandBuffer(shape, band); !r.ok) return r;
    PredictiveHeader h;
    if (auto r = ReadPredictiveHeader(in, kWhat, h); !r.ok) return r;
    if (h.magic != kMagic) return DecodeFail(0, std::string(kWhat) + ": not an FBB stream (first word is not 0x09ABCDEF)");
    if (h.second == kRawBandMarker) return ReadRawBand(in, kWhat, band);

    const size_t S = shape.Bytes(), n = in.size();
    const size_t P = h.second;
    if (P > 128) return DecodeFail(4, std::string(kWhat) + ": prefix of " + std::to_string(P) + " bytes, more than 128");
    if (P > S) return DecodeFail(4, std::string(kWhat) + ": prefix of " + std::to_string(P) + " bytes is longer than the band");
    if (n < 8 + 128) return DecodeFail(n, std::string(kWhat) + ": stream ends inside the distance list");
    size_t dist[64];
    for (size_t j = 0; j < 64; ++j) {
        dist[j] = in[8 + 2 * j] | (size_t{in[9 + 2 * j]} << 8);
        if (dist[j] < 1 || dist[j] > 2048)
            return DecodeFail(8 + 2 * j, std::string(kWhat) + ": distance " + std::to_string(dist[j]) +
                                             " is outside 1 to 2048");
    }
    size_t pos = 8 + 128;
    if (n - pos < P) return DecodeFail(n, std::string(kWhat) + ": stream ends inside the prefix");
    std::vector<uint8_t> data(S);
    if (P) std::memcpy(data.data(), in.data() + pos, P);
    pos += P;

    size_t q = P;
    while (q < S) {
        if (pos >= n)
            return DecodeFail(pos, std::string(kWhat) + ": stream ends after " + std::to_string(q) + " of " +
                                       std::to_string(S) + " bytes");
        const uint8_t b = in[pos];
        if (b < 0x80) {
            const size_t len = size_t{b} + 1;
            if (n - pos - 1 < len) return DecodeFail(pos, std::string(kWhat) + ": literal run is cut short");
            if (len > S - q) return DecodeFail(pos, std::string(kWhat) + ": literal run passes the end of the band");
            std::memcpy(data.data() + q, in.data() + pos + 1, len);
            pos += 1 + len;
            q += len;
            continue;
        }
        if (n - pos < 2) return DecodeFail(pos, std::string(kWhat) + ": match is cut short");
        const uint8_t b1 = in[pos + 1];
        const size_t len = 3 + (b & 0x7F) + 128 * (size_t{b1} >> 6);
        const size_t d = dist[b1 & 0x3F];
        if (d > q)
            return DecodeFail(pos, std::string(kWhat) + ": match " + std::to_string(d) + " bytes back from byte " +
                                       std::to_string(q) + " reaches before the start of the band");
        if (len > S - q) return DecodeFail(pos, std::string(kWhat) + ": match passes the end of the band");
        // The copy may overlap itself: a distance of 1 repeats one byte, one
        // of 8 or more copies whole words of bytes already there.
        // (Read through a pointer to the source, d bytes back: an index
        // k - d would wrap below zero.)
        uint8_t* dst = data.data() + q;
        const uint8_t* src = dst - d;
        if (d == 1) {
            std::memset(dst, dst[-1], len);
        } else if (d >= 8) {
            size_t k = 0;
            for (; k + 8 <= len; k += 8) std::memcpy(dst + k, src + k, 8);
            for (; k < len; ++k) dst[k] = src[k];
        } else {
            for (size_t k = 0; k < len; ++k) dst[k] = src[k];
        }
        pos += 2;
        q += len;
    }
    if (pos != n)
        return DecodeFail(pos, std::string(kWhat) + ": " + std::to_string(n - pos) + " bytes after the end of the band");
    ColumnsToRows(data.data(), shape, band.data());
    return {};
}
