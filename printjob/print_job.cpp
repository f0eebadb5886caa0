#include "printjob/print_job.h"

struct PrintJob::State {
    RecordSink sink;
    PageTarget target;
};

PrintJob::PrintJob(std::unique_ptr<State> s) : s_(std::move(s)) {}
PrintJob::~PrintJob() = default;

std::unique_ptr<PrintJob> PrintJob::Start(const ResolvedJob&, const JobOutput&, JobResult* result) {
    *result = JobResult{JobStatus::Refused, 0, 0, "print jobs through the library are not supported yet"};
    return nullptr;
}

PageTarget PrintJob::NextPageTarget() const { return s_->target; }
JobResult PrintJob::BeginPage() { return JobResult{JobStatus::Refused, 0, 0, "not supported yet"}; }
const RecordSink& PrintJob::PageSink() const { return s_->sink; }
JobResult PrintJob::EndPage() { return JobResult{JobStatus::Refused, 0, 0, "not supported yet"}; }
JobResult PrintJob::PrintPage(PageSource&, uint32_t) { return JobResult{JobStatus::Refused, 0, 0, "not supported yet"}; }
JobResult PrintJob::Finish() { return JobResult{JobStatus::Refused, 0, 0, "not supported yet"}; }
void PrintJob::Cancel() {}

JobResult PrintDocument(PageSource&, const JobSettings&, const JobOutput&, const ProgressCallback&) {
    return JobResult{JobStatus::Refused, 0, 0, "print jobs through the library are not supported yet"};
}
