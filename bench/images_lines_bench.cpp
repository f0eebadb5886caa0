// Images and lines on a real page: a full-page 8-bit photograph halftoned at
// 600 dpi (pixels per second), and short and long, solid and dashed lines
// (lines per second).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "bench/common/bench_page.h"
#include "core/bytes.h"
#include "core/edition.h"
#include "core/frame.h"
#include "pipeline/dlrecord.h"
#include "platform/testctl.h"
#include "raster/brush.h"
#include "raster/image.h"
#include "raster/line.h"
#include "raster/rop.h"

namespace {

void BM_PhotoImageHalftonedAt600(benchmark::State& state) {
    BenchPage page(2);
    if (!page.Ok()) {
        state.SkipWithError("no page");
        return;
    }
    FRAME* f = page.Frame();
    page.Select(0xCC, kBrushSolidBlack);
    // The stride is in bytes of 8 pixels. Both sizes are capped at 0xFFFF because the record
    // stores them in 16-bit fields.
    const uint16_t width = uint16_t(std::min<uint32_t>(8u * f->usFrameStride, 0xFFFF));
    const uint16_t rows = uint16_t(std::min<uint32_t>(f->ulFrameHeight, 0xFFFF));
    const uint32_t rowBytes = ImageRowBytes(8, 0, width);
    // A smooth gradient with grain, like a scanned photograph.
    std::vector<uint8_t> rec(12 + size_t(rowBytes) * rows);
    // The header takes bytes 0 to 11 and the pixels follow from byte 12; the depth here must match
    // the one given to ImageRowBytes.
    rec[1] = 8;
    PutLE16(&rec[4], rows);
    PutLE16(&rec[6], width);
    PutLE16(&rec[8], rows);
    PutLE16(&rec[10], width);
    std::mt19937 rng(7);
    // Averages a horizontal and a vertical ramp and adds 0 to 23 of grain: the middle of the page
    // gets about 127 to 150. The fixed seed gives the same image on every run.
    for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t x = 0; x < width; ++x)
            rec[12 + size_t(y) * rowBytes + x] = uint8_t((x * 255 / width + y * 255 / rows) / 2 + rng() % 24);
    for (auto _ : state) {
        // Puts the position back to the origin so that every iteration draws the same image in the
        // same place.
        f->usCurX = 0;
        f->usCurY = 0;
        benchmark::DoNotOptimize(RenderingImage(lpFrame, rec.data(), 0, 0));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * width * rows);
    state.SetLabel("pixels");
}
BENCHMARK(BM_PhotoImageHalftonedAt600)->Unit(benchmark::kMillisecond);

// Lines of the given length in every direction from points spread over the page.
void BM_Lines(benchmark::State& state) {
    const int length = int(state.range(0));
    const uint8_t style = uint8_t(state.range(1));
    BenchPage page(0);
    if (!page.Ok()) {
        state.SkipWithError("no page");
        return;
    }
    FRAME* f = page.Frame();
    page.Select(0xF0, kBrushSolidBlack);
    f->ubPenStyle = style;
    std::mt19937 rng(11);
    const int w = 8 * f->usFrameStride, h = int(f->ulFrameHeight);
    struct End {
        int16_t x1, y1, x2, y2;
    };
    // The end points are worked out before the timed loop, which cycles through them, so random
    // numbers and trigonometry are not measured.
    std::vector<End> lines(4096);
    for (End& e : lines) {
        // Starting at least one length from each edge keeps the far end on the page in any
        // direction: with w 4960 and length 2000, x is 2000 to 2959 and the end falls within 0 to
        // 4959. Both page sides must exceed twice the length, or the modulus is not positive.
        const int x = length + int(rng() % uint32_t(w - 2 * length)), y = length + int(rng() % uint32_t(h - 2 * length));
        // Angles come in steps of a tenth of a degree, 0 to 359.9, turned into radians.
        const double a = double(rng() % 3600) * 3.14159265 / 1800;
        e = End{int16_t(x), int16_t(y), int16_t(x + length * std::cos(a)), int16_t(y + length * std::sin(a))};
    }
    size_t i = 0;
    for (auto _ : state) {
        const End& e = lines[i++ % lines.size()];
        // A fresh zeroed context for each line, so nothing LineDraw may write into it reaches the
        // next one.
        LINECTX c{};
        c.sX1 = e.x1;
        c.sY1 = e.y1;
        c.sX2 = e.x2;
        c.sY2 = e.y2;
        LineDraw(lpFrame, &c, kBrushSolidBlack, DL_Line);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.SetLabel("lines");
}
BENCHMARK(BM_Lines)
    ->ArgNames({"length", "style"})
    ->Args({16, 0})
    ->Args({16, 1})
    ->Args({2000, 0})
    ->Args({2000, 1});

}  // namespace

BENCHMARK_MAIN();
