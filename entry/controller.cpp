// The job controller: start of document, start of page, page data, end of
// page and end of document, shared by both editions.
#include "entry/controller.h"

#include <cstring>

#include "core/chunk.h"
#include "core/frame_registry.h"
#include "core/memory.h"
#include "entry/pinfo_rules.h"
#include "features/booklet.h"
#include "features/chunk_record.h"
#include "features/nup.h"
#include "features/overlay.h"
#include "features/page_store.h"
#include "output/channel.h"
#include "output/job_framing.h"
#include "pipeline/job_settings.h"
#include "pipeline/lifecycle.h"
#include "pipeline/printer_doc.h"
#include "support/text.h"

namespace {

constexpr const TCHAR* kMonitorWindow = TXT("Korvane LBP SM");

bool CreatingOverlay(const FRAME* f) { return f->ulOverlayMode == 1; }
bool CreatingWatermark(const FRAME* f) { return f->usWatermarkMode == 1; }
bool CreatingFile(const FRAME* f) { return CreatingOverlay(f) || CreatingWatermark(f); }

// A store-based feature is active only while its store exists: a job whose
// store could not be created prints in normal order instead of losing pages.
bool OrderStoreActive(const FRAME* f) { return f->usReverseOrder != 0 && f->hOrderStore != nullptr; }
bool BookletActive(const FRAME* f) { return f->usBooklet == 1 && f->hBookletStore != nullptr; }
bool StoreActive(const FRAME* f) { return OrderStoreActive(f) || BookletActive(f); }

void AnnounceJob(const PINFO* p) {
    TCHAR payload[kMonitorPayloadChars];
    BuildMonitorPayload(PInfoPrinterName(*p), PInfoPortName(*p), payload);
    HWND window = FindWindow(kMonitorWindow, kMonitorWindow);
    if (window == nullptr) return;
    COPYDATASTRUCT data{};
    data.dwData = 0;
    data.cbData = sizeof(payload);
    data.lpData = payload;
#if PELK4_SPOOLER
    SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
#else
    SendMessageA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
#endif
}

void CloseFileHandle(HANDLE& h) {
    if (h == nullptr) return;
    CloseHandle(h);
    h = nullptr;
}

// Records the origin of a stored page in its slot (pages 1 to 1000).
bool RecordPageOrigin(FRAME* f, uint32_t ulPageNumber) {
    if (ulPageNumber == 0 || ulPageNumber > static_cast<uint32_t>(kPageOriginSlots)) {
        OutputDebugString("[FB] page number outside the 1000 stored-page slots refused");
        return false;
    }
    f->ausPageOriginY[ulPageNumber - 1] = f->usOriginY;
    f->ausPageOriginX[ulPageNumber - 1] = f->usOriginX;
    f->ausPageOrientation[ulPageNumber - 1] = f->usOrientation;
    f->ausPageCopies[ulPageNumber - 1] = f->usCopies;
    return true;
}

}  // namespace

bool OpensSheet(const FRAME* f) {
    // The print-order store counts its pages on without closing sheets, so
    // there a sheet opens at every multiple of the pages per sheet, as when
    // the pages are printed directly.
    if (!OrderStoreActive(f) || BookletActive(f)) return f->usSheetPageCount == 0;
    const uint16_t nup = f->usPagesPerSheet != 0 ? f->usPagesPerSheet : 1;
    return f->usSheetPageCount % nup == 0;
}

void ReleaseJob(FRAME* f) {
    CloseFileHandle(f->hOverlayFile);
    CloseFileHandle(f->hWatermarkFile);
    CloseFileHandle(f->hOrderStore);
    CloseFileHandle(f->hBookletStore);
    FreeFrame(f);
}

uint16_t AbortJob(FRAME* f, bool bEndSheet) {
    const uint16_t result = AbortFrameBuffer();
    if (bEndSheet) {
        WritePJLTailerData(f);
        EndPrinterSheet(f);
    }
    AbortPrinterDocument(f);
    ClosePageStores(f);
    ReleaseJob(f);
    return result;
}

