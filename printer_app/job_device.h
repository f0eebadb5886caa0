// The device a job's printer stream goes to, and the printers' turns.
//
// PAPPL 1.3 hands every job the printer's one device, and a finishing job
// lets the printer's next job in before it closes that device (file: devices
// at the end of every job, the others when the printer has no active job
// left): a job that starts in that window writes to a device that is closed
// under it, or into the finished job's file. PAPPL 1.3 can also run one
// printer's jobs on two threads at once (two submissions that look for work
// at the same moment both start the first pending job). Hence:
//
// - A job on a file: device (a folder, a file) opens a device of its own from
//   the printer's device URI and closes it itself; PAPPL's device is never
//   written to. A device that takes one user at a time (usb://, socket:// and
//   the other network schemes, a printer port named by file:) is not opened
//   a second time while PAPPL holds it: the second open fails, or the printer
//   waits for the first connection to end. Its job writes to the device PAPPL
//   handed in, which PAPPL closes only when the printer has no active job.
// - The jobs of one printer take turns (PrinterTurn): a job holds the turn
//   from the opening of its device to its close, so no two jobs write to one
//   device at once.
// - A job is printed once: a second thread of the same job waits for the
//   turn, finds the job printed and ends with the first thread's result.
#pragma once

#include <pappl/pappl.h>

#include <memory>
#include <optional>
#include <string>

class PrinterTurn {
public:
    // Waits until no other job of the job's printer holds the turn.
    explicit PrinterTurn(pappl_job_t* job);
    ~PrinterTurn();
    PrinterTurn(const PrinterTurn&) = delete;
    PrinterTurn& operator=(const PrinterTurn&) = delete;
    // The result of this job when another thread has printed it already.
    std::optional<bool> PrintedBefore() const { return before_; }
    // Records the job's result for a later thread of the same job.
    void Printed(bool ok);

private:
    struct Printer;
    static std::shared_ptr<Printer> PrinterOf(pappl_job_t* job);
    std::shared_ptr<Printer> printer_;
    int jobId_;
    std::optional<bool> before_;
};

class JobDevice {
public:
    // `handed` is the device PAPPL passed to the job's callback.
    JobDevice(pappl_job_t* job, pappl_device_t* handed) : job_(job), handed_(handed) {}
    ~JobDevice() { Close(); }
    JobDevice(const JobDevice&) = delete;
    JobDevice& operator=(const JobDevice&) = delete;
    // Opens the job's own device for file: URIs (the handed one when that
    // open fails: a printer port that takes one user at a time), else takes
    // the handed one. False when there is no device to write to.
    bool Open();
    pappl_device_t* Get() const { return own_ != nullptr ? own_ : handed_; }
    bool Own() const { return own_ != nullptr; }
    // Closes the job's own device (its buffered bytes are written first).
    void Close();

private:
    pappl_job_t* job_;
    pappl_device_t* handed_;
    pappl_device_t* own_ = nullptr;
};
