// Page headers and tailers of every emulation, through the page-language
// table (output/page_language.h).
#pragma once

#include "core/page.h"

void WriteHeaderData(PAGE* pPage);  // counts the page (ulPageCount), then the page header
void WriteTailerData(PAGE* pPage);

// The writers of the table, one pair per page language.
void WritePageHeader_HBP(PAGE* pPage);
void WritePageTailer_HBP(PAGE* pPage);
void WritePageHeader_PCL5e(PAGE* pPage);
void WritePageTailer_PCL5e(PAGE* pPage);
void WritePageHeader_PCLXL(PAGE* pPage);
void WritePageTailer_PCLXL(PAGE* pPage);
void WritePageHeader_OLDGDI(PAGE* pPage);
void WritePageTailer_OLDGDI(PAGE* pPage);

