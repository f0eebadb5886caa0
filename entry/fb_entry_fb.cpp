// The exports of the frame-buffer edition: the graphics driver calls the job
// controller directly, plus two operations of this edition only: abort and
// new print information in the middle of a job.
#include <cstring>
#include <mutex>

#include "core/frame_registry.h"
#include "entry/controller.h"
#include "entry/exports.h"
#include "entry/fb_exports.h"
#include "features/nup.h"
#include "output/job_framing.h"
#include "pipeline/job_settings.h"
#include "pipeline/lifecycle.h"
#include "pipeline/printer_doc.h"


namespace {

// Calls of different jobs must not interleave: the controller works on the
// module-wide lpFrame.
std::mutex& EntrySection() {
    // A function-local static is built on first use, and the language makes that initialisation
    // thread-safe, so two first calls cannot create two locks.
    static std::mutex section;
    return section;
}

// A cast only: the pointer is not checked here. Whether it is a live job is decided by BindFrame,
// before the frame is used.
FRAME* Job(void* job) { return static_cast<FRAME*>(job); }
PINFO* Block(void* pinfo) { return static_cast<PINFO*>(pinfo); }

// Tells whether new settings fit the running frame buffer. A booklet job ignores a different
// pages-per-sheet value. Paper size is compared by its low byte, so 0x0109 matches 9. Orientation
// and copies are left out because UpdatePInfo can change them in place.
bool SamePageFormat(const FRAME* f, const PINFO* p) {
    return (p->ulPagesPerSheet == f->usPagesPerSheet || f->usBooklet == 1) &&
           static_cast<uint16_t>(p->ulResolution) == f->usResolution &&
           static_cast<uint16_t>(p->ulPaperSize & 0xFF) == f->usPaperSize &&
           static_cast<uint16_t>(p->ulWatermarkMode) == f->usWatermarkMode &&
           EncodePosterSize(p->ulPoster) == f->usPosterSize;
}

// With an unchanged format it refreshes the frame's settings and keeps the buffer; otherwise it
// closes the buffer, sets it up again and starts a page. A result of 0 means the job was aborted
// and its frame freed.
uint32_t UpdatePInfo(FRAME* f, PINFO* p) {
    const bool same = SamePageFormat(f, p);
    if (same) {
        std::memcpy(f->lpPInfo, p, kPInfoSize);
        f->usOrientation = static_cast<uint16_t>(p->ulOrientation);
        RefreshPaper(f, p, static_cast<uint16_t>(p->ulPaperSize & 0xFF));
        f->usCopies = CopiesOf(p);
        // A sheet that already holds pages keeps the orientation it was opened with.
        if (OpensSheet(f)) f->usSheetOrientation = f->usOrientation;
    } else {
        // A partly filled sheet is ended before its layout changes, for example two pages of a
        // 4-up sheet when 2-up is asked. This must come before the tailer and before the buffer is
        // closed.
        if (p->ulPagesPerSheet != f->usPagesPerSheet && f->usSheetPageCount != 0) {
            EndPageFrameBuffer(f->usOriginY, f->usOriginX, 1);
            EndPrinterSheet(f);
        }
        // The next page opens a new PJL job inside the same spooler
        // document; a job that printed nothing has no tailer to write.
        if (f->bJobHeaderWritten) {
            WritePJLTailerData(f);
            f->bJobHeaderWritten = 0;
        }
        CloseFrameBuffer();
        std::memcpy(f->lpPInfo, p, kPInfoSize);
        if (!InitializeFrameBuffer(f->lpPInfo)) {
            // This frees the frame f points to, so nothing may touch f afterwards.
            ExecuteAbortDoc();
            return 0;
        }
        f->bJobHeaderPending = 1;
        f->bDocStarted = 1;
        f->usSheetPageCount = 0;
    }
    // Runs after both branches because each may have changed the settings in the frame, and before
    // a restarted page begins.
    GetNupValues(f);
    if (!same) {
        if (!StartPageFrameBuffer(p)) {
            ExecuteAbortDoc();
            return 0;
        }
        StartPrinterPage(f);
    }
    return 1;
}

}  // namespace

PELK4_EXPORT void* DrvFBStartDoc(uintptr_t, uintptr_t, uintptr_t, uintptr_t, const char* docName,
                                 void* pinfo) {
    std::lock_guard<std::mutex> hold(EntrySection());
    // The argument types pick the controller's function of the same name. If they matched this
    // export instead, it would call itself and block on the mutex it already holds.
    return DrvFBStartDoc(HANDLE{nullptr}, 0u, 0u, 0u, docName, Block(pinfo));
}

PELK4_EXPORT uint32_t DrvFBStartPage(void* job, uintptr_t, uintptr_t, uintptr_t, uintptr_t,
                                     void* pinfo) {
    std::lock_guard<std::mutex> hold(EntrySection());
    return DrvFBStartPage(Job(job), 0u, 0u, 0u, 0u, Block(pinfo));
}

PELK4_EXPORT uint32_t DrvFBWritePrinter(void* job, uint32_t cbData, uint32_t ulSizeHint, uintptr_t,
                                        uintptr_t, const void* data) {
    std::lock_guard<std::mutex> hold(EntrySection());
    return DrvFBWritePrinter(Job(job), cbData, ulSizeHint, 0u, 0u,
                             static_cast<const uint8_t*>(data));
}

PELK4_EXPORT uint32_t DrvFBEndPage(void* job, uint32_t page, uintptr_t, uintptr_t, uintptr_t,
                                   uintptr_t) {
    std::lock_guard<std::mutex> hold(EntrySection());
    // The page number counts from 1: while pages are stored, the controller files page n in slot n
    // - 1 and refuses 0 or anything above 1000.
    return DrvFBEndPage(Job(job), page, 0u, 0u, 0u, 0u);
}

PELK4_EXPORT uint32_t DrvFBEndDoc(void* job, uintptr_t, uintptr_t, uintptr_t, uintptr_t,
                                  uintptr_t) {
    std::lock_guard<std::mutex> hold(EntrySection());
    // A live job is freed whichever result comes back, so the handle must not be used again, even
    // after 0.
    return DrvFBEndDoc(Job(job), 0u, 0u, 0u, 0u, 0u);
}

PELK4_EXPORT uint32_t DrvFBAbort(void* job, uint32_t count, uintptr_t, uintptr_t, uintptr_t,
                                 uintptr_t) {
    std::lock_guard<std::mutex> hold(EntrySection());
    FRAME* f = BindFrame(Job(job));
    // A count of 0 or 1 aborts without a tailer; 2 or more writes it and ends the sheet first. The
    // handle is dead afterwards.
    return f == nullptr ? 0 : AbortJob(f, count > 1);
}

PELK4_EXPORT uint32_t DrvFBUpdatePInfo(void* job, uintptr_t, uintptr_t, uintptr_t, uintptr_t,
                                       void* pinfo) {
    std::lock_guard<std::mutex> hold(EntrySection());
    FRAME* f = BindFrame(Job(job));
    // A null block leaves the job alive with its settings unchanged, unlike the 0 that follows a
    // failed restart.
    if (f == nullptr || pinfo == nullptr) return 0;
    return UpdatePInfo(f, Block(pinfo));
}

