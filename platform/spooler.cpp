// The spooler: a table of printers that the host registers, each with a
// port name and an output sink. A printer handle refers to one printer as
// it was when the handle was opened. A document goes to the printer's sink,
// or, when StartDocPrinter names an output file, its bytes go to that file
// while the sink still sees every call of the document.
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/internal.h"

namespace {

constexpr size_t kMaxPrinters = 64;

struct Printer {
    std::string name;
    std::string port;
    bool hasSink;
    PkPrinterSink sink;
};

struct PrinterHandle {
    std::shared_ptr<const Printer> printer;
    bool inDoc = false;
    int outFd = -1;  // the document's output file, or -1
};

// Sink callbacks may call back into the spooler, hence a recursive lock.
std::recursive_mutex gMutex;
std::vector<std::shared_ptr<const Printer>> gPrinters;
std::unordered_map<HANDLE, PrinterHandle> gHandles;
DWORD gNextJob = 1;

using Lock = std::lock_guard<std::recursive_mutex>;

std::vector<std::shared_ptr<const Printer>>::iterator FindPrinter(const char* name) {
    for (auto it = gPrinters.begin(); it != gPrinters.end(); ++it)
        if (strcasecmp((*it)->name.c_str(), name) == 0) return it;
    return gPrinters.end();
}

PrinterHandle* FindHandle(HANDLE h) {
    auto it = gHandles.find(h);
    return it != gHandles.end() ? &it->second : nullptr;
}

// Runs one sink callback of the handle's printer; true when there is none.
template <typename F, typename... A>
bool ToSink(const PrinterHandle& ph, F PkPrinterSink::*call, A... args) {
    const Printer& p = *ph.printer;
    if (!p.hasSink || p.sink.*call == nullptr) return true;
    return (p.sink.*call)(p.sink.context, args...);
}

// Ends the handle's document: closes its output file and tells the sink.
bool EndDoc(PrinterHandle& ph) {
    bool ok = true;
    if (ph.outFd >= 0) {
        if (close(ph.outFd) != 0) ok = PkFailWith(PkErrorFromErrno(errno), false);
        ph.outFd = -1;
    }
    ph.inDoc = false;
    if (!ToSink(ph, &PkPrinterSink::endDoc)) ok = PkFailWith(ERROR_WRITE_FAULT, false);
    return ok;
}

// The handle with a document started, or null with the last error set.
PrinterHandle* InDoc(HANDLE h) {
    PrinterHandle* ph = FindHandle(h);
    if (ph == nullptr) return PkFailWith(ERROR_INVALID_HANDLE, ph);
    if (!ph->inDoc) return PkFailWith(ERROR_SPL_NO_STARTDOC, static_cast<PrinterHandle*>(nullptr));
    return ph;
}

// StartPagePrinter and EndPagePrinter: a started document, the injected
// failure of the kind, then the sink.
BOOL PageCall(HANDLE printer, PkFail kind, bool (*PkPrinterSink::*call)(void*)) {
    Lock lock(gMutex);
    PrinterHandle* ph = InDoc(printer);
    if (ph == nullptr) return FALSE;
    if (PkFailNow(kind)) return PkFailWith(ERROR_WRITE_FAULT, FALSE);
    if (!ToSink(*ph, call)) return PkFailWith(ERROR_WRITE_FAULT, FALSE);
    return TRUE;
}

}  // namespace

BOOL PkRegisterPrinter(const char* name, const char* port, const PkPrinterSink* sink) {
    if (name == nullptr || name[0] == 0) return PkFailWith(ERROR_INVALID_PRINTER_NAME, FALSE);
    auto p = std::make_shared<Printer>(
        Printer{name, port != nullptr ? port : "", sink != nullptr, sink != nullptr ? *sink : PkPrinterSink{}});
    Lock lock(gMutex);
    auto it = FindPrinter(name);
    if (it != gPrinters.end()) {
        *it = p;
        return TRUE;
    }
    if (gPrinters.size() >= kMaxPrinters) return PkFailWith(ERROR_NOT_ENOUGH_MEMORY, FALSE);
    gPrinters.push_back(p);
    return TRUE;
}

void PkUnregisterPrinter(const char* name) {
    if (name == nullptr) return;
    Lock lock(gMutex);
    auto it = FindPrinter(name);
    if (it != gPrinters.end()) gPrinters.erase(it);
}

BOOL OpenPrinterA(const char* name, HANDLE* printer, void*) {
    if (printer == nullptr) return PkFailWith(ERROR_INVALID_PARAMETER, FALSE);
    *printer = nullptr;
    if (name == nullptr) return PkFailWith(ERROR_INVALID_PRINTER_NAME, FALSE);
    Lock lock(gMutex);
    auto it = FindPrinter(name);
    if (it == gPrinters.end()) return PkFailWith(ERROR_INVALID_PRINTER_NAME, FALSE);
    HANDLE h = reinterpret_cast<HANDLE>(PkNewHandleValue());
    gHandles[h].printer = *it;
    SetLastError(ERROR_SUCCESS);
    *printer = h;
    return TRUE;
}

BOOL ClosePrinter(HANDLE printer) {
    Lock lock(gMutex);
    PrinterHandle* ph = FindHandle(printer);
    if (ph == nullptr) return PkFailWith(ERROR_INVALID_HANDLE, FALSE);
    // A document still open ends with its printer handle.
    if (ph->inDoc) EndDoc(*ph);
    const Printer& p = *ph->printer;
    if (p.hasSink && p.sink.close != nullptr) p.sink.close(p.sink.context);
    gHandles.erase(printer);
    return TRUE;
}

