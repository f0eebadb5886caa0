// Documents through the page source and the print-job library.
//
//   document_bench [benchmark options]
//
// BM_PrintPdf/text, /mixed: pages per second of PrintDocument of a 10-page
//   PDF made here (text only; text with grey fills and a photo-like image)
//   to a counting sink, with poppler_share, the share of that time spent in
//   poppler rendering the pages (measured by rendering them alone).
// BM_IngestPage/<corpus page>: a page image file read (the corpus pages are
//   gzip'd) and drawn into display-list records; BM_DrawPage: the page in
//   memory drawn alone; BM_StreamPage: the page unzipped into a file and
//   printed from it as `pelk4 print` does (rows drawn as they are read).
// BM_PeakMemory/5, /500: peak resident memory of a whole `pelk4 print` of a
//   5-page and a 500-page PDF (counter peak_MiB).
#include <benchmark/benchmark.h>

#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "printjob/print_job.h"
#include "source/image_file.h"
#include "source/page_builder.h"
#include "source/page_source.h"
#include "tests/common/corpus.h"
#include "tests/common/pdf_writer.h"

namespace {

std::string Text(double x, double y, double size, const std::string& s) {
    return "BT /F1 " + std::to_string(size) + " Tf " + std::to_string(x) + " " + std::to_string(y) + " Td (" + s +
           ") Tj ET\n";
}

PdfPage TextPage(int n) {
    PdfPage p;
    for (int i = 0; i < 55; ++i)
        p.content += Text(54, 750 - 12.5 * i, 10,
                          "Page " + std::to_string(n) + ", line " + std::to_string(i) +
                              ": printing documents through the page source, one page in memory at a time.");
    return p;
}

PdfPage MixedPage(int n) {
    PdfPage p = TextPage(n);
    PdfImage photo;
    photo.width = photo.height = 300;
    for (uint32_t y = 0; y < 300; ++y)
        for (uint32_t x = 0; x < 300; ++x) photo.grey.push_back(uint8_t(30 + (x * 180 / 300 + y / 5 + (x * y) % 17) % 220));
    p.images.push_back(photo);
    p.content = "q 250 0 0 250 300 400 cm /Im0 Do Q\n0.85 g 54 100 500 120 re f\n0.4 g 54 250 200 100 re f\n0 g " + p.content;
    return p;
}

std::string MakePdf(const std::string& kind, int pages) {
    std::vector<PdfPage> v;
    for (int i = 1; i <= pages; ++i) v.push_back(kind == "mixed" ? MixedPage(i) : TextPage(i));
    const std::string path = "/tmp/pelk4-bench-" + kind + "-" + std::to_string(pages) + "-" + std::to_string(getpid()) + ".pdf";
    WritePdf(path, v);
    return path;
}

// Seconds poppler takes to render every page as the page source does
// (600 dpi, fitted to Letter's printable area: scale 4900 / 5100).
double PopplerSeconds(const std::string& pdf) {
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(pdf));
    poppler::page_renderer r;
    r.set_render_hints(0);
    r.set_image_format(poppler::image::format_gray8);
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < doc->pages(); ++i) {
        std::unique_ptr<poppler::page> page(doc->create_page(i));
        const double dpi = 600.0 * 4900 / 5100;
        poppler::image img = r.render_page(page.get(), dpi, dpi, 0, 0, 4900, 6341);
        benchmark::DoNotOptimize(img.const_data());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_PrintPdf(benchmark::State& state, const std::string& kind) {
    const int pages = 10;
    const std::string pdf = MakePdf(kind, pages);
    uint64_t bytes = 0;
    JobOutput out;
    out.write = [&bytes](const uint8_t*, size_t n) {
        bytes += n;
        return true;
    };
    JobSettings settings;
    settings.emulation = 1;
    double total = 0, poppler = 0;
    for (auto _ : state) {
        poppler += PopplerSeconds(pdf);
        SourceStatus st;
        std::unique_ptr<PageSource> src = PageSource::Open(pdf, DocumentFormat::Unknown, &st);
        const auto t0 = std::chrono::steady_clock::now();
        const JobResult r = PrintDocument(*src, settings, out);
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!r.ok()) state.SkipWithError(r.message.c_str());
        state.SetIterationTime(secs);
        total += secs;
    }
    state.SetItemsProcessed(state.iterations() * pages);
    state.counters["ms_per_page"] = 1000 * total / (double(state.iterations()) * pages);
    state.counters["poppler_share"] = poppler / total;
    state.counters["bytes_per_page"] = double(bytes) / (double(state.iterations()) * pages);
    unlink(pdf.c_str());
}

// The page image centred on Letter's or A4's printable area, as `pelk4 print` places it.
PagePlacement CorpusPlacement(const PageImage& img) {
    const uint32_t dpi = img.width <= 2550 ? 300 : img.width <= 5100 ? 600 : 1200;
    const bool a4 = img.width * 600 / dpi == 4960;
    PageTarget t;
    t.resolution = dpi;
    t.frameWidth = t.areaWidth = (a4 ? 4760 : 4900) * dpi / 600;
    t.frameHeight = t.areaHeight = (a4 ? 6814 : 6400) * dpi / 600;
    return PlacePage(img.width, img.height, t, false);
}

