#include "tools/decode/decode_util.h"

#include <bit>
#include <cstring>

#include "core/bytes.h"

BandDecodeResult CheckBandBuffer(BandShape shape, std::span<uint8_t> band) {
    if (band.size() != shape.Bytes())
        return DecodeFail(0, "band buffer of " + std::to_string(band.size()) + " bytes for a band of " +
                                 std::to_string(shape.Bytes()));
    return {};
}

namespace {

// Eight bytes as a number with byte k in bits 8k..8k+7, on any machine.
uint64_t Load8(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
}
void Store8(uint8_t* p, uint64_t w) {
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    std::memcpy(p, &w, 8);
}

// Transposes the 8 x 8 byte matrix a (line i in a[i], byte j of it in bits
// 8j..8j+7) in three rounds that swap 1-, 2- and 4-byte blocks.
void Transpose8x8(uint64_t a[8]) {
    for (int i = 0; i < 8; i += 2) {
        const uint64_t t = ((a[i] >> 8) ^ a[i + 1]) & 0x00FF00FF00FF00FFull;
        a[i + 1] ^= t;
        a[i] ^= t << 8;
    }
    for (int i : {0, 1, 4, 5}) {
        const uint64_t t = ((a[i] >> 16) ^ a[i + 2]) & 0x0000FFFF0000FFFFull;
        a[i + 2] ^= t;
        a[i] ^= t << 16;
    }
    for (int i = 0; i < 4; ++i) {
        const uint64_t t = ((a[i] >> 32) ^ a[i + 4]) & 0x00000000FFFFFFFFull;
        a[i + 4] ^= t;
        a[i] ^= t << 32;
    }
}

}  // namespace

void ColumnsToRows(const uint8_t* columns, BandShape shape, uint8_t* band) {
    // Blocks of 8 columns by 8 rows: eight loads of eight bytes of a column,
    // one 8 x 8 transposition, eight stores of eight bytes of a row. The
    // rows and columns past the last whole block go a byte at a time.
    const size_t rows = shape.rows, rowBytes = shape.rowBytes;
    const size_t rows8 = rows & ~size_t{7}, cols8 = rowBytes & ~size_t{7};
    for (size_t c = 0; c < cols8; c += 8) {
        for (size_t r = 0; r < rows8; r += 8) {
            uint64_t a[8];
            for (size_t k = 0; k < 8; ++k) a[k] = Load8(columns + (c + k) * rows + r);
            Transpose8x8(a);
            for (size_t k = 0; k < 8; ++k) Store8(band + (r + k) * rowBytes + c, a[k]);
        }
        for (size_t r = rows8; r < rows; ++r)
            for (size_t k = 0; k < 8; ++k) band[r * rowBytes + c + k] = columns[(c + k) * rows + r];
    }
    for (size_t c = cols8; c < rowBytes; ++c)
        for (size_t r = 0; r < rows; ++r) band[r * rowBytes + c] = columns[c * rows + r];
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
