/*
 * Lets the tests drive each band code through one interface: name it, size its output area,
 * encode, measure and decode. A test makes a band with MakeBand, or brings its own, passes it to
 * EncodeBand, and gives the resulting bytes to DecodeBand with the same code, rows and rowBytes
 * for comparison. The shape has to be passed again because the decoders take it as an argument.
 * The functions share no state, so calls depend only on their arguments.
 */
#include "tests/common/band_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "codec/band_codes.h"

const char* BandCodeName(BandCode code) {
    switch (code) {
        case BandCode::RowRle: return "rowrle";
        case BandCode::RunMap: return "runmap";
        case BandCode::RunMapInverted: return "runmap-inverted";
        case BandCode::Dict: return "dict";
        case BandCode::Fbb: return "fbb";
        case BandCode::Lzw77: return "lzw77";
        case BandCode::Lzw77Plain: return "lzw77-plain";
    }
    // With no default in the switch, compilers can warn when a new enumerator lacks a name; only a
    // value outside the enumerators gets here.
    return "?";
}

size_t BandBound(BandCode code, uint16_t rows, uint16_t rowBytes) {
    switch (code) {
        case BandCode::RowRle: return FrameTiffCompBound(rows, rowBytes);
        case BandCode::RunMap:
        case BandCode::RunMapInverted: return Bmp2RunBound(rows, rowBytes);
        case BandCode::Dict: return CompSldcBound(rows, rowBytes);
        case BandCode::Fbb: return XORFBBBound(rows, rowBytes);
        // Both LZW77 forms share one bound.
        default: return XORLZW77Bound(rows, rowBytes);
    }
}

// Runs one coder into an area of exactly the requested capacity, or of the code's own bound when
// capacity is kBandBound. A negative length is passed on with bytes left unfilled, so callers
// check length before decoding.
CodedBand EncodeBand(BandCode code, const std::vector<uint8_t>& band, uint16_t rows, uint16_t rowBytes, int search,
                     FBBSTATE* fbb, size_t capacity) {
    constexpr size_t kGuard = 64;
    constexpr uint8_t kGuardByte = 0xA5;
    const size_t bound = capacity == kBandBound ? BandBound(code, rows, rowBytes) : capacity;
    // The guard bytes sit directly behind the area, and the coder's span ends before them, so a
    // write just past the end changes the pattern instead of corrupting the heap.
    std::vector<uint8_t> buffer(bound + kGuard, kGuardByte);
    const std::span<uint8_t> out(buffer.data(), bound);
    FBBSTATE fresh{};
    std::vector<uint8_t> work;
    CodedBand coded;
    switch (code) {
        case BandCode::RowRle: coded.length = FrameTiffComp(out, band.data(), rows, rowBytes, 0); break;
        case BandCode::RunMap: coded.length = bmp2run(out, band.data(), rows, rowBytes, 0); break;
        case BandCode::RunMapInverted:
            coded.length = bmp2run(out, band.data(), rows, rowBytes, kRunInvert);
            break;
        case BandCode::Dict: coded.length = comp_sldc(out, band.data(), rows, rowBytes); break;
        case BandCode::Fbb:
            work.resize(XORFBBWorkSize(rows, rowBytes));
            // This coder and the LZW77 one take rowBytes before rows, unlike the others. Both are
            // uint16_t, so a swap would compile silently. The conditional yields the caller's own
            // state object, not a temporary copy.
            coded.length = XORFBB_BMP_Data_En(out, band.data(), rowBytes, rows, work, fbb ? *fbb : fresh, search);
            break;
        case BandCode::Lzw77:
        case BandCode::Lzw77Plain:
            work.resize(XORLZW77WorkSize(rows, rowBytes));
            coded.length = XORLZW77_BMP_Data_En(out, band.data(), rowBytes, rows, work,
                                                code == BandCode::Lzw77 ? 1 : 0);
            break;
    }
    for (size_t i = bound; i < buffer.size(); ++i) coded.guardIntact &= buffer[i] == kGuardByte;
    if (coded.length >= 0) {
        EXPECT_LE(static_cast<size_t>(coded.length), bound) << BandCodeName(code);
        // EXPECT_LE lets the function go on after a failure, so the length is clamped to keep
        // guard bytes out of the stream.
        buffer.resize(std::min(static_cast<size_t>(coded.length), bound));
        coded.bytes = std::move(buffer);
    }
    return coded;
}

int32_t MeasureBand(BandCode code, const std::vector<uint8_t>& band, uint16_t rows, uint16_t rowBytes) {
    switch (code) {
        case BandCode::RowRle: return FrameTiffComp({}, band.data(), rows, rowBytes, kTiffMeasure);
        case BandCode::RunMap: return bmp2run({}, band.data(), rows, rowBytes, kRunMeasure);
        case BandCode::RunMapInverted:
            return bmp2run({}, band.data(), rows, rowBytes, kRunMeasure | kRunInvert);
        // The failure is recorded here, and -2 stays distinct from the -1 with which the run map
        // gives a band up.
        default: ADD_FAILURE() << BandCodeName(code) << " has no measuring form"; return -2;
    }
}

