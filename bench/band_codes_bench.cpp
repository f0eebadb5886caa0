// Band codes on bands of the real pages: encode and decode speed of every
// code (MB/s of band; one benchmark each, encode/<code> and decode/<code>,
// and encode/pcl5e-rows, encode/pcl5e-rows-compact, encode/packbits for the
// PCL row codes), and with --sizes the bytes each code sends per page.
//
//   band_codes_bench [benchmark options]     speed
//   band_codes_bench --sizes                 CSV: page,bands,raw,<code>... (bench/band_sizes.py
//                                            turns it into a table beside the peer figures)
//
// Bands are those of TZPL at the page's resolution: 128 rows of the fixed
// row width (620 bytes at 600 dpi), white = 1. Bands without a black pixel
// are never sent (nothing was drawn into them) and are left out.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "codec/band_codes.h"
#include "codec/pcl_rows.h"
#include "tests/common/corpus.h"
#include "tools/decode/band_decode.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint16_t kBandRows = 128;
constexpr size_t kBandHeader = 11;  // TZPL band record header

struct Band {
    Bytes bits;
    uint16_t rowBytes;
    int index, count;  // position among the page's bands
};

struct Page {
    std::string name;
    size_t raw = 0;  // every band of the page
    std::vector<Band> bands;
};

uint16_t ExtendedRowBytes(size_t width) { return width <= 2550 ? 308 : width <= 5100 ? 620 : 1240; }

bool HasInk(const Bytes& band) {
    for (uint8_t b : band)
        if (b != 0xFF) return true;
    return false;
}

