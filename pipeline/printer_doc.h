// The spooler document of a job, the one place where the two editions
// differ in the job controller. The spooler edition writes to the document
// the spooler opened for it; the frame-buffer edition opens the printer by
// name and runs the document and its pages itself.
#pragma once

#include <cstdint>

#include "core/edition.h"
#include "core/frame.h"

// Start of document, for a job that writes a printer stream: takes the
// caller's printer handle (spooler edition) or opens the printer named in
// the block and starts a document and its first page (frame-buffer
// edition). Returns 0 when the job has no printer.
uint16_t OpenPrinterDocument(FRAME* f, HANDLE hPrinter, const TCHAR* docName, const PINFO* p);
// A new page of the pipeline begins.
uint16_t StartPrinterPage(FRAME* f);
// A sheet is complete: its bytes go out and the spooler page ends.
uint16_t EndPrinterSheet(FRAME* f);
// End of document after the frame buffer is closed.
void EndPrinterDocument(FRAME* f);
// The job is aborted: the spooler document is closed.
void AbortPrinterDocument(FRAME* f);
