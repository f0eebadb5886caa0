#include "tools/decode/decode_util.h"

#include <cstring>

#include "core/bytes.h"

BandDecodeResult CheckBandBuffer(BandShape shape, std::span<uint8_t> band) {
    if (band.size() != shape.Bytes())
        return DecodeFail(0, "band buffer of " + std::to_string(band.size()) + " bytes for a band of " +
                                 std::to_string(shape.Bytes()));
    return {};
}

void ColumnsToRows(const uint8_t* columns, BandShape shape, uint8_t* band) {
    // Eight rows at a time: eight bytes of each column are read together,
    // eight rows are written side by side.
    const size_t rows = shape.rows, rowBytes = shape.rowBytes;
    size_t r0 = 0;
    for (; r0 + 8 <= rows; r0 += 8)
        for (size_t c = 0; c < rowBytes; ++c) {
            const uint8_t* col = columns + c * rows + r0;
            uint8_t* out = band + r0 * rowBytes + c;
            for (size_t k = 0; k < 8; ++k) out[k * rowBytes] = col[k];
        }
    for (size_t r = r0; r < rows; ++r)
        for (size_t c = 0; c < rowBytes; ++c) band[r * rowBytes + c] = columns[c * rows + r];
}

BandDecodeResult CheckPadding(std::span<const uint8_t> stream, size_t offset, const char* what) {
    size_t end = (offset + 3) & ~size_t{3};
    if (stream.size() < end)
        return DecodeFail(stream.size(), std::string(what) + ": stream ends inside the padding to 4 bytes");
    for (size_t i = offset; i < end; ++i)
        if (stream[i] != 0) return DecodeFail(i, std::string(what) + ": padding byte is not zero");
    if (stream.size() > end)
        return DecodeFail(end, std::string(what) + ": " + std::to_string(stream.size() - end) +
                                   " bytes after the end of the band");
    return {};
}

BandDecodeResult ReadPredictiveHeader(std::span<const uint8_t> stream, const char* what, PredictiveHeader& header) {
    if (stream.size() < 8)
        return DecodeFail(stream.size(), std::string(what) + ": stream of " + std::to_string(stream.size()) +
                                             " bytes is shorter than its 8-byte header");
    header.magic = GetLE32(stream.data());
    header.second = GetLE32(stream.data() + 4);
    return {};
}

BandDecodeResult ReadRawBand(std::span<const uint8_t> stream, const char* what, std::span<uint8_t> band) {
    const size_t want = 8 + band.size();
    if (stream.size() < want)
        return DecodeFail(stream.size(), std::string(what) + ": raw band is cut short: " +
                                             std::to_string(stream.size() - 8) + " of " +
                                             std::to_string(band.size()) + " bytes");
    if (stream.size() > want)
        return DecodeFail(want, std::string(what) + ": data after the raw band");
    if (!band.empty()) std::memcpy(band.data(), stream.data() + 8, band.size());
    return {};
}
