// Word dictionary code: the band's bytes in column order (every row's byte
// of column 0, then column 1, ...) as 32-bit little-endian words, the last
// one completed with zero bytes. Each code byte:
//   0-252   the word at that position of a 253-word table (all zero at first)
//   0xFE    the four bytes that follow are the word (low byte first); it is
//           stored at the insertion position, which runs 0, 1, ..., 252, 0, ...
//   0xFF    end of the band; zero bytes pad the code to a multiple of 4
#include <cstring>
#include <memory>

#include "tools/decode/band_decode.h"
#include "tools/decode/decode_util.h"

static constexpr const char* kWhat = "word dictionary";

BandDecodeResult DecodeWordDictionary(std::span<const uint8_t> in, BandShape shape, std::span<uint8_t> band) {
    if (auto r = CheckBandBuffer(shape, band); !r.ok) return r;
    const size_t words = (shape.Bytes() + 3) / 4;
    std::unique_ptr<uint8_t[]> columns(new uint8_t[words * 4]);
    uint8_t table[253][4] = {};  // the words, low byte first
    size_t insert = 0, w = 0, pos = 0;
    const size_t n = in.size();
    for (;;) {
        // Eight equal codes of a table position in a row (the columns of a
        // page's white) are eight copies of one word.
        if (n - pos >= 8 && words - w >= 8) {
            uint64_t codes;
            std::memcpy(&codes, in.data() + pos, 8);
            const uint8_t c = in[pos];
            if (c < 253 && codes == 0x0101010101010101ull * c) {
                uint8_t* out = columns.get() + 4 * w;
                for (int k = 0; k < 8; ++k) std::memcpy(out + 4 * k, table[c], 4);
                pos += 8;
                w += 8;
                continue;
            }
        }
        if (pos >= n) return DecodeFail(pos, std::string(kWhat) + ": stream ends before the end byte");
        const uint8_t c = in[pos];
        if (c == 0xFF) {
            if (w < words)
                return DecodeFail(pos, std::string(kWhat) + ": band ends after " + std::to_string(w) + " of " +
                                           std::to_string(words) + " words");
            ++pos;
            break;
        }
        if (w == words)
            return DecodeFail(pos, std::string(kWhat) + ": more than the band's " + std::to_string(words) + " words");
        uint8_t* out = columns.get() + 4 * w;
        if (c == 0xFE) {
            if (n - pos < 5) return DecodeFail(pos, std::string(kWhat) + ": new word is cut short");
            std::memcpy(table[insert], in.data() + pos + 1, 4);
            std::memcpy(out, table[insert], 4);
            insert = insert == 252 ? 0 : insert + 1;
            pos += 5;
        } else if (c == 253) {
            return DecodeFail(pos, std::string(kWhat) + ": code 253 is past the 253-word table");
        } else {
            std::memcpy(out, table[c], 4);
            ++pos;
        }
        ++w;
    }
    ColumnsToRows(columns.get(), shape, band.data());
    return CheckPadding(in, pos, kWhat);
}
