// Replaying a page store.
#include "features/store_replay.h"

#include "core/frame.h"
#include "core/memory.h"
#include "features/chunk_record.h"
#include "features/feature_pipeline.h"
#include "features/overlay.h"

namespace {

// Builds the index by walking the size words from the start of the file.
void BuildIndex(HANDLE hStore, STOREINDEX* pIndex, uint32_t ulWanted) {
    const DWORD dwFileSize = SeekFileEnd(hStore);
    if (dwFileSize == INVALID_SET_FILE_POINTER) return;
    uint32_t ulPos = 0;
    uint32_t i = 0;
    for (; i < ulWanted; ++i) {
        uint32_t ulSize = 0;
        // ulPos never passes dwFileSize, because a size is added only after the check below, so
        // this unsigned difference cannot wrap.
        if (dwFileSize - ulPos < 4 || !SeekFile(hStore, ulPos) || !ReadFileU32(hStore, &ulSize))
            break;
        // The size counts its own 4-byte word; a placeholder of 0 would keep the walk in place, so
        // it ends the index. Sizes 100 and 50 in a 150-byte file give offsets 0 and 100.
        if (ulSize < 4 || ulSize > dwFileSize - ulPos) break;
        pIndex->pulOffset[i] = ulPos;
        pIndex->pulSize[i] = ulSize;
        ulPos += ulSize;
    }
    pIndex->ulPages = i;
}

}  // namespace

uint16_t StoreOpenReplay(HANDLE hStore, uint32_t ulPages, uint32_t ulLastStart,
                         STOREINDEX* pIndex) {
    *pIndex = {};
    if (hStore == nullptr) return 0;
    // What fails before the first sheet costs the job from its first page.
    lpFrame->ulPageInProgress = 1;
    if (ulPages != 0) {
        const DWORD dwEnd = SeekFileEnd(hStore);
        if (dwEnd != INVALID_SET_FILE_POINTER && dwEnd >= ulLastStart &&
            SeekFile(hStore, ulLastStart)) {
            // A page's size is normally filled in by the boundary of the page after it; the last
            // page has none, so its word still holds the placeholder.
            if (!WriteFileU32(hStore, dwEnd - ulLastStart)) NotePageFault(lpFrame, kFaultStoreWrite);
        }
    }
    const uint32_t ulWanted =
        ulPages < uint32_t(kPageOriginSlots) ? ulPages : uint32_t(kPageOriginSlots);
    // No pages is a success with an empty index, not a failure.
    if (ulWanted == 0) return 1;
    pIndex->pulOffset =
        static_cast<uint32_t*>(FbGlobalAllocPtr(GHND, sizeof(uint32_t) * 2 * ulWanted));
    if (pIndex->pulOffset == nullptr) {
        NotePageFault(lpFrame, kFaultPageIndex);
        return 0;
    }
    // Both arrays share one allocation, so freeing pulOffset releases pulSize too.
    pIndex->pulSize = pIndex->pulOffset + ulWanted;
    BuildIndex(hStore, pIndex, ulWanted);
    // Fewer pages framed than stored: the store lost a write.
    if (pIndex->ulPages < ulWanted) NotePageFault(lpFrame, kFaultStoreWrite);
    return 1;
}

void StoreFreeIndex(STOREINDEX* pIndex) {
    FbGlobalFreePtr(pIndex->pulOffset);
    *pIndex = {};
}

uint16_t StoreReplayPage(HANDLE hStore, const STOREINDEX* pIndex, uint32_t ulPage,
                         int16_t sOriginY, int16_t sOriginX) {
    FRAME* pFrame = lpFrame;
    if (ulPage >= pIndex->ulPages) return 0;
    pFrame->ulPageInProgress = ulPage + 1;
    // The readers of the overlay and watermark take the current cell origin;
    // during the replay that is the stored page's own.
    const int16_t sSavedY = pFrame->usOriginY, sSavedX = pFrame->usOriginX;
    pFrame->usOriginY = sOriginY;
    pFrame->usOriginX = sOriginX;
    // Replayed before the page's own chunks, so that the overlay lies underneath them.
    if (pFrame->ulOverlayMode == 2) DrvReadOverlay();
    bool bWhole = false;
    // Skips the size word: a record at offset 100 with size 50 has 46 bytes of chunks from offset
    // 104. A failed or partial replay is noted, but the logical page is still ended below.
    if (!SeekFile(hStore, pIndex->pulOffset[ulPage] + 4) ||
        !ReplayChunkRecords(hStore, pIndex->pulSize[ulPage] - 4, sOriginY, sOriginX, &bWhole) || !bWhole)
        NotePageFault(pFrame, kFaultStoreWrite);
    // ulPage is the stored index, so in reverse order a first-page-only watermark still goes to
    // the first page of the document, which is replayed last.
    if (pFrame->usWatermarkMode == 2 && (pFrame->ulWatermarkFirstOnly == 0 || ulPage == 0)) {
        const uint16_t usSaved = pFrame->usOrientation;
        // The orientation selects the portrait or landscape watermark file, so it is switched only
        // around this read.
        pFrame->usOrientation = pFrame->ausPageOrientation[ulPage];
        DrvReadWaterMark();
        pFrame->usOrientation = usSaved;
    }
    const uint16_t usResult = xFTR_Pipeline.pfEndPage(sOriginY, sOriginX, 0);
    pFrame->usOriginY = sSavedY;
    pFrame->usOriginX = sSavedX;
    return usResult;
}

uint16_t StoreStartSheet() {
    xFTR_Pipeline.pfStartPrinterPage();
    return xFTR_Pipeline.pfStartPage(lpFrame->lpPInfo);
}

uint16_t StoreEndSheet() {
    // The last argument is 1 to finish the sheet, where StoreReplayPage passes 0 to end just a
    // logical page.
    const uint16_t usResult = xFTR_Pipeline.pfEndPage(0, 0, 1);
    xFTR_Pipeline.pfEndPrinterSheet();
    return usResult;
}
