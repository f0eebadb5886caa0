// The PDF filter (printer_app/pdf_filter.h).
#include "printer_app/pdf_filter.h"

#include <memory>
#include <mutex>
#include <optional>

#include "printer_app/device_output.h"
#include "printer_app/job_options.h"
#include "printjob/print_job.h"
#include "source/page_source.h"

namespace {

// poppler is not safe to use from several threads at once (its global
// parameters and font caches): the PDF jobs of different printers take turns,
// from opening the document to its last page. The renderer runs one job at a
// time in any case; raster jobs do not wait for this.
std::mutex popplerTurn;

struct OptionsDeleter {
    void operator()(pappl_pr_options_t* o) const { papplJobDeletePrintOptions(o); }
};

// Prints the job's document to the output; false when the job failed (its
// reason reported).
bool Print(pappl_job_t* job, DeviceOutput& output) {
    std::lock_guard<std::mutex> turn(popplerTurn);
    JobResult result;
    SourceStatus status;
    std::unique_ptr<PageSource> source = PageSource::Open(papplJobGetFilename(job), DocumentFormat::Pdf, &status);
    if (!source) {
        result.status = JobStatus::BadInput;
        result.message = status.message;
        ReportJobFailure(job, result, output);
        return false;
    }
    const int pages = source->PageCount();
    if (pages > 0) papplJobSetImpressions(job, pages);
    std::unique_ptr<pappl_pr_options_t, OptionsDeleter> options(
        papplJobCreatePrintOptions(job, pages > 0 ? static_cast<unsigned>(pages) : 0, false));
    if (!options) {
        result.status = JobStatus::Refused;
        result.message = "The job's options could not be read.";
        ReportJobFailure(job, result, output);
        return false;
    }
    JobSettings settings;
    std::string error;
    if (!JobSettingsFor(job, options.get(), false, &settings, &error)) {
        result.status = JobStatus::BadInput;
        result.message = error;
        ReportJobFailure(job, result, output);
        return false;
    }
    if (!output.Open()) {
        ReportJobFailure(job, result, output);
        return false;
    }
    uint32_t reported = 0;
    result = PrintDocument(*source, settings, output.Output(), [job, &reported](const JobProgress& p) {
        // job-impressions-completed: pages sent to the printer so far.
        if (p.page > reported) {
            papplJobSetImpressionsCompleted(job, static_cast<int>(p.page - reported));
            reported = p.page;
        }
    });
    if (!result.ok() || !output.Finish()) {
        ReportJobFailure(job, result, output);
        return false;
    }
    return true;
}

}  // namespace

bool PrintPdf(pappl_job_t* job, pappl_device_t* device, void*) {
    DeviceOutput output(job, device);
    if (std::optional<bool> before = output.PrintedBefore()) return *before;
    const bool ok = Print(job, output);
    output.Ended(ok);
    return ok;
}
