// Raster pages into a print job (capabilities/raster_page.h).
#include "capabilities/raster_page.h"

// Feeds the grey rows of one page through a page builder whose output goes to the job's page sink.
// Begin opens the job's page before asking where the next target lies, and Row and End need the
// object it returns. End closes the builder first and the job's page second.
RasterPage::RasterPage(PrintJob& job, uint32_t number) : job_(job), number_(number), builder_(job.PageSink()) {}

std::unique_ptr<RasterPage> RasterPage::Begin(PrintJob& job, uint32_t width, uint32_t height, uint32_t number,
                                              JobResult* result) {
    *result = job.BeginPage();
    if (!result->ok()) return nullptr;
    std::unique_ptr<RasterPage> page(new RasterPage(job, number));
    const PagePlacement place = PlacePage(width, height, job.NextPageTarget(), false);
    SourceStatus st = page->builder_.StartPage(width, height, PixelFormat::Grey8, place);
    if (!st.ok()) {
        *result = page->Failed(st);
        return nullptr;
    }
    return page;
}

JobResult RasterPage::Failed(const SourceStatus& st) const {
    JobResult r;
    // A failing sink is reported as WriteFailed, apart from every other builder error, which
    // becomes PageFailed with the page number.
    r.status = st.code == SourceCode::SinkFailed ? JobStatus::WriteFailed : JobStatus::PageFailed;
    r.page = number_;
    r.message = "page " + std::to_string(number_) + ": " + st.message;
    return r;
}

JobResult RasterPage::Row(const uint8_t* line) {
    SourceStatus st = builder_.PushRow(line);
    return st.ok() ? JobResult{} : Failed(st);
}

JobResult RasterPage::End() {
    SourceStatus st = builder_.EndPage();
    if (!st.ok()) return Failed(st);
    return job_.EndPage();
}
