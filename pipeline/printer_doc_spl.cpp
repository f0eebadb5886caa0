// The spooler edition writes into the document the spooler opened.
#include "pipeline/printer_doc.h"

#include "output/channel.h"

// Stores the caller's handle instead of opening a printer; document name and block go unused.
uint16_t OpenPrinterDocument(FRAME* f, HANDLE hPrinter, const TCHAR*, const PINFO*) {
    f->hPrinter = hPrinter;
    f->lSpoolOpen = 1;
    // A null handle returns 0 before a spool page is started.
    if (hPrinter == nullptr) {
        f->lSpoolOpen = 0;
        return 0;
    }
    myStartSpoolPage(f);
    f->ulOutCount = 0;
    return 1;
}

uint16_t StartPrinterPage(FRAME* f) { return myStartSpoolPage(f); }

uint16_t EndPrinterSheet(FRAME* f) { return myEndSpoolPage(f); }

void EndPrinterDocument(FRAME* f) { myEndSpoolPage(f); }

// Closes nothing, since the spooler opened the document.
void AbortPrinterDocument(FRAME*) {}
