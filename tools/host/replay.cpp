// Replaying spool files through the spooler edition's exports.
#include "tools/host/replay.h"

#include "core/page_fault.h"

void RefusalReport::Clear() { SetLastError(ERROR_SUCCESS); }

void RefusalReport::Refused(const std::string& what) {
    if (jobRefused_) return;
    PAGEFAULT fault{};
    if (!DecodePageFault(GetLastError(), &fault)) {
        report_(what);
        return;
    }
    if (pageReported_) return;
    pageReported_ = true;
    jobRefused_ = fault.ulPage == 0 || PageFaultRefusal(fault.usCause);
    report_(PageFaultReport(fault));
}

namespace {

const char* ExportOf(SpoolKind kind) {
    switch (kind) {
    case SpoolKind::StartDoc: return "DrvSplStartDoc";
    case SpoolKind::Write: return "DrvSplWritePrinter";
    case SpoolKind::StartPage: return "DrvSplStartPage";
    case SpoolKind::EndPage: return "DrvSplEndPage";
    case SpoolKind::EndDoc: return "DrvSplEndDoc";
    case SpoolKind::Abort: return "DrvSplAbort";
    case SpoolKind::Close: return "DrvSplClose";
    case SpoolKind::UpdateSettings: break;
    }
    return nullptr;
}

// The open job and how far it has got: a document is open from its start
// to its end or abort, a page from its start to its end.
struct OpenJob {
    HANDLE handle = nullptr;
    uint32_t id = 0;
    bool document = false;
    bool page = false;
};

// Ends a job that cannot be finished as the file has it: a document still
// open (the file ends inside it, or another job starts) is aborted, so that
// nothing of it is printed as if it were whole; then the job is closed,
// which releases it and its stored pages.
// These calls are the host's, not the file's: they are reported, not traced.
void Release(OpenJob& job, const SplExports& x) {
    if (job.document) x.Abort(job.handle);
    x.Close(job.handle);
    job = OpenJob{};
}

// Where the document stands, as the records of the file left it.
std::string Inside(const OpenJob& job) {
    return job.page ? "inside a page of job " + std::to_string(job.id)
                    : "inside the document of job " + std::to_string(job.id);
}

// Makes the call of one record; 1 when the renderer refused it.
int Play(const SpoolRecord& r, const SplExports& x, HANDLE printer, OpenJob& open,
         const ReplayLine& trace, const ReplayLine& report, RefusalReport& refusals) {
    int refused = 0;
    // One job at a time: a start of document while a job is open ends
    // that job first (aborted when its document is still open), reported.
    if (r.kind == SpoolKind::StartDoc && open.handle != nullptr) {
        report("the start-document record at byte " + std::to_string(r.offset) + " comes while job " +
               std::to_string(open.id) + " is open: " +
               (open.document ? "that job is aborted, its document not ended" : "that job is closed first"));
        Release(open, x);
        refused = 1;
    }
    HANDLE& job = open.handle;
    const char* call = ExportOf(r.kind);
    if (call == nullptr) {
        report("the update-settings record at byte " + std::to_string(r.offset) +
               " is for the frame-buffer edition; skipped");
        return 0;
    }
    std::string detail = r.kind == SpoolKind::StartDoc ? " job " + std::to_string(r.Value())
                         : r.kind == SpoolKind::Write
                             ? " " + std::to_string(r.payload.size()) + " bytes"
                             : "";
    trace(call + detail);
    if (r.kind == SpoolKind::StartDoc) refusals.StartJob();
    refusals.Clear();
    BOOL ok = TRUE;
    switch (r.kind) {
    case SpoolKind::StartDoc:
        job = x.StartDoc(printer, r.Value());
        ok = job != nullptr;
        open.id = r.Value();
        open.document = ok;
        break;
    case SpoolKind::Write: {
        DWORD written = 0;
        ok = x.WritePrinter(job, const_cast<uint8_t*>(r.payload.data()),
                            static_cast<DWORD>(r.payload.size()), &written);
        break;
    }
    case SpoolKind::StartPage:
        ok = x.StartPage(job);
        open.page = job != nullptr;
        break;
    case SpoolKind::EndPage:
        ok = x.EndPage(job);
        open.page = false;
        break;
    case SpoolKind::EndDoc:
        ok = x.EndDoc(job);
        open.document = open.page = false;
        break;
    case SpoolKind::Abort:
        ok = x.Abort(job);
        open.document = open.page = false;
        break;
    case SpoolKind::Close:
        ok = x.Close(job) == FALSE;  // 0 once freed
        open = OpenJob{};
        break;
    case SpoolKind::UpdateSettings: break;
    }
    trace(ok ? "  = 1" : "  = 0");
    if (!ok)
        refusals.Refused(std::string(call) + " refused the " + SpoolKindName(r.kind) + " record at byte " +
                         std::to_string(r.offset));
    return refused + (ok ? 0 : 1);
}

}  // namespace

int ReplaySpooler(const SpoolRecordSource& next, const SplExports& x, HANDLE printer,
                  const ReplayLine& trace, const ReplayLine& report) {
    int refused = 0;
    OpenJob job;
    RefusalReport refusals(report);
    try {
        while (const SpoolRecord* record = next())
            refused += Play(*record, x, printer, job, trace, report, refusals);
    } catch (const SpoolFormatError&) {
        if (job.handle != nullptr) {
            job.document = true;  // cut where it stands: nothing more of it is printed
            Release(job, x);
        }
        throw;
    }
    if (job.handle != nullptr && job.document) {
        // A file cut short: the job is incomplete, and is not printed as whole.
        report("the spool file ends " + Inside(job) + ": the job is aborted");
        Release(job, x);
        ++refused;
    } else if (job.handle != nullptr) {
        report("the job was not closed; closing it");
        Release(job, x);
    }
    return refused;
}
