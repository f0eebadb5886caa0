// Replaying spool files through the spooler edition's exports.
#include "tools/host/replay.h"

#include "core/page_fault.h"

void RefusalReport::Clear() { SetLastError(ERROR_SUCCESS); }

void RefusalReport::Refused(const std::string& what) {
    PAGEFAULT fault{};
    if (!DecodePageFault(GetLastError(), &fault)) {
        report_(what);
        return;
    }
    if (pageReported_) return;
    pageReported_ = true;
    report_("page " + std::to_string(fault.ulPage) +
            (PageFaultDegraded(fault.usCause) ? " was printed differently: " : " could not be printed: ") +
            PageFaultText(fault.usCause));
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

// Makes the call of one record; 1 when the renderer refused it.
int Play(const SpoolRecord& r, const SplExports& x, HANDLE printer, HANDLE& job,
         const ReplayLine& trace, const ReplayLine& report, RefusalReport& refusals) {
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
    refusals.Clear();
    BOOL ok = TRUE;
    switch (r.kind) {
    case SpoolKind::StartDoc:
        job = x.StartDoc(printer, r.Value());
        ok = job != nullptr;
        break;
    case SpoolKind::Write: {
        DWORD written = 0;
        ok = x.WritePrinter(job, const_cast<uint8_t*>(r.payload.data()),
                            static_cast<DWORD>(r.payload.size()), &written);
        break;
    }
    case SpoolKind::StartPage: ok = x.StartPage(job); break;
    case SpoolKind::EndPage: ok = x.EndPage(job); break;
    case SpoolKind::EndDoc: ok = x.EndDoc(job); break;
    case SpoolKind::Abort: ok = x.Abort(job); break;
    case SpoolKind::Close:
        ok = x.Close(job) == FALSE;  // 0 once freed
        job = nullptr;
        break;
    case SpoolKind::UpdateSettings: break;
    }
    trace(ok ? "  = 1" : "  = 0");
    if (!ok)
        refusals.Refused(std::string(call) + " refused the " + SpoolKindName(r.kind) + " record at byte " +
                         std::to_string(r.offset));
    return ok ? 0 : 1;
}

}  // namespace

int ReplaySpooler(const SpoolRecordSource& next, const SplExports& x, HANDLE printer,
                  const ReplayLine& trace, const ReplayLine& report) {
    int refused = 0;
    HANDLE job = nullptr;
    RefusalReport refusals(report);
    try {
        while (const SpoolRecord* record = next())
            refused += Play(*record, x, printer, job, trace, report, refusals);
    } catch (const SpoolFormatError&) {
        if (job != nullptr) {
            x.Abort(job);
            x.Close(job);
        }
        throw;
    }
    if (job != nullptr) {
        report("the job was not closed; closing it");
        x.Close(job);
    }
    return refused;
}
