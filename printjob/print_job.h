// Print jobs through the renderer: a resolved job's pages are fed through
// the spooler edition's exports (libpelk4um.so, loaded from beside
// libpelk4platform.so), and the printer stream goes through the platform's
// printer sink to the caller's sink (a file descriptor or a callback).
// Pages come from a page source (PrintDocument) or are pushed by the caller
// (PrintJob::BeginPage / EndPage, e.g. rows through a PageBuilder).
//
// Threads: the renderer keeps module-wide state (the current frame, the
// current ROP, the PCL writer, the band coders' memories), so jobs are kept
// apart by one process-wide lock: each job holds it from Start to Finish or
// Cancel. Jobs on different threads (different printers) are therefore safe:
// they pass through the renderer one after another, a second job's Start
// waiting until the first has ended.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "printjob/job_settings.h"
#include "source/page_builder.h"
#include "source/page_source.h"

enum class JobStatus : uint8_t {
    Ok,
    BadInput,     // the document or a setting cannot be used (nothing was printed)
    PageFailed,   // a page could not be rendered (JobResult::page names it)
    WriteFailed,  // the printer stream could not be written
    Refused,      // the renderer refused a call
};

struct JobResult {
    JobStatus status = JobStatus::Ok;
    uint32_t page = 0;        // the page a failure belongs to (1-based; 0 none)
    uint32_t pagesPrinted = 0;
    std::string message;      // one line; empty when Ok
    bool ok() const { return status == JobStatus::Ok; }
};

// Where the printer stream goes: `write` when set, else the file descriptor
// (not closed). Optionally every call made to the renderer is also recorded
// as a spool file (the host's format) through `spoolCopy`, as it happens.
struct JobOutput {
    int fd = -1;
    std::function<bool(const uint8_t* data, size_t bytes)> write;
    std::function<bool(const uint8_t* data, size_t bytes)> spoolCopy;
    std::string printerName = "pelk4";  // the platform printer the stream passes through
    std::string portName = "stdout";    // its port (the renderer reports it to the status monitor)
    bool recordOnly = false;  // only record the calls (spoolCopy); no renderer is loaded, nothing printed
};

struct JobProgress {
    uint32_t page = 0;        // pages sent so far
    int pages = -1;           // pages to send; -1 when the document does not say
    double seconds = 0;       // since the job started
};
using ProgressCallback = std::function<void(const JobProgress&)>;

class PrintJob {
public:
    // Loads the renderer and starts the document. NULL with *result set
    // when the renderer cannot be loaded or refuses the start.
    static std::unique_ptr<PrintJob> Start(const ResolvedJob& job, const JobOutput& output, JobResult* result);
    ~PrintJob();  // a job neither finished nor cancelled is cancelled
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;

    // The target of the next page: the printable area, or the N-up cell.
    PageTarget NextPageTarget() const;
    // Starts a page; its records then go to PageSink() until EndPage.
    JobResult BeginPage();
    const RecordSink& PageSink() const;
    JobResult EndPage();
    // One whole page: BeginPage, the source's current page drawn for
    // NextPageTarget(), EndPage. `number` names the page in messages.
    JobResult PrintPage(PageSource& source, uint32_t number);
    // Ends the document and closes the job.
    JobResult Finish();
    // Aborts the job: the renderer drops what it holds; nothing more is sent.
    void Cancel();

private:
    struct State;
    explicit PrintJob(std::unique_ptr<State> s);
    std::unique_ptr<State> s_;
};

// Prints a whole document: resolves the settings from its first page,
// prints the selected pages one at a time, calls `progress` after every page.
JobResult PrintDocument(PageSource& source, const JobSettings& settings, const JobOutput& output,
                        const ProgressCallback& progress = {});
