// Replaying a spool file through the frame-buffer edition's seven exports,
// as the graphics driver would call them: print information blocks become
// 1276-byte blocks for start of document, start of page and updates, data
// chunks become data calls, and the edition runs the spooler document on
// the named printer itself.
#pragma once

#include <string>
#include <vector>

#include "entry/fb_exports.h"
#include "tools/host/replay.h"
#include "tools/host/spoolfile.h"

struct FbExports {
    decltype(&DrvFBStartDoc) StartDoc;
    decltype(&DrvFBStartPage) StartPage;
    decltype(&DrvFBWritePrinter) WritePrinter;
    decltype(&DrvFBEndPage) EndPage;
    decltype(&DrvFBEndDoc) EndDoc;
    decltype(&DrvFBAbort) Abort;
    decltype(&DrvFBUpdatePInfo) UpdatePInfo;
};

// Replays the records as they come on the printer of that name and port;
// returns the number of calls the renderer refused and of records out of
// order. A start-document block while a document is open aborts that
// document first; a file that ends inside a document or a page has its job
// aborted; both are reported and count as refusals. When the source
// throws, nothing more is replayed: a job still open is aborted, and the
// error passes on.
int ReplayFrameBuffer(const SpoolRecordSource& next, const FbExports& x,
                      const std::string& printer, const std::string& port,
                      const ReplayLine& trace, const ReplayLine& report);
