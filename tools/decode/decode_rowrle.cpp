// Row run-length code: every row is a sequence of segments, each behind a
// count of one or two bytes:
//   0x00-0x3F          literal of (first + 1) bytes
//   0x40-0x7F          the next byte 129 - first times
//   0x80-0xBF n        literal of ((first & 0x3F) x 256 + n + 1) bytes
//   0xC0-0xFF n        the next byte 65537 - (first x 256 + n) times
// Segments never cross the end of a row; zero bytes pad the band's code to
// a multiple of 4.
#include <cstring>

#include "tools/decode/band_decode.h"
#include "tools/decode/decode_util.h"

static constexpr const char* kWhat = "row run-length code";

BandDecodeResult DecodeRowRunLength(std::span<const uint8_t> in, BandShape shape, std::span<uint8_t> band) {
    if (auto r = CheckBandBuffer(shape, band); !r.ok) return r;
    const size_t n = in.size();
    size_t pos = 0;
    for (size_t row = 0; row < shape.rows; ++row) {
        uint8_t* out = band.data() + row * shape.rowBytes;
        size_t x = 0;
        while (x < shape.rowBytes) {
            const size_t at = pos;
            if (pos >= n)
                return DecodeFail(pos, std::string(kWhat) + ": stream ends inside row " + std::to_string(row));
            const uint8_t b = in[pos];
            const size_t head = b < 0x80 ? 1 : 2;
            if (n - pos < head + (b >= 0x40 && b < 0x80 ? 1 : 0) + (b >= 0xC0 ? 1 : 0))
                return DecodeFail(pos, std::string(kWhat) + ": segment count is cut short");
            bool repeat = (b & 0x40) != 0;
            size_t len;
            if (b < 0x40)
                len = size_t{b} + 1;
            else if (b < 0x80)
                len = 129 - size_t{b};
            else if (b < 0xC0)
                len = (size_t{b} & 0x3F) * 256 + in[pos + 1] + 1;
            else
                len = 65537 - (size_t{b} * 256 + in[pos + 1]);
            pos += head;
            if (len > shape.rowBytes - x)
                return DecodeFail(at, std::string(kWhat) + ": " + (repeat ? "repeat" : "literal") + " of " +
                                          std::to_string(len) + " bytes passes the end of row " +
                                          std::to_string(row));
            if (repeat) {
                std::memset(out + x, in[pos], len);
                pos += 1;
            } else {
                if (n - pos < len)
                    return DecodeFail(at, std::string(kWhat) + ": literal of " + std::to_string(len) +
                                              " bytes is cut short by the end of the stream");
                std::memcpy(out + x, in.data() + pos, len);
                pos += len;
            }
            x += len;
        }
    }
    return CheckPadding(in, pos, kWhat);
}
