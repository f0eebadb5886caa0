// The job features' table of pipeline operations.
#include "features/feature_pipeline.h"

#include "output/job_framing.h"
#include "pipeline/lifecycle.h"
#include "pipeline/printer_doc.h"

namespace {

// Binds the job-level output calls to whatever lpFrame is at the moment of the call, so the
// table's entries need no frame argument.
uint16_t StartCurrentPrinterPage() { return StartPrinterPage(lpFrame); }
uint16_t EndCurrentPrinterSheet() { return EndPrinterSheet(lpFrame); }
void WriteCurrentTailer() { WritePJLTailerData(lpFrame); }

}  // namespace

// Filled by position, so the order must match FTRPIPELINE; the two printer-page entries share a
// signature, and swapping them would still compile.
const FTRPIPELINE kFTR_RealPipeline = {
    StartPageFrameBuffer,    SavePrintData,          EndPageFrameBuffer,
    StartCurrentPrinterPage, EndCurrentPrinterSheet, WriteCurrentTailer,
};

FTRPIPELINE xFTR_Pipeline = kFTR_RealPipeline;
