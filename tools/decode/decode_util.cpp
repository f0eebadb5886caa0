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
    for (size_t c = 0; c < shape.rowBytes; ++c) {
        const uint8_t* col = columns + c * shape.rows;
        for (size_t r = 0; r < shape.rows; ++r) band[r * shape.rowBytes + c] = col[r];
    }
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

BandDecodeResult CopyRawBand(std::span<const uint8_t> stream, const char* what, std::span<uint8_t> band) {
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