// `read`: the file read (and unzipped) as well, else the page in memory drawn.
void BM_IngestPage(benchmark::State& state, const std::string& path, bool read) {
    uint64_t records = 0;
    const RecordSink sink = [&records](const uint8_t*, size_t n) {
        records += n;
        return true;
    };
    PageImage page;
    if (!ReadImageFile(path, path, &page).ok()) state.SkipWithError("unreadable page");
    for (auto _ : state) {
        if (read) {
            PageImage img;
            ReadImageFile(path, path, &img);
            DrawPageImage(img, CorpusPlacement(img), sink);
        } else {
            DrawPageImage(page, CorpusPlacement(page), sink);
        }
    }
    state.counters["ms_per_page"] = benchmark::Counter(double(state.iterations()) / 1000, benchmark::Counter::kIsRate |
                                                                                              benchmark::Counter::kInvert);
    state.counters["record_bytes"] = double(records) / double(state.iterations());
}

// The page as `pelk4 print` takes an image file that is not compressed:
// opened as a page source and drawn as its rows are read (the file mapped,
// no page image), from an unzipped copy.
void BM_StreamPage(benchmark::State& state, const std::string& path) {
    uint64_t records = 0;
    const RecordSink sink = [&records](const uint8_t*, size_t n) {
        records += n;
        return true;
    };
    PageImage page;
    if (!ReadImageFile(path, path, &page).ok()) return state.SkipWithError("unreadable page");
    char name[] = "/tmp/pelk4-stream-XXXXXX";
    const int fd = mkstemp(name);
    const std::string head = "P4\n" + std::to_string(page.width) + " " + std::to_string(page.height) + "\n";
    const bool written = fd >= 0 && write(fd, head.data(), head.size()) == ssize_t(head.size()) &&
                         write(fd, page.pixels.data(), page.pixels.size()) == ssize_t(page.pixels.size());
    if (fd >= 0) close(fd);
    const PagePlacement p = CorpusPlacement(page);
    PageTarget t;
    t.resolution = page.width <= 2550 ? 300 : page.width <= 5100 ? 600 : 1200;
    t.frameWidth = t.areaWidth = p.frameWidth;
    t.frameHeight = t.areaHeight = p.frameHeight;
    for (auto _ : state) {
        if (!written || page.format != PixelFormat::Bits1) {
            state.SkipWithError("cannot write the unzipped page");
            break;
        }
        SourceStatus st;
        std::unique_ptr<PageSource> src = PageSource::Open(name, DocumentFormat::Unknown, &st);
        SourcePageInfo info;
        if (!src || !src->NextPage(&info, &st) || !src->DrawPage(t, sink).ok()) {
            state.SkipWithError("the page cannot be drawn");
            break;
        }
    }
    unlink(name);
    state.counters["ms_per_page"] = benchmark::Counter(double(state.iterations()) / 1000, benchmark::Counter::kIsRate |
                                                                                              benchmark::Counter::kInvert);
    state.counters["record_bytes"] = double(records) / double(std::max<int64_t>(1, state.iterations()));
}

// Peak resident memory of a whole `pelk4 print` of the document.
void BM_PeakMemory(benchmark::State& state) {
    const int pages = int(state.range(0));
    const std::string pdf = MakePdf("text", pages);
    const std::string pelk4 = std::string(PELK4_BINARY_DIR) + "/bin/pelk4";
    long peak = 0;
    for (auto _ : state) {
        const pid_t pid = fork();
        if (pid == 0) {
            execl(pelk4.c_str(), "pelk4", "print", pdf.c_str(), "-o", "/dev/null", "--quiet", "--emulation", "1",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        rusage ru{};
        wait4(pid, &status, 0, &ru);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("pelk4 print failed");
        peak = std::max(peak, ru.ru_maxrss);
    }
    state.SetItemsProcessed(state.iterations() * pages);
    state.counters["peak_MiB"] = double(peak) / 1024;
    unlink(pdf.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("BM_PrintPdf/text", BM_PrintPdf, std::string("text"))->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PrintPdf/mixed", BM_PrintPdf, std::string("mixed"))->UseManualTime()->Unit(benchmark::kMillisecond);
    for (const std::string& path : CorpusPagePaths(PELK4_CORPUS_DIR)) {
        const std::string name = path.substr(path.find_last_of('/') + 1);
        benchmark::RegisterBenchmark(("BM_IngestPage/" + name).c_str(), BM_IngestPage, path, true)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_DrawPage/" + name).c_str(), BM_IngestPage, path, false)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_StreamPage/" + name).c_str(), BM_StreamPage, path)->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_PeakMemory", BM_PeakMemory)->Arg(5)->Arg(500)->Iterations(1)->Unit(benchmark::kSecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
