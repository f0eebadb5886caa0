// Page headers and tailers of every emulation, through the dispatch tables.
#pragma once

void WriteHeaderData();  // counts the page (ulPageCount), then the page header
void WriteTailerData();
