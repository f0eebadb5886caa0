// The page store: page data of store-based jobs (reverse, odd-only and
// even-only order, booklet) kept in one temporary file and replayed through
// the page pipeline at end of document.
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct FRAME;

void FBCreateSpoolJob(HANDLE* phStore);
uint16_t FBDeleteSpoolJob();
uint16_t DrvCreatePrintOrder();
uint16_t DrvCreateBooklet();
uint16_t DrvWritePrintOrder();
uint16_t DrvWriteBooklet();
uint16_t DrvEndDocPrintOrder();
// Closes a store's handle (when set), clears it and deletes the job's
// temporary file: the end of every store, also on the abort path.
void StoreDiscard(HANDLE* phStore);
// Closes the job's page-store handles and deletes its temporary file.
void ClosePageStores(FRAME* f);
