// Booklet replay.
#include "features/booklet.h"

#include "core/frame.h"
#include "features/feature_pipeline.h"
#include "features/nup.h"
#include "features/page_store.h"
#include "features/store_replay.h"

// Works out which stored pages share each booklet side, then replays them at the end of the
// document. The side count fixes the loop, the page pairing names the two halves of a side, and
// DrvEndDocBooklet starts a sheet, replays the halves that have a page and ends the sheet. Origins
// and orientations come from the per-page arrays in the frame, indexed by page number less one.
// The store must stay open until the last side is out; it is discarded after the replay and the
// tailer.
uint32_t BookletSideCount(uint32_t ulPages) {
    return ((ulPages + 3) / 2) & ~uint32_t(1);  // rounded down to an even count
}

void BookletSide(uint32_t ulPages, uint32_t ulSide, uint32_t* pulFirst, uint32_t* pulSecond) {
    const uint32_t M = BookletSideCount(ulPages);
    // Five pages give M = 4. Side 0 pairs page 8 (beyond the end, so blank) with page 1, and side
    // 3 pairs page 4 with page 5.
    const uint32_t ulOuter = 2 * M - ulSide;  // the page counted from the back
    const uint32_t ulInner = ulSide + 1;      // the page counted from the front
    const uint32_t ulOuterPage = ulOuter <= ulPages ? ulOuter : 0;
    const uint32_t ulInnerPage = ulInner <= ulPages ? ulInner : 0;
    if (ulSide % 2 == 0) {  // front side
        *pulFirst = ulOuterPage;
        *pulSecond = ulInnerPage;
    } else {  // back side
        *pulFirst = ulInnerPage;
        *pulSecond = ulOuterPage;
    }
}

uint16_t DrvEndDocBooklet() {
    FRAME* pFrame = lpFrame;
    if (pFrame == nullptr) return 0;
    uint16_t usResult = 1;
    STOREINDEX index;
    if (StoreOpenReplay(pFrame->hBookletStore, pFrame->ulBookletPages,
                        pFrame->ulBookletPageStart, &index)) {
        pFrame->bJobHeaderPending = 1;
        // Portrait pages sit lower in their half by this many rows.
        const uint32_t W = uint32_t(pFrame->usFrameStride) * 8;
        const uint32_t H = pFrame->ulFrameHeight;
        const uint32_t s = Get2NUP_SCALE(uint16_t(W), uint16_t(H));
        // With W = 4960 and H = 7016 the scale is 68, so the shift is 3508 - 3372 - 16 = 120 rows.
        const uint16_t usShift = uint16_t(H / 2 - s * W / 100 - 16);
        const uint32_t M = BookletSideCount(index.ulPages);
        for (uint32_t k = 0; k < M; ++k) {
            uint32_t aulSide[2];
            BookletSide(index.ulPages, k, &aulSide[0], &aulSide[1]);
            pFrame->ulPageInProgress = aulSide[0] != 0 ? aulSide[0] : aulSide[1];
            // A failure on the first side makes the whole result 0; on a later side the result of
            // the last finished side stands.
            if (!StoreStartSheet()) {
                if (k == 0) usResult = 0;
                break;
            }
            uint32_t aulHalf[2];
            BookletSide(index.ulPages, k, &aulHalf[0], &aulHalf[1]);
            for (uint32_t ulPage : aulHalf) {
                // A blank half replays nothing, but its side is still started and ended, even when
                // both halves are blank, as on the back of a one-page booklet.
                if (ulPage == 0) continue;
                const uint32_t p = ulPage - 1;
                int16_t sOriginY = pFrame->ausPageOriginY[p];
                if (pFrame->ausPageOrientation[p] == 0)
                    sOriginY = int16_t(uint16_t(sOriginY) + usShift);
                StoreReplayPage(pFrame->hBookletStore, &index, p, sOriginY,
                                pFrame->ausPageOriginX[p]);
            }
            usResult = StoreEndSheet();
        }
    }
    // Reached also when the store could not be opened for replay; the result is then still 1.
    StoreFreeIndex(&index);
    // The job ends with its tailer, when a page went out and opened the job.
    if (pFrame->bJobHeaderWritten) {
        xFTR_Pipeline.pfWriteTailer();
        pFrame->bJobHeaderWritten = 0;
    }
    StoreDiscard(&pFrame->hBookletStore);
    return usResult;
}