std::vector<Page> LoadPages(bool only600) {
    std::vector<Page> pages;
    for (const std::string& path : CorpusPagePaths(PELK4_CORPUS_DIR)) {
        CorpusPage cp;
        std::string error;
        if (!LoadCorpusPage(path, cp, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            continue;
        }
        const uint16_t rowBytes = ExtendedRowBytes(cp.width);
        if (only600 && rowBytes != 620) continue;
        Page p;
        p.name = cp.name;
        const int count = static_cast<int>((cp.height + kBandRows - 1) / kBandRows);
        for (int i = 0; i < count; ++i) {
            Bytes bits = CutBand(cp, size_t(i) * kBandRows, kBandRows, rowBytes, true);
            p.raw += bits.size();
            if (HasInk(bits)) p.bands.push_back({std::move(bits), rowBytes, i, count});
        }
        pages.push_back(std::move(p));
    }
    return pages;
}

// The offset search the band sender asks of FBB for band i of n.
int FbbSearchFor(int i, int n) {
    if (i == 0 || i == n - 1) return 5;
    if (i == 1 || i == n - 3) return 10;
    if (i % 4 == 3) return 50;
    return 0;
}

struct Code {
    const char* name;
    // Codes band b into out; returns the length. fbb: the distances carried
    // from band to band.
    std::function<int32_t(const Band& b, std::span<uint8_t> out, std::span<uint8_t> work, FBBSTATE& fbb,
                          int search)>
        encode;
    std::function<BandDecodeResult(std::span<const uint8_t>, BandShape, std::span<uint8_t>)> decode;
};

const std::vector<Code>& Codes() {
    static const std::vector<Code> codes = {
        {"rowrle",
         [](const Band& b, std::span<uint8_t> out, std::span<uint8_t>, FBBSTATE&, int) { return FrameTiffComp(out, b.bits.data(), kBandRows, b.rowBytes, 0); },
         DecodeRowRunLength},
        {"runmap",
         [](const Band& b, std::span<uint8_t> out, std::span<uint8_t>, FBBSTATE&, int) { return bmp2run(out, b.bits.data(), kBandRows, b.rowBytes, kRunInvert); },
         [](std::span<const uint8_t> s, BandShape sh, std::span<uint8_t> band) { return DecodeRunMap(s, sh, band, true); }},
        {"dict",
         [](const Band& b, std::span<uint8_t> out, std::span<uint8_t>, FBBSTATE&, int) { return comp_sldc(out, b.bits.data(), kBandRows, b.rowBytes); },
         DecodeWordDictionary},
        {"fbb",
         [](const Band& b, std::span<uint8_t> out, std::span<uint8_t> work, FBBSTATE& fbb, int search) {
             return XORFBB_BMP_Data_En(out, b.bits.data(), b.rowBytes, kBandRows, work, fbb, search);
         },
         DecodeFbb},
        {"lzw77",
         [](const Band& b, std::span<uint8_t> out, std::span<uint8_t> work, FBBSTATE&, int) {
             return XORLZW77_BMP_Data_En(out, b.bits.data(), b.rowBytes, kBandRows, work, 1);
         },
         DecodeLzw77},
    };
    return codes;
}

const std::vector<Band>& BenchBands() {
    static const std::vector<Band> bands = [] {
        std::vector<Band> all;
        for (Page& p : LoadPages(true))
            for (Band& b : p.bands) all.push_back(std::move(b));
        return all;
    }();
    return bands;
}

// search: the FBB offset search for every band (-1: the band sender's schedule).
void BM_Encode(benchmark::State& state, const Code& code, int search) {
    const auto& bands = BenchBands();
    if (bands.empty()) {
        state.SkipWithError("no corpus pages");
        return;
    }
    Bytes out(BandCodeBound(kBandRows, 1240)), work(XORLZW77WorkSize(kBandRows, 1240));
    FBBSTATE fbb{};
    size_t i = 0, bytes = 0;
    for (auto _ : state) {
        const Band& b = bands[i++ % bands.size()];
        int32_t n = code.encode(b, out, work, fbb, search < 0 ? FbbSearchFor(b.index, b.count) : search);
        benchmark::DoNotOptimize(n);
        bytes += b.bits.size();
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_Decode(benchmark::State& state, const Code& code) {
    const auto& bands = BenchBands();
    if (bands.empty()) {
        state.SkipWithError("no corpus pages");
        return;
    }
    std::vector<Bytes> streams;
    Bytes out(BandCodeBound(kBandRows, 1240)), work(XORLZW77WorkSize(kBandRows, 1240));
    FBBSTATE fbb{};
    for (const Band& b : bands) {
        int32_t n = code.encode(b, out, work, fbb, FbbSearchFor(b.index, b.count));
        streams.emplace_back(out.begin(), out.begin() + (n < 0 ? 0 : n));
    }
    Bytes band;
    size_t i = 0, bytes = 0;
    for (auto _ : state) {
        const size_t k = i++ % bands.size();
        if (streams[k].empty()) continue;  // the run map gave this band up
        band.resize(bands[k].bits.size());
        BandDecodeResult r = code.decode(streams[k], BandShape{kBandRows, bands[k].rowBytes}, band);
        if (!r.ok) state.SkipWithError(r.error.c_str());
        bytes += band.size();
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

// The PCL row codes on the same bands in ink polarity (1 = black): PCL5e
// rows through the row coder (designed or compact choice), and PCL XL bands
// through PackBits.
const std::vector<Bytes>& InkBands() {
    static const std::vector<Bytes> ink = [] {
        std::vector<Bytes> all;
        for (const Band& b : BenchBands()) {
            Bytes v = b.bits;
            for (uint8_t& x : v) x = static_cast<uint8_t>(~x);
            all.push_back(std::move(v));
        }
        return all;
    }();
    return ink;
}

void BM_PclRows(benchmark::State& state, PclRowChoice choice) {
    const auto& bands = InkBands();
    if (bands.empty()) {
        state.SkipWithError("no corpus pages");
        return;
    }
    const uint16_t rowBytes = BenchBands()[0].rowBytes;
    PclRowCoder coder;
    coder.Start(rowBytes, choice);
    int32_t method = -1;
    size_t i = 0, bytes = 0;
    for (auto _ : state) {
        const Bytes& band = bands[i++ % bands.size()];
        for (size_t r = 0; r + rowBytes <= band.size(); r += rowBytes) {
            PCLROW row = coder.Code(band.data() + r, method);
            method = static_cast<int32_t>(row.ulMethod);
            benchmark::DoNotOptimize(row.cbData);
        }
        bytes += band.size();
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_PackBits(benchmark::State& state) {
    const auto& bands = InkBands();
    if (bands.empty()) {
        state.SkipWithError("no corpus pages");
        return;
    }
    Bytes out(iPCL_CompTIFFBound(static_cast<uint32_t>(bands[0].size())) + 1024);
    size_t i = 0, bytes = 0;
    for (auto _ : state) {
        const Bytes& band = bands[i++ % bands.size()];
        benchmark::DoNotOptimize(iPCL_CompTIFF(band.data(), static_cast<uint32_t>(band.size()), out));
        bytes += band.size();
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

// Per page: bytes of band records (header and data) each code sends. A band
// the run map gives up is counted at its row code size, which the band
// sender would then use.
int PrintSizes() {
    std::vector<Page> pages = LoadPages(false);
    if (pages.empty()) {
        std::fprintf(stderr, "no corpus pages in %s\n", PELK4_CORPUS_DIR);
        return 1;
    }
    std::printf("page,bands,raw");
    for (const Code& c : Codes()) std::printf(",%s", c.name);
    std::printf("\n");
    Bytes out(BandCodeBound(kBandRows, 1240)), work(XORLZW77WorkSize(kBandRows, 1240));
    for (const Page& p : pages) {
        FBBSTATE fbb{};
        std::printf("%s,%zu,%zu", p.name.c_str(), p.bands.size(), p.raw);
        for (const Code& c : Codes()) {
            size_t total = 0;
            for (const Band& b : p.bands) {
                int32_t n = c.encode(b, out, work, fbb, FbbSearchFor(b.index, b.count));
                if (n < 0) n = FrameTiffComp({}, b.bits.data(), kBandRows, b.rowBytes, kTiffMeasure);
                total += kBandHeader + static_cast<size_t>(n);
            }
            std::printf(",%zu", total);
        }
        std::printf("\n");
    }
    return 0;
}

void RegisterBenchmarks() {
    // One benchmark per coder and decoder; FBB follows the band sender's
    // offset-search schedule.
    for (const Code& c : Codes()) {
        benchmark::RegisterBenchmark((std::string("encode/") + c.name).c_str(), BM_Encode, c, -1);
        benchmark::RegisterBenchmark((std::string("decode/") + c.name).c_str(), BM_Decode, c);
    }
    benchmark::RegisterBenchmark("encode/pcl5e-rows", BM_PclRows, PclRowChoice::kDesigned);
    benchmark::RegisterBenchmark("encode/pcl5e-rows-compact", BM_PclRows, PclRowChoice::kCompact);
    benchmark::RegisterBenchmark("encode/packbits", BM_PackBits);
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--sizes") == 0) return PrintSizes();
    RegisterBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
