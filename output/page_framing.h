// Page headers and tailers of every emulation, through the dispatch tables.
#pragma once

void WriteHeaderData();  // counts the page (ulPageCount), then the page header
void WriteTailerData();

// The writers of the tables, one pair per page language.
void WritePageHeader_HBP();
void WritePageTailer_HBP();
void WritePageHeader_PCL5e();
void WritePageTailer_PCL5e();
void WritePageHeader_PCLXL();
void WritePageTailer_PCLXL();
void WritePageHeader_OLDGDI();
void WritePageTailer_OLDGDI();

using PAGEWRITER = void (*)();
extern const PAGEWRITER WritePageHeader[6];
extern const PAGEWRITER WritePageTailer[6];
