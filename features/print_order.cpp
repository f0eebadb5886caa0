// Print-order replay: the stored pages sheet by sheet in reverse order, or
// only the odd or only the even sheets.
#include <algorithm>

#include "core/frame.h"
#include "features/nup_geometry.h"
#include "features/page_store.h"
#include "features/store_replay.h"

namespace {

// The replayed sheet opens from the job's last print information block; it
// ends as the directly printed sheet ended: in the orientation of its first
// and last pages and with the copy count of its last page.
void TakeSheetValues(FRAME* pFrame, uint32_t ulFirst, uint32_t ulLast) {
    pFrame->usSheetOrientation = pFrame->ausPageOrientation[ulFirst];
    pFrame->usOrientation = pFrame->ausPageOrientation[ulLast];
    pFrame->usCopies = pFrame->ausPageCopies[ulLast];
}

// The sheets of a print order: first sheet and step (1-based sheet numbers).
bool SheetSequence(uint16_t usOrder, uint32_t ulSheets, int64_t* plFirst, int64_t* plStep) {
    switch (usOrder) {
        case 1: *plFirst = ulSheets; *plStep = -1; return true;  // reverse
        case 2: *plFirst = 1; *plStep = 2; return true;           // odd sheets
        case 3: *plFirst = 2; *plStep = 2; return true;           // even sheets
        default: return false;
    }
}

}  // namespace

uint16_t DrvEndDocPrintOrder() {
    FRAME* pFrame = lpFrame;
    if (pFrame == nullptr || pFrame->hOrderStore == nullptr) return 0;
    uint16_t usResult = 0;
    STOREINDEX index;
    if (StoreOpenReplay(pFrame->hOrderStore, pFrame->ulOrderPages, pFrame->ulOrderPageStart,
                        &index)) {
        pFrame->bJobHeaderPending = 1;
        const uint32_t n = index.ulPages;
        const uint32_t nup =
            NupIsValidCount(pFrame->usPagesPerSheet) ? pFrame->usPagesPerSheet : 1;
        const uint32_t ulSheets = (n + nup - 1) / nup;
        const uint32_t ulRest = n % nup;
        int64_t lSheet = 0, lStep = 0;
        if (n != 0 && SheetSequence(pFrame->usReverseOrder, ulSheets, &lSheet, &lStep)) {
            for (; lSheet >= 1 && lSheet <= int64_t(ulSheets); lSheet += lStep) {
                pFrame->ulPageInProgress = uint32_t(lSheet - 1) * nup + 1;
                if (!StoreStartSheet()) break;
                const uint32_t ulCells =
                    uint32_t(lSheet) == ulSheets && ulRest != 0 ? ulRest : nup;
                const uint32_t ulFirst = uint32_t(lSheet - 1) * nup;
                for (uint32_t j = 0; j < ulCells; ++j) {
                    const uint32_t i = ulFirst + j;
                    if (i < n)
                        StoreReplayPage(pFrame->hOrderStore, &index, i,
                                        pFrame->ausPageOriginY[i], pFrame->ausPageOriginX[i]);
                }
                TakeSheetValues(pFrame, ulFirst, std::min(ulFirst + ulCells, n) - 1);
                usResult = StoreEndSheet();
            }
        }
    }
    StoreFreeIndex(&index);
    StoreDiscard(&pFrame->hOrderStore);
    return usResult;
}