namespace {

// The result of a page operation: 0 once a page of the job could not be
// printed whole, with the job's record left as the last error. A page
// printed in a degraded form fails only the end of the document.
uint16_t ReportFaults(FRAME* f, uint16_t result) {
    if (PageWhole(f, false)) return result;
    SetLastError(PageFaultCode(f->fault));
    return 0;
}

// Frees an ended job. The result is 0 when a page of it was not printed
// whole or was printed degraded (the record left as the last error), else
// `result`.
uint16_t ReleaseReported(FRAME* f, uint16_t result) {
    const bool whole = PageWhole(f);
    const PAGEFAULT fault = f->fault;
    ReleaseJob(f);
    if (whole) return result;
    SetLastError(PageFaultCode(fault));
    return 0;
}

// A store the job asked for and could not get: its pages go out in the
// order given, and the end of the job says so.
void NoteMissingStores(FRAME* f) {
    if ((f->usReverseOrder != 0 && f->usBooklet != 1 && f->hOrderStore == nullptr) ||
        (f->usBooklet == 1 && f->hBookletStore == nullptr))
        NotePageFault(f, kFaultStoreCreate);
}

}  // namespace

uint16_t ExecuteAbortDoc() {
    FRAME* f = lpFrame;
    if (f == nullptr) return 0;
    return AbortJob(f, false);
}

void BuildMonitorPayload(const TCHAR* printer, const TCHAR* port,
                         TCHAR payload[kMonitorPayloadChars]) {
    std::memset(payload, 0, sizeof(TCHAR) * kMonitorPayloadChars);
    TextCopy(payload, kMonitorPrinterChars, printer);
    TextCopy(payload + kMonitorPrinterChars, kMonitorPortChars, port);
}

FRAME* DrvFBStartDoc(HANDLE hPrinter, uint32_t, uint32_t, uint32_t, const TCHAR* docName,
                     PINFO* pPInfo) {
    if (pPInfo == nullptr) return nullptr;
    FRAME* f = AllocateFrame();
    if (f == nullptr) return nullptr;
    f->bSpoolJob = 0;
    AnnounceJob(pPInfo);
    const bool overlayKnown = RewriteOverlayMode(pPInfo);
    if (pPInfo->ulOverlayMode == 1 || (pPInfo->ulWatermarkMode & 0xFFFF) == 1) {
        // Recording an overlay or a watermark: no printer stream at all.
        f->hPrinter = nullptr;
        f->lSpoolOpen = 1;
        f->ulOutCount = 0;
    } else if (!OpenPrinterDocument(f, hPrinter, docName, pPInfo)) {
        FreeFrame(f);
        return nullptr;
    }
    f->lpPInfo = static_cast<PINFO*>(FbGlobalAllocPtr(GHND, kPInfoSize));
    if (f->lpPInfo != nullptr) std::memcpy(f->lpPInfo, pPInfo, kPInfoSize);
    if (f->lpPInfo == nullptr || !InitializeFrameBuffer(pPInfo)) {
        // A refused setting is named in the last error (page 0: the document).
        const PAGEFAULT fault = f->fault;
        AbortPrinterDocument(f);
        FreeFrame(f);
        if (fault.usCause != kFaultNone) SetLastError(PageFaultCode(fault));
        return nullptr;
    }
    f->bJobHeaderPending = 1;
    f->bDocStarted = 1;
    f->usSheetPageCount = 0;
    f->bJobHeaderWritten = 0;
    if (!overlayKnown) NotePageFault(f, kFaultOverlayOpen);
    if (CreatingOverlay(f)) {
        if (!DrvCreateOverLay()) NotePageFault(f, kFaultRecordFile);
    } else if (CreatingWatermark(f)) {
        if (!DrvCreateWaterMark()) NotePageFault(f, kFaultRecordFile);
    } else {
        if (f->ulOverlayMode == 2) DisplayOverlayQuery();
        if (f->usReverseOrder != 0) DrvCreatePrintOrder();
        f->ulOrderPages = 0;
        if (f->usBooklet == 1) DrvCreateBooklet();
        f->ulBookletPages = 0;
        NoteMissingStores(f);
        GetNupValues(f);
    }
    return f;
}

uint16_t DrvFBStartPage(FRAME* hFrame, uint32_t, uint32_t, uint32_t, uint32_t, PINFO* pPInfo) {
    FRAME* f = BindFrame(hFrame);
    if (f == nullptr || pPInfo == nullptr) return 0;
    RefreshPageSettings(f, pPInfo);
    f->ulPageInProgress += 1;
    uint16_t result = 1;
    if (f->usSheetPageCount == 0 || StoreActive(f)) {
        if (!StartPageFrameBuffer(pPInfo)) {
            // The job ends here; a page that could not get its memory is
            // named in the last error.
            const bool whole = PageWhole(f, false);
            const PAGEFAULT fault = f->fault;
            ExecuteAbortDoc();
            if (!whole) SetLastError(PageFaultCode(fault));
            return 0;
        }
        std::memcpy(f->lpPInfo, pPInfo, kPInfoSize);
        result = StartPrinterPage(f);
        if (CreatingFile(f)) return result;
        if (f->ulOverlayMode == 2) result = DrvReadOverlay();
        if (OrderStoreActive(f)) {
            result = DrvWritePrintOrder();
            f->ulOrderPages += 1;
        }
        if (BookletActive(f)) {
            result = DrvWriteBooklet();
            f->ulBookletPages += 1;
        }
        if (StoreActive(f) && result == 0) NotePageFault(f, kFaultStoreWrite);
    }
    if (OpensSheet(f)) f->usSheetOrientation = f->usOrientation;
    GetNupValues(f);
    return ReportFaults(f, result);
}

