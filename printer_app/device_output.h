// The printer stream's way to the job's device: the print job's output
// writes through papplDeviceWrite, and the end of the job checks that every
// byte reached the device (PAPPL buffers writes and its flush reports
// nothing, so the device's byte count is compared with what was sent). The
// job holds its printer's turn and its device while this lives
// (printer_app/job_device.h).
#pragma once

#include <pappl/pappl.h>

#include <cstdint>
#include <optional>
#include <string>

#include "printer_app/job_device.h"
#include "printjob/print_job.h"

class DeviceOutput {
public:
    // Waits for the printer's turn. `handed` is the device PAPPL passed in.
    DeviceOutput(pappl_job_t* job, pappl_device_t* handed);
    // The job's result when another thread of the same job printed it
    // already: nothing is to be printed again.
    std::optional<bool> PrintedBefore() const { return turn_.PrintedBefore(); }
    // Opens the job's device; false (Failed, with the reason) when there is
    // no device to write to.
    bool Open();
    // The output for PrintJob::Start / PrintDocument. A write fails when the
    // device refuses it or the job has been cancelled.
    JobOutput Output();
    // Flushes and closes the job's device; false when bytes were lost on the way.
    bool Finish();
    // Records how the job ended, for a later thread of the same job.
    void Ended(bool ok) { turn_.Printed(ok); }
    bool Failed() const { return failed_; }
    bool Cancelled() const { return cancelled_; }
    const std::string& Reason() const { return reason_; }

private:
    bool Write(const uint8_t* data, size_t bytes);

    pappl_job_t* job_;
    PrinterTurn turn_;
    JobDevice device_;
    uint64_t sent_ = 0;
    size_t startBytes_ = 0;
    bool failed_ = false;
    bool cancelled_ = false;
    std::string reason_;
};

// Ends a failed job as PAPPL shows it: the reason as the job's message and
// in its reasons (aborted by the system for a device failure or a refusal,
// document-format-error for a damaged document, document-unprintable-error
// for a page that cannot be printed whole).
void ReportJobFailure(pappl_job_t* job, const JobResult& result, const DeviceOutput& output);
