// The spooler edition's exports: spool-chunk framing, counting, and the
// calls of the job controller; and the room in the display-list buffer for
// a host in the same process.
#include <cstring>
#include <iterator>

#include "core/bytes.h"
#include "core/chunk.h"
#include "core/frame_registry.h"
#include "entry/controller.h"
#include "entry/spljob.h"
#include "support/text.h"

namespace {

using Lock = std::lock_guard<std::mutex>;

// Every text field of a received block ends within the field, so nothing
// read from the copy later runs past it.
void TerminateTexts(PINFO_W* p) {
    p->wszOverlayName[std::size(p->wszOverlayName) - 1] = 0;
    p->wszDocName[std::size(p->wszDocName) - 1] = 0;
    p->wszPrinterName[std::size(p->wszPrinterName) - 1] = 0;
    p->wszSpoolPort[std::size(p->wszSpoolPort) - 1] = 0;
    p->wszPortName[std::size(p->wszPortName) - 1] = 0;
}

// The printer and port names from the spooler; the fields stay as the driver
// wrote them when the spooler gives none.
void FillPrinterNames(HANDLE hPrinter, PINFO_W* p) {
    auto* pInfo = static_cast<PRINTER_INFO_2W*>(MyGetPrinter(hPrinter, 2));
    if (pInfo == nullptr) return;
    if (pInfo->pPortName != nullptr) {
        TextCopy(p->wszSpoolPort, std::size(p->wszSpoolPort), pInfo->pPortName);
        TextCopy(p->wszPortName, std::size(p->wszPortName), pInfo->pPortName);
    }
    if (pInfo->pPrinterName != nullptr)
        TextCopy(p->wszPrinterName, std::size(p->wszPrinterName), pInfo->pPrinterName);
    GlobalFree(pInfo);
}

// A PINFO chunk: start of document, start of page, or a block that is taken
// and ignored.
BOOL WritePInfo(SPLJOB* pJob, const void* pBuf) {
    auto* pCopy = static_cast<PINFO_W*>(GlobalAlloc(GMEM_FIXED, kPInfoWideSize));
    if (pCopy == nullptr) return FALSE;
    std::memcpy(pCopy, pBuf, kPInfoWideSize);
    TerminateTexts(pCopy);
    uint32_t ulFlags = pCopy->ulFlags;
    BOOL bResult = TRUE;
    if (PInfoIsStartDoc(ulFlags)) {
        if (ulFlags & kPInfoFailWriteBit) bResult = FALSE;
        // A job carries one document: a second start would orphan the first.
        if (pJob->hFrame != nullptr || (pJob->ulState & kSplStateEnded)) {
            bResult = FALSE;
        } else {
            FillPrinterNames(pJob->hPrinter, pCopy);
            pJob->hFrame = DrvFBStartDoc(pJob->hPrinter, 0, 0, 0, pCopy->wszDocName, pCopy);
            if (pJob->hFrame == nullptr) bResult = FALSE;
        }
    } else if (PInfoIsStartPage(ulFlags)) {
        if (!DrvFBStartPage(pJob->hFrame, 0, 0, 0, 0, pCopy)) bResult = FALSE;
    }
    GlobalFree(pCopy);
    return bResult;
}

// A data chunk: the size hint and the display-list bytes behind it. The
// controller takes at most 65535 bytes a call, so a longer chunk is handed
// over whole in consecutive pieces; each piece's hint adds the bytes still to
// come, so the display-list buffer's overflow test sees the whole chunk.
BOOL WriteData(SPLJOB* pJob, const uint8_t* pBuf, DWORD cbBuf) {
    uint32_t ulSizeHint = GetLE32(pBuf);
    const uint8_t* pData = pBuf + 4;
    uint32_t cbLeft = cbBuf - 4;
    do {
        uint32_t cbPiece = cbLeft < kMaxChunkBytes ? cbLeft : kMaxChunkBytes;
        uint32_t cbAfter = cbLeft - cbPiece;
        uint32_t ulHint = ulSizeHint > UINT32_MAX - cbAfter ? UINT32_MAX : ulSizeHint + cbAfter;
        if (!DrvFBWritePrinter(pJob->hFrame, cbPiece, ulHint, 0, 0, pData)) return FALSE;
        pData += cbPiece;
        cbLeft = cbAfter;
    } while (cbLeft > 0);
    return TRUE;
}

// Runs one export's work on a live job under UmpdSection; a handle that is
// not a live job gets bRefused without being read.
template <typename F>
BOOL WithLiveJob(HANDLE hJob, BOOL bRefused, F&& work) {
    Lock lock(UmpdSection);
    SPLJOB* pJob = SplJobFind(hJob);
    return pJob == nullptr ? bRefused : work(pJob);
}

// The calls that carry a job forward: refused once the job is aborted.
template <typename F>
BOOL WithRunningJob(HANDLE hJob, F&& work) {
    return WithLiveJob(hJob, FALSE, [&](SPLJOB* pJob) -> BOOL {
        if (pJob->ulState & kSplStateAborted) {
            SetLastError(ERROR_INVALID_PRINTER_STATE);
            return FALSE;
        }
        return work(pJob);
    });
}

// Ends the job's document; the controller frees the frame context, so the
// job forgets it and later calls pass no frame.
BOOL EndDocument(SPLJOB* pJob) {
    BOOL bResult = DrvFBEndDoc(pJob->hFrame, 0, 0, 0, 0, 0);
    pJob->hFrame = nullptr;
    pJob->ulState |= kSplStateEnded;
    return bResult;
}

}  // namespace

