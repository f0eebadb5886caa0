// Soak: 2,000 jobs through one process of the spooler edition's shipping
// library (lib/spooler/libpelk4um.so, loaded once, as a print spooler keeps
// its driver loaded), played as the spooler calls it. The jobs cycle through
// plain, reverse-order, N-up, booklet, poster and copies jobs of three pages
// of the example letter, so that the page stores come and go as well.
// Checked at the end, each a failure of the benchmark when it does not hold:
//   - memory flat: the resident set over the last 100 jobs within 1 MiB of
//     that over the first 100 (the largest of each window: it rises and
//     falls with the kind of job, which the windows hold all of);
//   - no file descriptor left: /proc/self/fd holds as many entries as before
//     the first job;
//   - no temporary file left: the temporary folder (a fresh one) is empty.
// Counters: the resident set at jobs 100 and 2,000 (KiB), its growth, the
// descriptors and temporary files left, ms per job, bytes of printer stream.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

#include "core/pinfo.h"
#include "platform/platform.h"
#include "tools/host/replay.h"
#include "tools/host/spoolfile.h"

namespace {

constexpr int kJobs = 2000;
constexpr int kFirstMeasure = 100;
constexpr long kFlatKiB = 1024;

long ResidentKiB() {
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return -1;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = -1;
    std::fclose(f);
    return resident < 0 ? -1 : resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Entries of a folder, "." and ".." not counted; folders not counted when
// files only is asked (the temporary folder holds the status-monitor folder
// of the user, which stays as a runtime folder does).
int Entries(const std::string& dir, bool filesOnly = false) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return -1;
    int n = 0;
    while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        if (filesOnly && e->d_type == DT_DIR) continue;
        ++n;
    }
    closedir(d);
    return n;
}

// Open file descriptors, without the one that reads the list.
int OpenDescriptors() { return Entries("/proc/self/fd") - 1; }

// The printer: counts what it is sent, keeps nothing.
struct CountingSink {
    uint64_t bytes = 0;
    static bool StartDoc(void*, const char*, const char*) { return true; }
    static bool Page(void*) { return true; }
    static bool Write(void* c, const void*, DWORD n) {
        static_cast<CountingSink*>(c)->bytes += n;
        return true;
    }
    static bool EndDoc(void*) { return true; }
    static void Close(void*) {}
};

// The example letter made a three-page job.
std::vector<SpoolRecord> ThreePageLetter() {
    std::ifstream in(PELK4_SOURCE_DIR "/examples/letter.job", std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::vector<SpoolRecord> one = ParseSpoolFile(bytes);
    std::vector<SpoolRecord> page, job;
    bool inPage = false;
    for (const SpoolRecord& r : one) {
        if (r.kind == SpoolKind::StartPage) inPage = true;
        if (inPage) page.push_back(r);
        if (r.kind == SpoolKind::EndPage) {
            inPage = false;
            for (int copy = 0; copy < 3; ++copy) job.insert(job.end(), page.begin(), page.end());
            page.clear();
            continue;
        }
        if (!inPage) job.push_back(r);
    }
    return job;
}

// The job with its start-of-document block changed by `change`.
template <typename Change>
std::vector<SpoolRecord> Variant(std::vector<SpoolRecord> job, Change change) {
    for (SpoolRecord& r : job) {
        if (r.kind != SpoolKind::Write || r.payload.size() != sizeof(PINFO_W)) continue;
        PINFO_W p;
        std::memcpy(&p, r.payload.data(), sizeof p);
        if (!PInfoIsStartDoc(p.ulFlags)) continue;
        change(p);
        std::memcpy(r.payload.data(), &p, sizeof p);
    }
    return job;
}

bool Resolve(HMODULE lib, SplExports& x) {
    auto get = [lib](const char* name, auto& fn) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(GetProcAddress(lib, name));
        return fn != nullptr;
    };
    return get("DrvSplStartDoc", x.StartDoc) && get("DrvSplWritePrinter", x.WritePrinter) &&
           get("DrvSplStartPage", x.StartPage) && get("DrvSplEndPage", x.EndPage) &&
           get("DrvSplEndDoc", x.EndDoc) && get("DrvSplAbort", x.Abort) && get("DrvSplClose", x.Close);
}

