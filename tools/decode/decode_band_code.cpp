// Band data of the host-based band records, by band code, through the band
// decoders, and the decoded band written into the page.
#include <vector>

#include "tools/decode/band_decode.h"
#include "tools/decode/stream_reader.h"

void DecodeBandCode(uint8_t code, std::span<const uint8_t> data, size_t dataOffset, size_t rows,
                    size_t rowBytes, std::span<uint8_t> band) {
    const BandShape shape{rows, rowBytes};
    BandDecodeResult r;
    switch (code) {
        case 4:  // run map of ink runs
            r = DecodeRunMap(data, shape, band, false);
            break;
        case 13:  // run map of the white runs of an inverted band
            r = DecodeRunMap(data, shape, band, true);
            break;
        case 6:
        case 14:
            r = DecodeRowRunLength(data, shape, band);
            break;
        case 15:
        case 16:
            r = DecodeWordDictionary(data, shape, band);
            break;
        case 17:
            r = DecodeFbb(data, shape, band);
            break;
        case 18:
            r = DecodeLzw77(data, shape, band);
            break;
        default:
            FailAt(dataOffset, "unknown band code " + std::to_string(code));
    }
    if (!r.ok) FailAt(dataOffset + r.offset, "band code " + std::to_string(code) + ": " + r.error);
}

void PlaceBand(DecodeContext& ctx, size_t at, uint8_t code, std::span<const uint8_t> data, size_t dataAt,
               uint64_t index, uint32_t rows, uint32_t width, bool bInverted) {
    const size_t rowBytes = width / 8;
    if (rowBytes * rows > kMaxBandBytes) FailAt(at, "a band of more than " + std::to_string(kMaxBandBytes) + " bytes");
    std::vector<uint8_t> band(rowBytes * rows);
    DecodeBandCode(code, data, dataAt, rows, rowBytes, band);
    if (bInverted)
        for (uint8_t& b : band) b = static_cast<uint8_t>(~b);
    const uint64_t top = index * rows;
    for (uint32_t r = 0; r < rows; ++r) ctx.page.PutRow(at, top + r, 0, band.data() + r * rowBytes, rowBytes, true);
}
