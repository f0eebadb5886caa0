// The page pipeline as the job features drive it. The replays of stored
// pages, the overlay and watermark readers and the border writer reach the
// pipeline and the output channel only through this table, which starts out
// pointing at the real operations; a test can swap it to follow a replay
// call by call and restore it afterwards.
#pragma once

#include <cstdint>

#include "core/edition.h"

struct FTRPIPELINE {
    uint16_t (*pfStartPage)(PINFO* pPInfo);  // StartPageFrameBuffer
    uint16_t (*pfSaveData)(const uint8_t* pData, uint32_t cbData, uint32_t ulSizeHint,
                           int16_t sOriginY, int16_t sOriginX);  // SavePrintData
    uint16_t (*pfEndPage)(int16_t sOriginY, int16_t sOriginX,
                          uint8_t bEndOfSheet);  // EndPageFrameBuffer
    uint16_t (*pfStartPrinterPage)();            // StartPrinterPage of the current job
    uint16_t (*pfEndPrinterSheet)();             // EndPrinterSheet of the current job
    void (*pfWriteTailer)();                     // WritePJLTailerData
};

extern FTRPIPELINE xFTR_Pipeline;
// The table of the real operations.
extern const FTRPIPELINE kFTR_RealPipeline;
