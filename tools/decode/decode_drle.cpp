// DRLE, the code of the vector path's bitmap bands: the band is one bit
// stream (row padding included) made of steps, each a run of zeros then a
// run of ones. Codes, read most significant bit first from big-endian
// 32-bit words:
//   "10"              the previous step again (at the start: 0 zeros, 31 ones)
//   "0" z(5) o(5)     a step of z zeros and o ones
// The codes fill exactly the band's bits. After the word holding the last
// code: when the code did not end at a word boundary and that word is not
// zero, eight zero bytes follow; otherwise one more zero word follows,
// unless the last word, partly used and zero, was itself the end.
#include "tools/decode/band_decode.h"
#include "tools/decode/decode_util.h"

static constexpr const char* kWhat = "DRLE";

static uint32_t Word(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

BandDecodeResult DecodeDrle(std::span<const uint8_t> in, BandShape shape, std::span<uint8_t> band) {
    if (auto r = CheckBandBuffer(shape, band); !r.ok) return r;
    for (uint8_t& b : band) b = 0;
    const uint64_t total = uint64_t{shape.Bytes()} * 8;
    const uint64_t inBits = uint64_t{in.size()} * 8;
    uint64_t bit = 0;  // read position in the stream, in bits
    uint64_t out = 0;  // bits of the band written
    auto read = [&](unsigned n) {
        uint32_t v = 0;
        for (unsigned i = 0; i < n; ++i, ++bit) v = (v << 1) | ((in[bit / 8] >> (7 - bit % 8)) & 1);
        return v;
    };
    uint32_t zeros = 0, ones = 31;
    while (out < total) {
        const size_t at = size_t(bit / 8);
        if (bit + 2 > inBits) return DecodeFail(at, std::string(kWhat) + ": the code ends before the band is full");
        if (read(1) == 1) {
            if (read(1) != 0) return DecodeFail(at, std::string(kWhat) + ": code \"11\" is not a step");
        } else {
            if (bit + 10 > inBits) return DecodeFail(at, std::string(kWhat) + ": a step code is cut short");
            zeros = read(5);
            ones = read(5);
        }
        if (out + zeros + ones > total)
            return DecodeFail(at, std::string(kWhat) + ": a step of " + std::to_string(zeros) + " zeros and " +
                                      std::to_string(ones) + " ones passes the end of the band");
        out += zeros;
        for (uint32_t i = 0; i < ones; ++i, ++out) band[out / 8] |= uint8_t(0x80 >> (out % 8));
    }
    // The end of the stream.
    const uint64_t used = (bit + 31) / 32 * 4;  // bytes of the words read
    if (used > in.size()) return DecodeFail(in.size(), std::string(kWhat) + ": the last code word is cut short");
    const bool partial = bit % 32 != 0;
    const bool lastZero = used >= 4 && Word(in.data() + used - 4) == 0;
    size_t expect = used;
    if (bit == 0 || !partial)
        expect += 4;  // a zero word
    else if (!lastZero)
        expect += 8;  // eight zero bytes behind the last word
    if (partial) {
        const uint32_t last = Word(in.data() + used - 4);
        if (last & (0xFFFFFFFFu >> (bit % 32)))
            return DecodeFail(size_t(used - 4), std::string(kWhat) + ": bits after the last code are not zero");
    }
    if (in.size() < expect) return DecodeFail(in.size(), std::string(kWhat) + ": the end of the code is missing");
    for (size_t i = size_t(used); i < expect; ++i)
        if (in[i] != 0) return DecodeFail(i, std::string(kWhat) + ": the end of the code is not zero");
    if (in.size() != expect) return DecodeFail(expect, std::string(kWhat) + ": bytes after the end of the code");
    return {};
}