BandDecodeResult DecodeBand(BandCode code, const std::vector<uint8_t>& stream, uint16_t rows, uint16_t rowBytes,
                            std::vector<uint8_t>& band) {
    // The decoders fill a band of fixed size, so it gets its full size first; old contents are
    // dropped even if decoding fails.
    band.assign(size_t{rows} * rowBytes, 0);
    const BandShape shape{rows, rowBytes};
    switch (code) {
        case BandCode::RowRle: return DecodeRowRunLength(stream, shape, band);
        case BandCode::RunMap: return DecodeRunMap(stream, shape, band, false);
        case BandCode::RunMapInverted: return DecodeRunMap(stream, shape, band, true);
        case BandCode::Dict: return DecodeWordDictionary(stream, shape, band);
        case BandCode::Fbb: return DecodeFbb(stream, shape, band);
        default: return DecodeLzw77(stream, shape, band);
    }
}

const char* BandKindName(BandKind kind) {
    switch (kind) {
        case BandKind::Empty: return "empty";
        case BandKind::Full: return "full";
        case BandKind::Sparse: return "sparse";
        case BandKind::Half: return "half";
        case BandKind::Dense: return "dense";
        case BandKind::LongRuns: return "longruns";
        case BandKind::RepeatedRows: return "repeatedrows";
        case BandKind::Stripes: return "stripes";
        case BandKind::Text: return "text";
    }
    return "?";
}

namespace {

// Sets pixels x0 up to but not including x1, leftmost pixel in the high bit: x = 10 is mask 0x20
// in byte 1. Clipping at the row's width keeps a long run from spilling into the next row.
void SetPixels(std::vector<uint8_t>& band, size_t rowBytes, size_t row, size_t x0, size_t x1) {
    for (size_t x = x0; x < x1 && x < rowBytes * 8; ++x)
        band[row * rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
}

// Bits are only ever set, so p is the resulting density only on a band that starts all zero.
void RandomBits(std::vector<uint8_t>& band, std::mt19937& rng, double p) {
    std::bernoulli_distribution bit(p);
    for (uint8_t& b : band)
        for (int k = 0; k < 8; ++k)
            if (bit(rng)) b |= static_cast<uint8_t>(0x80 >> k);
}

}  // namespace

// The same arguments give the same band in one build. Sparse and Dense draw through
// std::bernoulli_distribution, whose results may differ between standard libraries.
std::vector<uint8_t> MakeBand(BandKind kind, uint16_t rows, uint16_t rowBytes, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> band(size_t{rows} * rowBytes, 0);
    const size_t width = size_t{rowBytes} * 8;
    switch (kind) {
        case BandKind::Empty: break;
        case BandKind::Full: std::fill(band.begin(), band.end(), 0xFF); break;
        case BandKind::Sparse: RandomBits(band, rng, 0.02); break;
        case BandKind::Half:
            for (uint8_t& b : band) b = static_cast<uint8_t>(rng());
            break;
        case BandKind::Dense: RandomBits(band, rng, 0.95); break;
        case BandKind::LongRuns:
            for (size_t r = 0; r < rows; ++r) {
                bool on = rng() % 2;
                for (size_t x = 0; x < width;) {
                    // Runs of 1 to 3000 pixels alternate between set and clear; the last may pass
                    // the row's end, where SetPixels clips it.
                    size_t len = 1 + rng() % 3000;
                    if (on) SetPixels(band, rowBytes, r, x, x + len);
                    x += len;
                    on = !on;
                }
            }
            break;
        case BandKind::RepeatedRows: {
            std::vector<uint8_t> row(rowBytes);
            for (size_t r = 0; r < rows; ++r) {
                // Row 0 is always drawn; later rows are redrawn about one time in eight and
                // otherwise repeat the row above. About a quarter of a drawn row's bytes are
                // random, the rest zero.
                if (r == 0 || rng() % 8 == 0)
                    for (uint8_t& b : row) b = rng() % 4 == 0 ? static_cast<uint8_t>(rng()) : 0;
                std::copy(row.begin(), row.end(), band.begin() + static_cast<ptrdiff_t>(r * rowBytes));
            }
            break;
        }
        case BandKind::Stripes:
            // Every row is alike and repeats after 21 bytes, starting F0 01 02 F0 04 05 F0 00 01.
            for (size_t r = 0; r < rows; ++r)
                for (size_t c = 0; c < rowBytes; ++c) band[r * rowBytes + c] = static_cast<uint8_t>(c % 3 == 0 ? 0xF0 : c % 7);
            break;
        case BandKind::Text: {
            // Glyph-like blobs: small rectangles with holes, on lines.
            size_t glyphs = width * rows / 400 + 1;
            // A band of 128 rows of 620 bytes gets 4960 * 128 / 400 + 1 = 1588 glyphs; the added
            // one gives tiny bands a glyph too. Rows and rowBytes must be nonzero, as positions
            // are taken modulo both.
            for (size_t g = 0; g < glyphs; ++g) {
                size_t x = rng() % width, y = rng() % rows;
                size_t w = 2 + rng() % 12, h = 2 + rng() % 20;
                // Glyph rows 2, 7, 12 and so on are skipped, which leaves the gaps; glyphs may
                // overlap and are cut at the band's edges.
                for (size_t r = y; r < y + h && r < rows; ++r)
                    if ((r - y) % 5 != 2) SetPixels(band, rowBytes, r, x, x + w);
            }
            break;
        }
    }
    return band;
}

