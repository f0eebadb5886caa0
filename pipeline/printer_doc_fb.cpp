// The frame-buffer edition opens the printer by name and runs the spooler
// document itself: one document per job, a spooler page per printed sheet.
#include <cstring>

#include "output/channel.h"
#include "pipeline/printer_doc.h"
#include "support/text.h"

namespace {

// A failing page call ends the document and closes the printer; the job
// goes on without output and its record names the call that failed.
void ClosePrinterAfterFailure(FRAME* f, uint16_t usCause) {
    f->usChannelFault = usCause;
    EndDocPrinter(f->hPrinter);
    ClosePrinter(f->hPrinter);
    f->lSpoolOpen = 0;
    f->hPrinter = nullptr;
    f->bSpoolPageOpen = 0;
}

void EndSpoolerPage(FRAME* f) {
    myEndSpoolPage(f);
    // Only a page that was started is ended: the spooler never sees an
    // unbalanced EndPagePrinter.
    if (f->hPrinter == nullptr || !f->bSpoolPageOpen) return;
    f->bSpoolPageOpen = 0;
    if (!EndPagePrinter(f->hPrinter)) ClosePrinterAfterFailure(f, kFaultEndPage);
}

void CloseDocument(FRAME* f) {
    EndSpoolerPage(f);
    if (f->hPrinter != nullptr) {
        EndDocPrinter(f->hPrinter);
        ClosePrinter(f->hPrinter);
    }
    f->lSpoolOpen = 0;
    f->hPrinter = nullptr;
}

}  // namespace

uint16_t StartPrinterPage(FRAME* f) {
    if (f->hPrinter == nullptr) return 1;
    if (f->bSpoolPageOpen) return 1;
    if (!StartPagePrinter(f->hPrinter)) {
        ClosePrinterAfterFailure(f, kFaultStartPage);
        return 0;
    }
    f->bSpoolPageOpen = 1;
    return 1;
}

uint16_t OpenPrinterDocument(FRAME* f, HANDLE, const TCHAR* docName, const PINFO* p) {
    char printer[kPInfoNameChars];
    TextCopy(printer, sizeof(printer), PInfoPrinterName(*p));
    HANDLE h = nullptr;
    if (!OpenPrinterA(printer, &h, nullptr) || h == nullptr) {
        f->lSpoolOpen = 0;
        return 0;
    }
    f->hPrinter = h;
    f->lSpoolOpen = 1;
    TextCopy(f->szDocInfoName, sizeof(f->szDocInfoName), docName);
    TextCopy(f->szDocInfoOutput, sizeof(f->szDocInfoOutput), PInfoPortName(*p));
    TextCopy(f->szDocInfoType, sizeof(f->szDocInfoType), "RAW");
    f->DocInfo.pDocName = f->szDocInfoName;
    f->DocInfo.pOutputFile = f->szDocInfoOutput;
    f->DocInfo.pDatatype = f->szDocInfoType;
    f->DocInfo.dwMode = 0;
    f->DocInfo.JobId = 0;
    if (StartDocPrinterA(h, 2, &f->DocInfo) == 0) {
        ClosePrinter(h);
        f->lSpoolOpen = 0;
        f->hPrinter = nullptr;
        return 0;
    }
    f->ulOutCount = 0;
    StartPrinterPage(f);
    return 1;
}

uint16_t EndPrinterSheet(FRAME* f) {
    EndSpoolerPage(f);
    return 1;
}

void EndPrinterDocument(FRAME* f) { CloseDocument(f); }

void AbortPrinterDocument(FRAME* f) {
    if (f->hPrinter != nullptr) CloseDocument(f);
}
