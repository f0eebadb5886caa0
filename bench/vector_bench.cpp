// The vector path against the raster path over the corpus text pages,
// recorded as a driver records text (glyphs, and span runs for rules): one
// whole one-page job per iteration through the job controller, to a
// counting printer. Per page:
//   vector/PAGE          emulation code 0, the vector path
//   raster-e0/PAGE       emulation code 0 forced to the raster path (the
//                        display list padded to 0x80000 bytes with DL_Nop70)
//   raster-e1/PAGE       emulation code 1, the raster path
// Counters: bytes_per_page (printer stream), dl_bytes (display list).
//
//   vector_bench [benchmark options]
//   vector_bench --sizes     table: bytes per page of the three
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/common/bench_platform.h"
#include "core/paper.h"
#include "core/pinfo.h"
#include "entry/controller.h"
#include "pipeline/dlrecord.h"
#include "platform/platform.h"
#include "platform/testctl.h"
#include "tests/common/corpus.h"
#include "tests/common/glyph_page.h"

namespace {

struct Page {
    std::string name;
    uint32_t dpi, paper;
    std::vector<uint8_t> dl, padded;
};

std::vector<Page>& Pages() {
    static std::vector<Page> pages;
    return pages;
}

void LoadPages() {
    for (const char* file : {"text_bash_p27_L.pbm.gz", "text_ssh_p8_A4.pbm.gz", "table_systemdexec_p40_A4.pbm.gz",
                             "table_annots_p1_L.pbm.gz", "text_bash_p27_L_300dpi.pbm.gz"}) {
        CorpusPage image;
        std::string error;
        if (!LoadCorpusPage(std::string(PELK4_CORPUS_DIR) + "/pages/" + file, image, &error)) continue;
        Page p;
        p.name = image.name;
        p.dpi = image.width <= 2550 ? 300 : 600;
        p.paper = image.width * 600 / p.dpi == 4960 ? 5 : 1;
        const uint32_t w = PaperTable[p.paper].ulWidth * p.dpi / 600, h = PaperTable[p.paper].ulHeight * p.dpi / 600;
        p.dl = BuildGlyphPage(image, uint32_t(image.width - w) / 2, uint32_t(image.height - h) / 2, w, h).dl;
        p.padded = p.dl;
        while (p.padded.size() < 0x80000) p.padded.insert(p.padded.end(), {DL_Nop70, 0});
        Pages().push_back(std::move(p));
    }
}

uint64_t g_bytes = 0;

PINFO Info(uint32_t flags, const Page& p) {
    PINFO info;
    std::memset(&info, 0, sizeof info);
    info.ulResolution = p.dpi;
    info.ulPaperSize = p.paper;
    info.ulCopies = 1;
    info.ulPagesPerSheet = 1;
    info.ulFlags = flags;
    return info;
}

// One whole job of the page; returns the bytes of printer stream.
uint64_t PrintJob(const Page& p, const std::vector<uint8_t>& dl, uint8_t emulation) {
    ResetBenchPlatform();
    RegisterCountingPrinter(&g_bytes);
    HANDLE printer = nullptr;
    OpenPrinterA("bench", &printer, nullptr);
    DOC_INFO_1A doc{const_cast<char*>("bench"), nullptr, nullptr};
    StartDocPrinterA(printer, 1, &doc);
    g_bytes = 0;
    PINFO start = Info(4, p);
    FRAME* f = DrvFBStartDoc(printer, 0, 0, 0, TXT("bench"), &start);
    if (f != nullptr) {
        f->ubEmulation = emulation;
        PINFO page = Info(0x8000, p);
        DrvFBStartPage(f, 0, 0, 0, 0, &page);
        for (size_t at = 0; at < dl.size(); at += 60000) {
            const uint32_t n = uint32_t(std::min<size_t>(60000, dl.size() - at));
            DrvFBWritePrinter(f, n, n, 0, 0, dl.data() + at);
        }
        DrvFBEndPage(f, 1, 0, 0, 0, 0);
        DrvFBEndDoc(f, 0, 0, 0, 0, 0);
    }
    EndDocPrinter(printer);
    ClosePrinter(printer);
    return f != nullptr ? g_bytes : 0;
}

enum class Path { Vector, RasterE0, RasterE1 };
const char* kPathNames[] = {"vector", "raster-e0", "raster-e1"};

void BM_Page(benchmark::State& state, size_t index, Path path) {
    const Page& p = Pages()[index];
    const std::vector<uint8_t>& dl = path == Path::RasterE0 ? p.padded : p.dl;
    const uint8_t emulation = path == Path::RasterE1 ? 1 : 0;
    uint64_t bytes = 0;
    for (auto _ : state) bytes = PrintJob(p, dl, emulation);
    if (bytes == 0) state.SkipWithError("the job was refused");
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes_per_page"] = double(bytes);
    state.counters["dl_bytes"] = double(p.dl.size());
}

void PrintSizes() {
    std::printf("| page | dpi | display list B | vector B | raster e0 B | raster e1 B |\n|---|---|---|---|---|---|\n");
    for (const Page& p : Pages())
        std::printf("| %s | %u | %zu | %llu | %llu | %llu |\n", p.name.c_str(), p.dpi, p.dl.size(),
                    (unsigned long long)PrintJob(p, p.dl, 0), (unsigned long long)PrintJob(p, p.padded, 0),
                    (unsigned long long)PrintJob(p, p.dl, 1));
}

}  // namespace

int main(int argc, char** argv) {
    LoadPages();
    if (argc > 1 && std::strcmp(argv[1], "--sizes") == 0) {
        PrintSizes();
        return 0;
    }
    for (size_t i = 0; i < Pages().size(); ++i)
        for (Path path : {Path::Vector, Path::RasterE0, Path::RasterE1})
            benchmark::RegisterBenchmark((std::string(kPathNames[int(path)]) + "/" + Pages()[i].name).c_str(), BM_Page,
                                         i, path)
                ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
