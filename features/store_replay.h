// Replaying a page store at end of document: closing its last page record,
// the page index, one stored page into the open sheet, and the sheets
// around the pages. Shared by the print-order and the booklet replays.
//
// Only pages that have a slot in the per-page origin record (the first
// kPageOriginSlots) are replayed. The index ends at the first page record
// that does not fit in the file, so a damaged store replays the pages before
// the damage and nothing beyond it.
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct STOREINDEX {
    uint32_t* pulOffset;  // offset of each page record's size word
    uint32_t* pulSize;    // its size, at least 4 and within the file
    uint32_t ulPages;     // pages usable for the replay
};

// Writes the size of the last page (begun at ulLastStart) when any page was
// stored, and builds the index of the first min(ulPages, slots) pages.
// Returns 0 (with an empty index) when the index cannot be allocated.
uint16_t StoreOpenReplay(HANDLE hStore, uint32_t ulPages, uint32_t ulLastStart,
                         STOREINDEX* pIndex);
void StoreFreeIndex(STOREINDEX* pIndex);

// One stored page as a logical page of the open sheet at the given cell
// origin: the applied overlay, the page's own chunks, the applied watermark
// (in the page's own orientation), then the end of the logical page.
// Returns the result of the logical page's end.
uint16_t StoreReplayPage(HANDLE hStore, const STOREINDEX* pIndex, uint32_t ulPage,
                         int16_t sOriginY, int16_t sOriginX);

// Opens a replayed sheet as a directly printed one is opened: the printer
// page (unless one is open already), then the pipeline page from the job's
// PINFO copy.
uint16_t StoreStartSheet();
// Finishes and sends the sheet and ends its printer page; the sheet end's
// result.
uint16_t StoreEndSheet();
