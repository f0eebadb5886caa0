// The job features' table of pipeline operations.
#include "features/feature_pipeline.h"

#include "output/channel.h"
#include "output/job_framing.h"
#include "pipeline/lifecycle.h"

const FTRPIPELINE kFTR_RealPipeline = {
    StartPageFrameBuffer, SavePrintData,    EndPageFrameBuffer,
    myStartSpoolPage,     myEndSpoolPage,   WritePJLTailerData,
};

FTRPIPELINE xFTR_Pipeline = kFTR_RealPipeline;
