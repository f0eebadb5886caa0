// One raster page of 8-bit grey lines into a print job, as the printer
// application's raster callbacks and the classic filter both feed it: the
// row-push page builder, placed 1:1 and centred on the job's next target
// (the printable area or the N-up cell), its records into the job's page.
#pragma once

#include <cstdint>
#include <memory>

#include "printjob/print_job.h"
#include "source/page_builder.h"

class RasterPage {
public:
    // Starts the page on the job. Null with *result set on failure.
    static std::unique_ptr<RasterPage> Begin(PrintJob& job, uint32_t width, uint32_t height, uint32_t number,
                                             JobResult* result);
    // One line of `width` grey pixels (0 black .. 255 white).
    JobResult Row(const uint8_t* line);
    // Sends the rest of the page and ends it on the job.
    JobResult End();

private:
    RasterPage(PrintJob& job, uint32_t number);
    JobResult Failed(const SourceStatus& st) const;

    PrintJob& job_;
    uint32_t number_;
    PageBuilder builder_;
};