uint16_t DrvFBWritePrinter(FRAME* hFrame, uint32_t cbData, uint32_t ulSizeHint, uint32_t,
                           uint32_t, const uint8_t* pData) {
    FRAME* f = BindFrame(hFrame);
    if (f == nullptr) return 0;
    const uint32_t cb = cbData & kMaxChunkBytes;
    if (cb != 0 && pData == nullptr) return 0;
    HANDLE hRecord = CreatingWatermark(f) ? f->hWatermarkFile : CreatingOverlay(f) ? f->hOverlayFile : nullptr;
    if (hRecord != nullptr) {
        if (!WriteChunkRecord(hRecord, pData, cb, ulSizeHint)) NotePageFault(f, kFaultRecordFile);
        return ReportFaults(f, 1);
    }
    if (StoreActive(f)) {
        HANDLE hStore = OrderStoreActive(f) ? f->hOrderStore : f->hBookletStore;
        if (!WriteChunkRecord(hStore, pData, cb, ulSizeHint)) NotePageFault(f, kFaultStoreWrite);
        return ReportFaults(f, 1);
    }
    return ReportFaults(f, SavePrintData(pData, cb, ulSizeHint, f->usOriginY, f->usOriginX));
}

uint8_t* DrvFBDataRoom(FRAME* hFrame, uint32_t cbMax) {
    FRAME* f = BindFrame(hFrame);
    if (f == nullptr || CreatingWatermark(f) || CreatingOverlay(f) || StoreActive(f)) return nullptr;
    return PrintDataRoom(cbMax);
}

uint16_t DrvFBEndPage(FRAME* hFrame, uint32_t ulPageNumber, uint32_t, uint32_t, uint32_t,
                      uint32_t) {
    FRAME* f = BindFrame(hFrame);
    if (f == nullptr) return 0;
    if (CreatingFile(f)) {
        // The origins of a recording job are not used later; keep the slot
        // bounds all the same.
        if (ulPageNumber >= 1 && ulPageNumber <= static_cast<uint32_t>(kPageOriginSlots))
            RecordPageOrigin(f, ulPageNumber);
        return 1;
    }
    if (f->ulBorder != 0) getBorder();
    f->usSheetPageCount += 1;
    uint16_t result;
    if (StoreActive(f)) {
        result = RecordPageOrigin(f, ulPageNumber) ? 1 : 0;
    } else {
        if (f->usWatermarkMode == 2 && (f->ulWatermarkFirstOnly == 0 || ulPageNumber == 1))
            DrvReadWaterMark();
        if (f->usSheetPageCount == f->usPagesPerSheet) {
            result = EndPageFrameBuffer(f->usOriginY, f->usOriginX, 1);
            EndPrinterSheet(f);
            f->usSheetPageCount = 0;
        } else {
            result = EndPageFrameBuffer(f->usOriginY, f->usOriginX, 0);
        }
    }
    GetNupValues(f);
    return ReportFaults(f, result);
}

uint16_t DrvFBEndDoc(FRAME* hFrame, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    FRAME* f = BindFrame(hFrame);
    if (f == nullptr) return 0;
    if (CreatingFile(f)) {
        CloseFileHandle(CreatingWatermark(f) ? f->hWatermarkFile : f->hOverlayFile);
        return ReleaseReported(f, CloseFrameBuffer());
    }
    uint16_t result = 1;
    if (f->usSheetPageCount != 0) {
        if (!StoreActive(f)) result = EndPageFrameBuffer(0, 0, 1);
        f->usSheetPageCount = 0;
    }
    const bool booklet = BookletActive(f);
    if (OrderStoreActive(f)) result = DrvEndDocPrintOrder();
    if (booklet) {
        DrvEndDocBooklet();
    } else if (result != 0 && f->bJobHeaderWritten) {
        WritePJLTailerData(f);
        f->bJobHeaderWritten = 0;
    }
    const uint16_t closed = CloseFrameBuffer();
    EndPrinterDocument(f);
    return ReleaseReported(f, closed);
}
