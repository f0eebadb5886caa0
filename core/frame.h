// FRAME: the per-job frame context. One block per job, allocated at start of
// document and freed at end of document; the job controller, the page
// pipeline and the job features reach it through the module-wide pointer
// lpFrame and hand the raster engine and the printer output the PAGE it is
// made of (core/page.h). FRAME adds what depends on the edition: the texts,
// the copy of the print information block and the frame-buffer edition's
// printer document.
#pragma once

#include "core/edition.h"
#include "core/page.h"
#include "platform/platform.h"

struct FRAME : PAGE {
#if !PELK4_SPOOLER
    // Printer document of the frame-buffer edition.
    char szDocInfoName[128];
    char szDocInfoOutput[128];
    char szDocInfoType[32];
    DOC_INFO_2A DocInfo;
    uint8_t bSpoolPageOpen;  // a spooler page is started and not yet ended
#endif
    TCHAR wszOverlayName[512];
    PINFO* lpPInfo;  // copy of the last PINFO
    TCHAR wszSpoolFile[MAX_PATH];
    TCHAR wszWatermarkPortrait[MAX_PATH];
    TCHAR wszWatermarkLandscape[MAX_PATH];
};

// The current job's frame context; set by every entry operation from the
// handle it receives.
extern FRAME* lpFrame;
