// Sending real pages: every corpus page drawn into the frame (its printable
// area, centred to the byte) and sent in each emulation's
// printer language: page header, bands, page tailer. Reported per emulation
// code and page: pages per second (items) and the bytes of printer stream
// per page (counter bytes_per_page).
//
//   print_bench [benchmark options]
//   print_bench --sizes        table: bytes per page of every emulation code
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/common/bench_platform.h"
#include "core/bands.h"
#include "core/frame_registry.h"
#include "core/paper.h"
#include "output/band_send.h"
#include "output/channel.h"
#include "output/page_framing.h"
#include "pipeline/lifecycle.h"
#include "platform/platform.h"
#include "platform/testctl.h"
#include "tests/common/corpus.h"

namespace {

struct Page {
    std::string name;
    uint16_t dpi, paper;
    CorpusPage image;
};

std::vector<Page>& Pages() {
    static std::vector<Page> pages;
    return pages;
}

void LoadPages() {
    for (const std::string& path : CorpusPagePaths(PELK4_CORPUS_DIR)) {
        Page p;
        std::string error;
        if (!LoadCorpusPage(path, p.image, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            continue;
        }
        p.name = p.image.name;
        const size_t w = p.image.width;
        p.dpi = w <= 2550 ? 300 : w <= 5100 ? 600 : 1200;
        const size_t w600 = w * 600 / p.dpi;
        p.paper = w600 == 4960 ? 5 : 1;  // A4 or Letter
        Pages().push_back(std::move(p));
    }
}

// Counts the bytes the spooler receives.
uint64_t g_streamBytes = 0;

// A job frame writing to the counting printer, the page drawn into it.
class SendJob {
public:
    SendJob(const Page& page, uint8_t emulation) {
        ResetBenchPlatform();
        RegisterCountingPrinter(&g_streamBytes);
        OpenPrinterA("bench", &printer_, nullptr);
        DOC_INFO_1A doc{const_cast<char*>("bench"), nullptr, nullptr};
        StartDocPrinterA(printer_, 1, &doc);
        f_ = AllocateFrame();
        f_->hPrinter = printer_;
        f_->lSpoolOpen = 1;
        f_->ubEmulation = emulation;
        f_->usResolution = page.dpi;
        f_->usPaperSize = page.paper;
        f_->usCopies = 1;
        ok_ = ComputeFrameGeometry() == 1;
        if (!ok_) return;
        f_->lpFrameBuffer =
            static_cast<uint8_t*>(VirtualAlloc(nullptr, f_->ulReserveBytes, MEM_RESERVE, PAGE_READWRITE));
        f_->ulHeldReserveBytes = f_->ulReserveBytes;
        // The printable area of the paper, centred on the page image.
        const uint32_t width = PaperTable[page.paper].ulWidth * page.dpi / 600;
        const uint32_t height = f_->ulFrameHeight;
        const size_t left = (page.image.width - width) / 2 / 8;  // to the byte
        const size_t top = (page.image.height - height) / 2;
        const size_t copy = std::min<size_t>((width + 7) / 8, f_->usFrameStride);
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t* src = page.image.bits.data() + (top + y) * page.image.rowBytes + left;
            bool ink = false;
            for (size_t i = 0; i < copy && !ink; ++i) ink = src[i] != 0;
            if (!ink) continue;
            uint8_t* band = AllocateBandMemory(lpFrame, static_cast<uint16_t>(y / f_->usBandHeight), 1);
            std::memcpy(band + (y % f_->usBandHeight) * f_->usFrameStride, src, copy);
        }
    }
    ~SendJob() {
        lpFrame = f_;
        if (f_->lpFrameBuffer) VirtualFree(f_->lpFrameBuffer, 0, MEM_RELEASE);
        f_->lpFrameBuffer = nullptr;
        FreeFrame(f_);
        EndDocPrinter(printer_);
        ClosePrinter(printer_);
        PkTestReset();
    }
    bool Ok() const { return ok_; }
    // One page of printer stream; returns its bytes.
    uint64_t Send() {
        lpFrame = f_;
        g_streamBytes = 0;
        WriteHeaderData(lpFrame);
        ClippingFrameBuffer(lpFrame);
        WriteTailerData(lpFrame);
        myEndSpoolPage(f_);
        return g_streamBytes;
    }

private:
    HANDLE printer_ = nullptr;
    FRAME* f_ = nullptr;
    bool ok_ = false;
};

void BM_SendPage(benchmark::State& state, size_t pageIndex, uint8_t emulation) {
    const Page& page = Pages()[pageIndex];
    SendJob job(page, emulation);
    if (!job.Ok()) {
        state.SkipWithError("page geometry refused");
        return;
    }
    uint64_t bytes = 0;
    for (auto _ : state) bytes = job.Send();
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes_per_page"] = static_cast<double>(bytes);
}

const char* kLanguages[6] = {"TZPL-0", "TZPL-1", "TZPL-2", "PCL5e", "PCLXL", "OLDGDI"};

void PrintSizes() {
    std::printf("| page | dpi |");
    for (const char* l : kLanguages) std::printf(" %s B |", l);
    std::printf("\n|---|---|");
    for (int e = 0; e < 6; ++e) std::printf("---|");
    std::printf("\n");
    std::vector<uint64_t> total(6, 0);
    for (const Page& p : Pages()) {
        std::printf("| %s | %u |", p.name.c_str(), p.dpi);
        for (uint8_t e = 0; e < 6; ++e) {
            SendJob job(p, e);
            uint64_t n = job.Ok() ? job.Send() : 0;
            if (p.dpi == 600) total[e] += n;
            std::printf(" %llu |", static_cast<unsigned long long>(n));
        }
        std::printf("\n");
    }
    std::printf("| **total (600 dpi)** | |");
    for (uint64_t t : total) std::printf(" **%llu** |", static_cast<unsigned long long>(t));
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    LoadPages();
    if (argc > 1 && std::strcmp(argv[1], "--sizes") == 0) {
        PrintSizes();
        return 0;
    }
    for (size_t i = 0; i < Pages().size(); ++i)
        for (uint8_t e = 0; e < 6; ++e)
            benchmark::RegisterBenchmark((std::string(kLanguages[e]) + "/" + Pages()[i].name).c_str(), BM_SendPage, i, e)
                ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
