// Replaying a spool file through the spooler edition's seven exports, as the
// print spooler calls them: one call per record, on the printer handle given.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "entry/spooler.h"
#include "tools/host/spoolfile.h"

// The exports to call: resolved from a loaded libpelk4um.so, or the
// functions of a static edition library.
struct SplExports {
    decltype(&DrvSplStartDoc) StartDoc;
    decltype(&DrvSplWritePrinter) WritePrinter;
    decltype(&DrvSplStartPage) StartPage;
    decltype(&DrvSplEndPage) EndPage;
    decltype(&DrvSplEndDoc) EndDoc;
    decltype(&DrvSplAbort) Abort;
    decltype(&DrvSplClose) Close;
};

using ReplayLine = std::function<void(const std::string&)>;

// The line of a refused call: a page the renderer could not print (the page
// and the cause it leaves as the last error) is named once per job, and the
// refusals that follow from it are not repeated; any other refusal is
// reported as `what`. A job whose settings the renderer refused (at the
// start of its document, page 0 of the record, or of a page) is named once,
// and the calls of that job refused after it are not reported. Clear() comes before each call, StartJob() before each
// start of document.
class RefusalReport {
public:
    explicit RefusalReport(const ReplayLine& report) : report_(report) {}
    void StartJob() { pageReported_ = jobRefused_ = false; }
    void Clear();
    void Refused(const std::string& what);

private:
    const ReplayLine& report_;
    bool pageReported_ = false;
    bool jobRefused_ = false;
};

// Replays the records as they come; returns the number of calls the
// renderer refused and of records out of order. `trace` gets every call
// ("DrvSplWritePrinter 80 bytes") and its result ("  = 1"); `report` one
// line for every refusal and for what is skipped. One job is open at a
// time: a start of document while a job is open ends that job first (its
// document aborted when it was not ended) and counts as a refusal. A file
// that ends inside a document or a page has its job aborted and closed, a
// refusal too; a job whose document was ended but not closed is closed.
// When the source throws (a spool file that goes wrong part way), nothing
// more is replayed: a job still open is aborted and closed, and the error
// passes on.
int ReplaySpooler(const SpoolRecordSource& next, const SplExports& x, HANDLE printer,
                  const ReplayLine& trace, const ReplayLine& report);
inline int ReplaySpooler(const std::vector<SpoolRecord>& records, const SplExports& x,
                         HANDLE printer, const ReplayLine& trace, const ReplayLine& report) {
    return ReplaySpooler(RecordsOf(records), x, printer, trace, report);
}
