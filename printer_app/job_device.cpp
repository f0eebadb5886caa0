// The device a job writes to, and the printers' turns (printer_app/job_device.h).
#include "printer_app/job_device.h"

#include <cstring>
#include <map>
#include <mutex>

namespace {

// How many printed jobs a printer remembers for late threads of the same job.
constexpr size_t kRememberedJobs = 256;

}  // namespace

struct PrinterTurn::Printer {
    std::mutex turn;
    std::mutex results;           // guards printed
    std::map<int, bool> printed;  // job id -> result, the most recent jobs
};

std::shared_ptr<PrinterTurn::Printer> PrinterTurn::PrinterOf(pappl_job_t* job) {
    static std::mutex lock;
    static std::map<int, std::shared_ptr<PrinterTurn::Printer>> printers;
    const int id = papplPrinterGetID(papplJobGetPrinter(job));
    std::lock_guard<std::mutex> hold(lock);
    std::shared_ptr<PrinterTurn::Printer>& p = printers[id];
    if (!p) p = std::make_shared<PrinterTurn::Printer>();
    return p;
}

PrinterTurn::PrinterTurn(pappl_job_t* job) : printer_(PrinterOf(job)), jobId_(papplJobGetID(job)) {
    printer_->turn.lock();
    std::lock_guard<std::mutex> hold(printer_->results);
    if (auto it = printer_->printed.find(jobId_); it != printer_->printed.end()) before_ = it->second;
}

PrinterTurn::~PrinterTurn() { printer_->turn.unlock(); }

void PrinterTurn::Printed(bool ok) {
    std::lock_guard<std::mutex> hold(printer_->results);
    printer_->printed[jobId_] = ok;
    while (printer_->printed.size() > kRememberedJobs) printer_->printed.erase(printer_->printed.begin());
}

bool JobDevice::Open() {
    pappl_printer_t* printer = papplJobGetPrinter(job_);
    const char* uri = papplPrinterGetDeviceURI(printer);
    if (uri != nullptr && std::strncmp(uri, "file:", 5) == 0) {
        // A folder gets one file per job, named after the job as PAPPL names
        // it; a file is appended to.
        own_ = papplDeviceOpen(uri, papplJobGetName(job_), papplLogDevice, papplPrinterGetSystem(printer));
        if (own_ != nullptr) return true;
    }
    return handed_ != nullptr;
}

void JobDevice::Close() {
    if (own_ != nullptr) papplDeviceClose(own_);
    own_ = nullptr;
}
