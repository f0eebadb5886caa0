// The printer stream to the PAPPL device (printer_app/device_output.h).
#include "printer_app/device_output.h"

#include <cstring>

// Sends a job's printer data to its device and checks at the end that all of it was taken.
// Construction waits for the printer's turn. Open must come before the first write, because it
// records the byte count that Finish measures from. Output gives the print job a callback into
// Write, and a failure or cancellation there sets the flags from which ReportJobFailure picks the
// message and reasons.
DeviceOutput::DeviceOutput(pappl_job_t* job, pappl_device_t* handed) : job_(job), turn_(job), device_(job, handed) {}

bool DeviceOutput::Open() {
    if (!device_.Open()) {
        failed_ = true;
        reason_ = "The printer could not be reached (device open failed).";
        return false;
    }
    pappl_devmetrics_t m{};
    papplDeviceGetMetrics(device_.Get(), &m);
    startBytes_ = m.write_bytes;
    return true;
}

JobOutput DeviceOutput::Output() {
    JobOutput out;
    // The callback captures this object, so the DeviceOutput must outlive the output it hands out.
    out.write = [this](const uint8_t* data, size_t bytes) { return Write(data, bytes); };
    out.printerName = papplPrinterGetName(papplJobGetPrinter(job_));
    return out;
}

bool DeviceOutput::Write(const uint8_t* data, size_t bytes) {
    if (papplJobIsCanceled(job_)) {
        cancelled_ = true;
        return false;
    }
    if (failed_) return false;
    const ssize_t n = papplDeviceWrite(device_.Get(), data, bytes);
    // A short write is a failure too, and failed_ then stops later data from following the gap.
    if (n < 0 || static_cast<size_t>(n) != bytes) {
        failed_ = true;
        reason_ = "The printer refused the data (device write failed).";
        return false;
    }
    sent_ += bytes;
    return true;
}

bool DeviceOutput::Finish() {
    papplDeviceFlush(device_.Get());
    pappl_devmetrics_t m{};
    papplDeviceGetMetrics(device_.Get(), &m);
    device_.Close();
    // With a start count of 1000, a final count of 1500 and 600 bytes sent, 500 < 600 fails the
    // job. An earlier failure keeps its own reason.
    if (!failed_ && m.write_bytes - startBytes_ < sent_) {
        failed_ = true;
        reason_ = "The printer took " + std::to_string(m.write_bytes - startBytes_) + " of " + std::to_string(sent_) +
                  " bytes (device write failed).";
    }
    return !failed_;
}

void ReportJobFailure(pappl_job_t* job, const JobResult& result, const DeviceOutput& output) {
    if (output.Cancelled() || papplJobIsCanceled(job)) return;  // PAPPL marks it cancelled
    std::string message = output.Failed() ? output.Reason() : result.message;
    if (message.empty()) message = "The job could not be printed.";
    // Messages of the page source name the spool file: clients see "document".
    if (const char* path = papplJobGetFilename(job); path != nullptr && *path != '\0')
        for (size_t at; (at = message.find(path)) != std::string::npos;) message.replace(at, std::strlen(path), "document");
    papplJobSetMessage(job, "%s", message.c_str());
    pappl_jreason_t reason = PAPPL_JREASON_ABORTED_BY_SYSTEM;
    // A device failure outranks the job's status: the reason then stays aborted-by-system.
    if (!output.Failed() && result.status == JobStatus::BadInput) reason = PAPPL_JREASON_DOCUMENT_FORMAT_ERROR;
    if (!output.Failed() && result.status == JobStatus::PageFailed) reason = PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR;
    papplJobSetReasons(job, reason | PAPPL_JREASON_ERRORS_DETECTED, PAPPL_JREASON_NONE);
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", message.c_str());
}