DWORD StartDocPrinterA(HANDLE printer, DWORD level, const void* docInfo) {
    Lock lock(gMutex);
    PrinterHandle* ph = FindHandle(printer);
    if (ph == nullptr) return PkFailWith(ERROR_INVALID_HANDLE, DWORD{0});
    if (level != 1 && level != 2) return PkFailWith(ERROR_INVALID_LEVEL, DWORD{0});
    if (docInfo == nullptr) return PkFailWith(ERROR_INVALID_PARAMETER, DWORD{0});
    if (ph->inDoc) return PkFailWith(ERROR_INVALID_PRINTER_STATE, DWORD{0});
    // Both levels begin with the document name, output file and data type.
    const auto* info = static_cast<const DOC_INFO_1A*>(docInfo);
    const char* output = info->pOutputFile != nullptr && info->pOutputFile[0] != 0
                             ? info->pOutputFile : nullptr;
    // A document sent to the printer's own port goes to the printer, as a
    // port name is not a file here.
    if (output != nullptr && ph->printer->hasSink && ph->printer->port == output) output = nullptr;
    if (output == nullptr && !ph->printer->hasSink)
        return PkFailWith(ERROR_INVALID_PARAMETER, DWORD{0});  // nowhere to print to
    if (output != nullptr) {
        std::string path = PkPath(output);
        ph->outFd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (ph->outFd < 0) return PkFailWith(PkErrorForPath(errno, path), DWORD{0});
    }
    const char* docName = info->pDocName != nullptr ? info->pDocName : "";
    if (!ToSink(*ph, &PkPrinterSink::startDoc, docName, output)) {
        if (ph->outFd >= 0) close(ph->outFd);
        ph->outFd = -1;
        return PkFailWith(ERROR_WRITE_FAULT, DWORD{0});
    }
    ph->inDoc = true;
    DWORD job = gNextJob++;
    if (gNextJob == 0) gNextJob = 1;
    SetLastError(ERROR_SUCCESS);
    return job;
}

BOOL StartPagePrinter(HANDLE printer) {
    return PageCall(printer, PkFail::StartPagePrinter, &PkPrinterSink::startPage);
}

BOOL WritePrinter(HANDLE printer, LPCVOID data, DWORD bytes, DWORD* written) {
    if (written != nullptr) *written = 0;
    Lock lock(gMutex);
    PrinterHandle* ph = InDoc(printer);
    if (ph == nullptr) return FALSE;
    if (data == nullptr && bytes != 0) return PkFailWith(ERROR_INVALID_PARAMETER, FALSE);
    if (PkFailNow(PkFail::WritePrinter)) return PkFailWith(ERROR_WRITE_FAULT, FALSE);
    if (ph->outFd >= 0) {
        DWORD done;
        if (DWORD code = PkWriteAll(ph->outFd, data, bytes, done); code != ERROR_SUCCESS)
            return PkFailWith(code, FALSE);
    } else if (!ToSink(*ph, &PkPrinterSink::write, data, bytes)) {
        return PkFailWith(ERROR_WRITE_FAULT, FALSE);
    }
    if (written != nullptr) *written = bytes;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL EndPagePrinter(HANDLE printer) {
    return PageCall(printer, PkFail::EndPagePrinter, &PkPrinterSink::endPage);
}

BOOL EndDocPrinter(HANDLE printer) {
    Lock lock(gMutex);
    PrinterHandle* ph = InDoc(printer);
    if (ph == nullptr) return FALSE;
    return EndDoc(*ph) ? TRUE : FALSE;
}

BOOL GetPrinterW(HANDLE printer, DWORD level, BYTE* buf, DWORD size, DWORD* needed) {
    Lock lock(gMutex);
    PrinterHandle* ph = FindHandle(printer);
    if (ph == nullptr) return PkFailWith(ERROR_INVALID_HANDLE, FALSE);
    if (level != 2) return PkFailWith(ERROR_INVALID_LEVEL, FALSE);
    if (needed == nullptr) return PkFailWith(ERROR_INVALID_PARAMETER, FALSE);
    std::u16string name = PkUtf16(ph->printer->name);
    std::u16string port = PkUtf16(ph->printer->port);
    const size_t nameAt = sizeof(PRINTER_INFO_2W);
    const size_t portAt = nameAt + (name.size() + 1) * sizeof(char16_t);
    const size_t total = portAt + (port.size() + 1) * sizeof(char16_t);
    *needed = static_cast<DWORD>(total);
    if (buf == nullptr || size < total) return PkFailWith(ERROR_INSUFFICIENT_BUFFER, FALSE);
    // Built apart and copied in, so the caller's buffer need not be aligned.
    PRINTER_INFO_2W info{};
    info.pPrinterName = reinterpret_cast<char16_t*>(buf + nameAt);
    info.pPortName = reinterpret_cast<char16_t*>(buf + portAt);
    info.Attributes = 0x40;  // a local printer
    info.Priority = 1;
    info.DefaultPriority = 1;
    info.cJobs = ph->inDoc ? 1 : 0;
    memcpy(buf, &info, sizeof info);
    memcpy(buf + nameAt, name.c_str(), (name.size() + 1) * sizeof(char16_t));
    memcpy(buf + portAt, port.c_str(), (port.size() + 1) * sizeof(char16_t));
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

void PkSpoolerReset() {
    Lock lock(gMutex);
    for (auto& [h, ph] : gHandles)
        if (ph.outFd >= 0) close(ph.outFd);
    gHandles.clear();
    gPrinters.clear();
    gNextJob = 1;
}
