// rastertopelk4: the CUPS filter of classic print queues. Reads CUPS raster
// (8-bit grey, as the queue's PPD asks for) from standard input or the file
// argument, takes the job's options from argument 5 and the page headers,
// and writes the printer stream of the queue's language family (the PPD's
// *pelk4Driver) on standard output. Reports PAGE:, INFO: and ERROR: lines
// on standard error as CUPS filters do.
//
//     rastertopelk4 job-id user title copies options [file]
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "capabilities/raster_page.h"
#include "cups_filter/raster_choices.h"
#include "printjob/print_job.h"

namespace {

// Set by the SIGTERM handler and polled before each page and each row, so a cancel takes effect at
// a row boundary and the job can still be closed in order.
volatile std::sig_atomic_t cancelled = 0;

// Storing to a volatile sig_atomic_t is one of the few things a signal handler may do, so the
// message and the job's cancelling are left to Run.
void OnTerm(int) { cancelled = 1; }

// The constant 1 is the filter's exit status, which lets callers report and leave in one
// statement. Messages go to standard error because standard output carries the printer stream.
int Error(const std::string& message) {
    std::fprintf(stderr, "ERROR: %s\n", message.c_str());
    return 1;
}

// The queue's family: the PPD's *pelk4Driver, else the job option
// pelk4-driver (a filter run by hand), else TZPL.
const caps::Family* QueueFamily(int n, cups_option_t* o) {
    std::string driver;
    if (const char* ppd = std::getenv("PPD")) driver = DriverOfPpd(ppd);
    if (driver.empty())
        if (const char* v = cupsGetOption("pelk4-driver", n, o)) driver = v;
    // The default covers only an empty name. A name that FindFamily does not know gives a null
    // family, which Run turns into an error.
    return caps::FindFamily(driver.empty() ? "pelk4_tzpl" : driver);
}

// Owns the array cupsParseOptions allocates and frees it when main returns. A copy would free the
// same array twice, so it is passed by reference.
struct Options {
    int n = 0;
    cups_option_t* o = nullptr;
    ~Options() { cupsFreeOptions(n, o); }
};

// Prints all pages as one job and returns the exit status. The job starts only at the first page,
// because its settings need that page's header; later headers supply just their raster's size and
// format.
int Run(cups_raster_t* ras, int copies, const std::string& title, Options& opts) {
    const caps::Family* family = QueueFamily(opts.n, opts.o);
    if (family == nullptr) return Error("the queue names no pelk4 printer language");
    cups_page_header2_t header;
    std::unique_ptr<PrintJob> job;
    std::vector<uint8_t> line;
    unsigned page = 0;
    JobOutput out;
    out.fd = STDOUT_FILENO;
    while (cupsRasterReadHeader2(ras, &header)) {
        if (cancelled) break;
        ++page;
        // Every page is checked, not only the first. Bytes per line must equal the width, so a row
        // holds one byte per pixel without padding: a width of 4960 needs exactly 4960 bytes.
        if (header.cupsBitsPerPixel != 8 || header.cupsBitsPerColor != 8 ||
            (header.cupsColorSpace != CUPS_CSPACE_SW && header.cupsColorSpace != CUPS_CSPACE_W) ||
            header.cupsBytesPerLine != header.cupsWidth)
            return Error("page " + std::to_string(page) + ": only 8-bit grey raster is printed (check the queue's PPD)");
        if (!job) {
            caps::JobChoices choices;
            std::string error;
            if (!ChoicesFromRaster(*family, header, copies, opts.n, opts.o, &choices, &error)) return Error(error);
            choices.documentName = title;
            JobSettings settings;
            ResolvedJob resolved;
            SourcePageInfo first;
            first.number = 1;
            // PageSize is in points (1/72 inch) while cupsWidth and cupsHeight are pixels: 595
            // points at 600 dpi are about 4958 pixels.
            first.widthPt = header.PageSize[0];
            first.heightPt = header.PageSize[1];
            first.pixelWidth = header.cupsWidth;
            first.pixelHeight = header.cupsHeight;
            first.xdpi = header.HWResolution[0];
            first.ydpi = header.HWResolution[1];
            // The order matters: ResolveJob reads the settings MakeJobSettings fills, and the
            // short circuit skips it when that step fails, so error holds the message of the step
            // that failed.
            if (!caps::MakeJobSettings(choices, &settings, &error) || !ResolveJob(settings, first, &resolved, &error))
                return Error(error);
            JobResult result;
            job = PrintJob::Start(resolved, out, &result);
            if (!job) return Error(result.message);
            std::fprintf(stderr, "INFO: Printing %s (%s)\n", title.c_str(), family->language);
        }
        JobResult result;
        std::unique_ptr<RasterPage> p = RasterPage::Begin(*job, header.cupsWidth, header.cupsHeight, page, &result);
        if (!p) return Error(result.message);
        line.resize(header.cupsBytesPerLine);
        for (unsigned y = 0; y < header.cupsHeight; ++y) {
            // Leaves only the row loop; the same test after it leaves the page loop, so a partly
            // sent page never reaches End or a PAGE: line.
            if (cancelled) break;
            if (cupsRasterReadPixels(ras, line.data(), header.cupsBytesPerLine) != header.cupsBytesPerLine)
                return Error("page " + std::to_string(page) + ": the raster ends early");
            if (result = p->Row(line.data()); !result.ok()) return Error(result.message);
        }
        if (cancelled) break;
        if (result = p->End(); !result.ok()) return Error(result.message);
        // The page is reported only after End succeeded. A copies argument that atoi reads as 0
        // counts as one copy, so page 3 gives "PAGE: 3 1".
        std::fprintf(stderr, "PAGE: %u %d\n", page, copies > 0 ? copies : 1);
    }
    // The page object lives inside the loop, so it is already destroyed when the job is cancelled.
    // A cancel before the first page finds no job, and either way the exit status is 0.
    if (cancelled) {
        if (job) job->Cancel();
        std::fprintf(stderr, "INFO: Job cancelled\n");
        return 0;
    }
    if (!job) return Error("the raster holds no page");
    JobResult result = job->Finish();
    if (!result.ok()) return Error(result.message);
    std::fprintf(stderr, "INFO: Ready to print.\n");
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 6 || argc > 7) {
        std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n", argv[0]);
        return 1;
    }
    // With SIGPIPE ignored, writing to a closed pipe returns an error instead of killing the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGTERM, OnTerm);
    int fd = STDIN_FILENO;
    if (argc == 7 && (fd = open(argv[6], O_RDONLY)) < 0) return Error(std::string("cannot open ") + argv[6]);
    cups_raster_t* ras = cupsRasterOpen(fd, CUPS_RASTER_READ);
    if (ras == nullptr) return Error("the input is not CUPS raster");
    Options opts;
    opts.n = cupsParseOptions(argv[5], 0, &opts.o);
    const int status = Run(ras, std::atoi(argv[4]), argv[3], opts);
    cupsRasterClose(ras);
    if (fd != STDIN_FILENO) close(fd);
    return status;
}
