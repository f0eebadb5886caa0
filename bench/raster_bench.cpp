// Raster rendering speed: whole 600-dpi pages (paper code 0, 4900 x 8200
// pixels) interpreted into the band frame buffer. Reported per page kind:
// pages per second (items), bytes of frame per second, and the memory the
// page reserved and committed. Argument 1: every page starts fresh (bands
// committed and cleared on demand, as in a job); argument 0: the page is
// drawn again into bands already committed (the drawing alone).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench/common/bench_page.h"
#include "pipeline/dlrecord.h"
#include "platform/testctl.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put(Bytes& out, uint8_t opcode, std::initializer_list<int64_t> values, const Bytes& data = {}) {
    const std::vector<int64_t> v(values);
    const size_t at = out.size();
    out.resize(at + 16 + data.size());
    const size_t n = DLBuildRecord(out.data() + at, out.size() - at, opcode, v.data(), v.size(), data.data(),
                                   data.size());
    out.resize(at + n);
}

constexpr int kGlyphs = 96;
constexpr int kGlyphRows = 50, kGlyphWidth = 34;

// Glyph definitions of a 10-point face at 600 dpi (outside the timed pages:
// a job defines its glyphs once).
Bytes GlyphDefinitions() {
    std::mt19937 rng(3);
    Bytes out;
    const uint32_t stride = (kGlyphWidth + 31) / 32 * 4;
    for (int g = 0; g < kGlyphs; ++g) {
        Bytes bits(kGlyphRows * stride, 0);
        for (int y = 4; y < kGlyphRows - 6; ++y)
            for (int x = 3; x < kGlyphWidth - 3; ++x)
                if (rng() % 100 < 30) bits[y * stride + x / 8] |= uint8_t(0x80 >> (x % 8));
        Put(out, DL_DefineGlyph, {0, g, kGlyphRows, kGlyphWidth}, bits);
    }
    return out;
}

// 86 lines of 56 glyphs (4816 placements), text ROP with the black brush.
Bytes TextPage() {
    Bytes out;
    Put(out, DL_SetRopBrush, {0xB8, 0x81000000});
    for (int line = 0; line < 86; ++line) {
        Put(out, DL_SetY, {200 + line * 90});
        Put(out, DL_SetX, {250});
        for (int i = 0; i < 56; ++i) Put(out, DL_MoveDrawGlyph, {0, (line * 7 + i * 13) % kGlyphs, 0, i ? 78 : 0});
    }
    return out;
}

// The page covered by rectangles of 4900 x 100 pixels with a brush.
Bytes RectanglePage(uint8_t rop, uint32_t brush) {
    Bytes out;
    Put(out, DL_SetRopBrush, {rop, brush});
    for (int y = 0; y + 100 <= 8200; y += 100) {
        Put(out, DL_SetY, {y});
        Put(out, DL_SetX, {0});
        Put(out, DL_FillRect, {100, 4900});
    }
    return out;
}

// One fill of the whole page with a user pattern brush.
Bytes PatternPage(uint8_t rop) {
    Bytes out, pattern(128);
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = uint8_t(0x5A ^ (i * 29));
    Put(out, DL_DefineBrush, {0, 0x91000001}, pattern);
    Put(out, DL_SetRopBrush, {rop, 0x91000001});
    Put(out, DL_FillRect, {8199, 4900});
    return out;
}

void RunPages(benchmark::State& state, const Bytes& page, const Bytes& setup) {
    BenchPage job;
    if (!job.Ok()) {
        state.SkipWithError("the page cannot be opened");
        return;
    }
    job.Interpret(setup);
    size_t reserved = 0, committed = 0;
    const bool fresh = state.range(0) != 0;
    for (auto _ : state) {
        if (fresh) job.Restart();
        job.Interpret(page);
        reserved = PkTestReservedBytes();
        committed = PkTestCommittedBytes();
        benchmark::ClobberMemory();
    }
    const int64_t pages = int64_t(state.iterations());
    state.SetItemsProcessed(pages);
    state.SetBytesProcessed(pages * int64_t(job.Frame()->ulPageBytes));
    state.counters["pages/s"] = benchmark::Counter(double(pages), benchmark::Counter::kIsRate);
    state.counters["reserved"] = double(reserved);
    state.counters["committed"] = double(committed);
    state.counters["dl_bytes"] = double(page.size());
}

void BM_DenseText(benchmark::State& state) { RunPages(state, TextPage(), GlyphDefinitions()); }
void BM_SolidRectangles(benchmark::State& state) { RunPages(state, RectanglePage(0xF0, 0x81000000), {}); }
void BM_GreyRectangles(benchmark::State& state) { RunPages(state, RectanglePage(0xF0, 0x81800000), {}); }
void BM_PatternFill(benchmark::State& state) { RunPages(state, PatternPage(0xF0), {}); }
void BM_PatternInvertFill(benchmark::State& state) { RunPages(state, PatternPage(0x5A), {}); }

}  // namespace

BENCHMARK(BM_DenseText)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SolidRectangles)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GreyRectangles)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PatternFill)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PatternInvertFill)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