HANDLE DrvSplStartDoc(HANDLE hPrinter, DWORD JobId) {
    Lock lock(UmpdSection);
    return SplJobCreate(hPrinter, JobId);
}

BOOL DrvSplWritePrinter(HANDLE hJob, LPVOID pBuf, DWORD cbBuf, DWORD* pcbWritten) {
    return WithRunningJob(hJob, [&](SPLJOB* pJob) -> BOOL {
        pJob->ulWrites += 1;
        // A chunk must hold at least its size hint.
        if (pBuf == nullptr || cbBuf < 4) return FALSE;
        if (cbBuf == kPInfoWideSize) {
            if (pcbWritten != nullptr) *pcbWritten = kPInfoWideSize;
            return WritePInfo(pJob, pBuf);
        }
        if (!WriteData(pJob, static_cast<const uint8_t*>(pBuf), cbBuf)) return FALSE;
        if (pcbWritten != nullptr) *pcbWritten = cbBuf;
        return TRUE;
    });
}

LPVOID DrvSplDataRoom(HANDLE hJob, DWORD cbMax) {
    Lock lock(UmpdSection);
    SPLJOB* pJob = SplJobFind(hJob);
    if (pJob == nullptr || (pJob->ulState & kSplStateAborted) || pJob->hFrame == nullptr) return nullptr;
    return DrvFBDataRoom(pJob->hFrame, cbMax);
}

BOOL DrvSplWriteData(HANDLE hJob, const void* pData, DWORD cb) {
    return WithRunningJob(hJob, [&](SPLJOB* pJob) -> BOOL {
        pJob->ulWrites += 1;
        if (pData == nullptr || cb == 0 || cb > kMaxChunkBytes) return FALSE;
        return DrvFBWritePrinter(pJob->hFrame, cb, 0, 0, 0, static_cast<const uint8_t*>(pData)) ? TRUE : FALSE;
    });
}

BOOL DrvSplStartPage(HANDLE hJob) {
    return WithRunningJob(hJob, [](SPLJOB* pJob) -> BOOL {
        pJob->ulStartPages += 1;
        return TRUE;
    });
}

BOOL DrvSplEndPage(HANDLE hJob) {
    return WithRunningJob(hJob, [](SPLJOB* pJob) -> BOOL {
        pJob->ulEndPages += 1;
        pJob->ulPageNumber += 1;
        return DrvFBEndPage(pJob->hFrame, pJob->ulPageNumber, 0, 0, 0, 0);
    });
}

BOOL DrvSplEndDoc(HANDLE hJob) { return WithRunningJob(hJob, EndDocument); }

// The job stops here: its frame context and its stored pages are released
// at once, nothing more is sent, and every later call but the close is
// refused.
BOOL DrvSplAbort(HANDLE hJob) {
    return WithLiveJob(hJob, FALSE, [](SPLJOB* pJob) -> BOOL {
        pJob->ulState |= kSplStateAborted;
        if (pJob->hFrame != nullptr) {
            if (FRAME* f = BindFrame(pJob->hFrame)) AbortJob(f, false);
            pJob->hFrame = nullptr;
        }
        return TRUE;
    });
}

// Nonzero for a handle that is not a live job: nothing was freed.
BOOL DrvSplClose(HANDLE hJob) {
    return WithLiveJob(hJob, TRUE, [](SPLJOB* pJob) -> BOOL {
        // A job closed with its document still open ends it first, so the
        // frame context and everything it holds are released.
        if (pJob->hFrame != nullptr) EndDocument(pJob);
        return SplJobFree(pJob) == nullptr ? FALSE : TRUE;
    });
}
