// Raster callbacks of the drivers (printer_app/raster_job.h).
#include "printer_app/raster_job.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "capabilities/raster_page.h"
#include "printer_app/device_output.h"
#include "printer_app/job_options.h"
#include "printjob/print_job.h"

namespace {

struct RasterJob {
    RasterJob(pappl_job_t* j, pappl_device_t* d) : job(j), output(j, d) {}
    pappl_job_t* job;
    DeviceOutput output;
    JobSettings settings;
    std::unique_ptr<PrintJob> print;
    std::unique_ptr<RasterPage> page;  // the page being built; null for a skipped page
    JobResult result;
    bool failed = false;
    bool printedBefore = false;  // another thread of the job printed it: the callbacks do nothing
};

RasterJob* Of(pappl_job_t* job) { return static_cast<RasterJob*>(papplJobGetData(job)); }

// Ends the job after a failure: the renderer drops what it holds (and lets
// other printers' jobs in), the reason is reported, and later callbacks of
// this job find nothing to do. PAPPL's image filters call no end of job
// after a failed callback, so everything is released here.
bool Fail(RasterJob* r) {
    if (r->page) r->page.reset();
    if (r->print) {
        r->print->Cancel();
        r->print.reset();
    }
    ReportJobFailure(r->job, r->result, r->output);
    r->output.Ended(false);
    papplJobSetData(r->job, nullptr);
    delete r;
    return false;
}

bool Fail(RasterJob* r, JobResult result) {
    r->result = std::move(result);
    return Fail(r);
}

bool Fail(RasterJob* r, JobStatus status, std::string message) {
    JobResult res;
    res.status = status;
    res.message = std::move(message);
    return Fail(r, std::move(res));
}

bool IsImageFormat(pappl_job_t* job) {
    const char* f = papplJobGetFormat(job);
    return f != nullptr && (std::strcmp(f, "image/png") == 0 || std::strcmp(f, "image/jpeg") == 0);
}

SourcePageInfo PageInfoOf(const pappl_pr_options_t* o) {
    SourcePageInfo info;
    info.number = 1;
    info.widthPt = o->header.PageSize[0];
    info.heightPt = o->header.PageSize[1];
    info.pixelWidth = o->header.cupsWidth;
    info.pixelHeight = o->header.cupsHeight;
    info.xdpi = o->header.HWResolution[0];
    info.ydpi = o->header.HWResolution[1];
    return info;
}

bool StartJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
    auto* r = new RasterJob(job, device);  // waits for the printer's turn
    if (std::optional<bool> before = r->output.PrintedBefore()) {
        if (!*before) {
            delete r;
            return false;
        }
        r->printedBefore = true;
        papplJobSetData(job, r);
        return true;
    }
    papplJobSetData(job, r);
    std::string error;
    if (!JobSettingsFor(job, options, IsImageFormat(job), &r->settings, &error))
        return Fail(r, JobStatus::BadInput, error);
    ResolvedJob resolved;
    if (!ResolveJob(r->settings, PageInfoOf(options), &resolved, &error)) return Fail(r, JobStatus::BadInput, error);
    if (!r->output.Open()) return Fail(r);
    r->print = PrintJob::Start(resolved, r->output.Output(), &r->result);
    if (!r->print) return Fail(r);
    return true;
}

bool StartPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*, unsigned page) {
    RasterJob* r = Of(job);
    if (r == nullptr) return false;
    if (r->printedBefore) return true;
    if (papplJobIsCanceled(job)) return Fail(r);
    if (!PageSelected(r->settings.pages, page)) return true;  // its lines are read and dropped
    if (options->header.cupsBitsPerPixel != 8 || (options->header.cupsColorSpace != CUPS_CSPACE_SW && options->header.cupsColorSpace != CUPS_CSPACE_W))
        return Fail(r, JobStatus::BadInput, "page " + std::to_string(page) + ": only 8-bit grey raster is printed");
    JobResult res;
    r->page = RasterPage::Begin(*r->print, options->header.cupsWidth, options->header.cupsHeight, page, &res);
    return r->page != nullptr || Fail(r, std::move(res));
}

bool WriteLine(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*, unsigned, const unsigned char* line) {
    RasterJob* r = Of(job);
    if (r == nullptr) return false;
    if (!r->page) return true;  // a skipped page, or printed before
    // PAPPL reads on after a failed line of a streamed raster; the failure
    // is kept and ends the job at the end of the page.
    if (r->failed) return false;
    JobResult res = r->page->Row(line);
    if (!res.ok()) {
        r->failed = true;
        r->result = std::move(res);
        return false;
    }
    return true;
}

bool EndPage(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*, unsigned) {
    RasterJob* r = Of(job);
    if (r == nullptr) return false;
    if (r->printedBefore) return true;
    if (!r->page) return !papplJobIsCanceled(job) || Fail(r);
    if (r->failed || papplJobIsCanceled(job)) return Fail(r);
    JobResult res = r->page->End();
    r->page.reset();
    return res.ok() || Fail(r, std::move(res));
}

bool EndJob(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*) {
    RasterJob* r = Of(job);
    if (r == nullptr) return false;
    if (!r->printedBefore) {
        if (r->failed || papplJobIsCanceled(job) || r->page) return Fail(r);
        JobResult res = r->print->Finish();
        r->print.reset();
        if (!res.ok()) return Fail(r, std::move(res));
        if (!r->output.Finish()) return Fail(r);
        r->output.Ended(true);
    }
    papplJobSetData(job, nullptr);
    delete r;
    return true;
}

}  // namespace

void SetRasterCallbacks(pappl_pr_driver_data_t* d) {
    d->rstartjob_cb = StartJob;
    d->rstartpage_cb = StartPage;
    d->rwriteline_cb = WriteLine;
    d->rendpage_cb = EndPage;
    d->rendjob_cb = EndJob;
}