void BM_Soak(benchmark::State& state) {
    // A fresh temporary folder of the run's own, named before the renderer
    // first asks for it.
    char tmp[] = "/tmp/pelk4-soak.XXXXXX";
    if (mkdtemp(tmp) == nullptr) return state.SkipWithError("no temporary folder");
    setenv("TMPDIR", tmp, 1);
    const std::vector<SpoolRecord> letter = ThreePageLetter();
    const std::vector<std::vector<SpoolRecord>> jobs = {
        letter,
        Variant(letter, [](PINFO_W& p) { p.ulReverseOrder = 1; }),
        Variant(letter, [](PINFO_W& p) { p.ulPagesPerSheet = 2; }),
        Variant(letter, [](PINFO_W& p) { p.ulBooklet = 1; }),
        Variant(letter, [](PINFO_W& p) { p.ulPoster = 2; }),
        Variant(letter, [](PINFO_W& p) { p.ulCopies = 2; p.ulReverseOrder = 1; p.ulPagesPerSheet = 4; }),
    };
    HMODULE lib = LoadLibraryA(PELK4_BINARY_DIR "/lib/spooler/libpelk4um.so");
    SplExports x{};
    if (lib == nullptr || !Resolve(lib, x)) return state.SkipWithError("cannot load the spooler edition");
    CountingSink sink;
    const PkPrinterSink ps{&sink, CountingSink::StartDoc, CountingSink::Page, CountingSink::Write,
                           CountingSink::Page, CountingSink::EndDoc, CountingSink::Close};
    if (!PkRegisterPrinter("Soak Printer", "FILE:", &ps)) return state.SkipWithError("no printer");
    auto quiet = [](const std::string&) {};
    auto report = [](const std::string& line) { std::fprintf(stderr, "soak: %s\n", line.c_str()); };

    const int fdsBefore = OpenDescriptors();
    long rssFirst = 0, rssHalf = 0, rssLast = 0, rssOther = 0;
    int refused = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 1; i <= kJobs; ++i) {
            HANDLE printer = nullptr;
            DOC_INFO_1A doc{const_cast<char*>("soak"), nullptr, const_cast<char*>("RAW")};
            if (!OpenPrinterA("Soak Printer", &printer, nullptr) || StartDocPrinterA(printer, 1, &doc) == 0)
                return state.SkipWithError("cannot open the printer");
            refused += ReplaySpooler(jobs[static_cast<size_t>(i) % jobs.size()], x, printer, quiet, report);
            EndDocPrinter(printer);
            ClosePrinter(printer);
            // The resident set rises and falls with the kind of job just
            // run: the largest over a window that holds every kind.
            const long rss = ResidentKiB();
            long& window = i <= kFirstMeasure ? rssFirst : i > kJobs - kFirstMeasure ? rssLast
                         : i > kJobs / 2 - kFirstMeasure && i <= kJobs / 2 ? rssHalf : rssOther;
            window = std::max(window, rss);
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const int fdsLeft = OpenDescriptors() - fdsBefore;
    const int tempsLeft = Entries(tmp, true);
    PkUnregisterPrinter("Soak Printer");
    FreeLibrary(lib);
    state.counters["rss_kib_job100"] = double(rssFirst);
    state.counters["rss_kib_job1000"] = double(rssHalf);
    state.counters["rss_kib_job2000"] = double(rssLast);
    state.counters["rss_growth_kib"] = double(rssLast - rssFirst);
    state.counters["fds_left"] = fdsLeft;
    state.counters["temp_files_left"] = tempsLeft;
    state.counters["ms_per_job"] = 1000 * seconds / kJobs;
    state.counters["stream_bytes"] = double(sink.bytes);
    state.counters["refused_calls"] = refused;
    // The figures also when the run fails (the benchmark then shows none).
    std::fprintf(stderr,
                 "soak: %d jobs, largest resident set %ld KiB over the %d jobs up to %d, %ld KiB up to %d, "
                 "%ld KiB up to %d; "
                 "%d descriptors and %d temporary files left; %.2f ms per job\n",
                 kJobs, rssFirst, kFirstMeasure, kFirstMeasure, rssHalf, kJobs / 2, rssLast, kJobs, fdsLeft,
                 tempsLeft,
                 1000 * seconds / kJobs);
    std::string fault;
    if (rssLast - rssFirst > kFlatKiB) fault += " memory grew by " + std::to_string(rssLast - rssFirst) + " KiB;";
    if (fdsLeft != 0) fault += " " + std::to_string(fdsLeft) + " file descriptors left;";
    if (tempsLeft != 0) fault += " " + std::to_string(tempsLeft) + " temporary files left;";
    if (sink.bytes == 0) fault += " nothing printed;";
    if (refused != 0) fault += " " + std::to_string(refused) + " calls refused;";
    if (tempsLeft == 0) {
        const std::string monitorFolder = std::string(tmp) + "/pelk4-" + std::to_string(getuid());
        rmdir(monitorFolder.c_str());
        rmdir(tmp);
    }
    if (!fault.empty()) state.SkipWithError(("soak:" + fault).c_str());
}
BENCHMARK(BM_Soak)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
