// Fuzz target: the input is a band (its shape from the first two bytes, see
// fuzz_band.h); every band code must code it within its
// bound and its decoder must give it back bit for bit.
#include <algorithm>
#include <cstring>
#include <vector>

#include "codec/band_codes.h"
#include "fuzz/fuzz_band.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

void CheckDecodes(const std::vector<uint8_t>& out, int32_t length, const std::vector<uint8_t>& band, BandShape shape,
                  BandDecodeResult (*decode)(std::span<const uint8_t>, BandShape, std::span<uint8_t>)) {
    Check(length >= 0 && static_cast<size_t>(length) <= out.size());
    std::vector<uint8_t> back(band.size());
    BandDecodeResult r = decode(std::span<const uint8_t>(out.data(), static_cast<size_t>(length)), shape, back);
    Check(r.ok && back == band);
}

BandDecodeResult DecodeInkRuns(std::span<const uint8_t> s, BandShape shape, std::span<uint8_t> band) {
    return DecodeRunMap(s, shape, band, false);
}
BandDecodeResult DecodeWhiteRuns(std::span<const uint8_t> s, BandShape shape, std::span<uint8_t> band) {
    return DecodeRunMap(s, shape, band, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzBand in;
    if (!SplitFuzzInput(data, size, in)) return 0;
    const auto rows = static_cast<uint16_t>(in.shape.rows), rowBytes = static_cast<uint16_t>(in.shape.rowBytes);
    // The band: the input's bytes, repeated when the band is larger (a
    // printer band is far larger than most inputs; zeros would leave the
    // coders nothing to work on).
    std::vector<uint8_t> band(in.shape.Bytes(), 0);
    if (!in.rest.empty())
        for (size_t at = 0; at < band.size(); at += in.rest.size())
            std::memcpy(band.data() + at, in.rest.data(), std::min(band.size() - at, in.rest.size()));
    // Exact-size buffers: a write past a bound is caught by the sanitizer.
    std::vector<uint8_t> out;

    out.assign(FrameTiffCompBound(rows, rowBytes), 0);
    int32_t n = FrameTiffComp(out, band.data(), rows, rowBytes, 0);
    Check(FrameTiffComp({}, band.data(), rows, rowBytes, kTiffMeasure) == n);
    CheckDecodes(out, n, band, in.shape, DecodeRowRunLength);

    for (uint32_t invert : {0u, kRunInvert}) {
        out.assign(Bmp2RunBound(rows, rowBytes), 0);
        n = bmp2run(out, band.data(), rows, rowBytes, invert);
        // The measure counts a token whose start delta alone needs the 6-byte
        // form as 4 bytes: on rows wider than 8192 pixels (the 1200-dpi band)
        // it may come out below what is written, never above it.
        const int32_t measured = bmp2run({}, band.data(), rows, rowBytes, invert | kRunMeasure);
        if (rowBytes <= 8192 / 8)
            Check(measured == n);
        else
            Check(measured < 0 ? n < 0 : n < 0 || measured <= n);
        if (n >= 0) CheckDecodes(out, n, band, in.shape, invert ? DecodeWhiteRuns : DecodeInkRuns);
    }

    out.assign(CompSldcBound(rows, rowBytes), 0);
    CheckDecodes(out, comp_sldc(out, band.data(), rows, rowBytes), band, in.shape, DecodeWordDictionary);

    std::vector<uint8_t> work(XORLZW77WorkSize(rows, rowBytes));
    out.assign(XORFBBBound(rows, rowBytes), 0);
    FBBSTATE fbb{};
    n = XORFBB_BMP_Data_En(out, band.data(), rowBytes, rows, work, fbb, data[0] % 3 == 0 ? 0 : data[0] % 101);
    CheckDecodes(out, n, band, in.shape, DecodeFbb);
    for (int transpose : {0, 1}) {
        out.assign(XORLZW77Bound(rows, rowBytes), 0);
        n = XORLZW77_BMP_Data_En(out, band.data(), rowBytes, rows, work, transpose);
        CheckDecodes(out, n, band, in.shape, DecodeLzw77);
    }
    return 0;
}
