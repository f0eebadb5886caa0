// Until the job features land: no stores, single pages at the origin.
#include "features/booklet.h"
#include "features/nup.h"
#include "features/overlay.h"
#include "features/page_store.h"
#include "pipeline/frame.h"

// Gives the job features weak bodies that do no work, so the program links without them and an
// ordinary definition of the same function takes over at link time. Those with a result return a
// fixed 0 or 1, and GetNupValues also writes to the frame it is given.
__attribute__((weak)) void FBCreateSpoolJob(HANDLE*) {}
__attribute__((weak)) uint16_t FBDeleteSpoolJob() { return 1; }
__attribute__((weak)) uint16_t DrvCreatePrintOrder() { return 0; }
__attribute__((weak)) uint16_t DrvCreateBooklet() { return 0; }
__attribute__((weak)) uint16_t DrvWritePrintOrder() { return 0; }
__attribute__((weak)) uint16_t DrvWriteBooklet() { return 0; }
__attribute__((weak)) uint16_t DrvEndDocPrintOrder() { return 0; }
__attribute__((weak)) uint16_t GetNupValues(FRAME* f) {
    // f must point to a frame, as both origins are stored without a test.
    f->usOriginY = 0;
    f->usOriginX = 0;
    return 1;
}
__attribute__((weak)) void getBorder() {}
__attribute__((weak)) uint16_t DrvEndDocBooklet() { return 1; }
__attribute__((weak)) uint16_t DrvCreateOverLay() { return 0; }
__attribute__((weak)) uint16_t DisplayOverlayQuery() { return 1; }
__attribute__((weak)) uint16_t DrvReadOverlay() { return 1; }
__attribute__((weak)) uint16_t DrvCreateWaterMark() { return 0; }
__attribute__((weak)) uint16_t DrvReadWaterMark() { return 1; }
