// The spooler edition's exports driven by any spool file: every record
// becomes its call on a recording printer, as the host replays it. The
// renderer must refuse what it cannot use and release everything by the end.
#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>

#include "entry/spooler.h"
#include "platform/platform.h"
#include "platform/testctl.h"
#include "tools/host/replay.h"

namespace {

constexpr char kRendererPath[] = PELK4_BINARY_DIR "/lib/spooler/libpelk4um.so";
constexpr char kSettingsModule[] = PELK4_BINARY_DIR "/lib/spooler/libpelk4su.so";

}  // namespace

// The settings module (the build's, uninstrumented) is held loaded for the
// whole run, as a spooler that keeps its driver loaded would: every lookup's
// load and release of the gateway then only counts a reference instead of
// mapping and unmapping the library, which took nearly all of each run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (dlopen(kSettingsModule, RTLD_NOW | RTLD_LOCAL) == nullptr) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<SpoolRecord> records;
    try {
        records = ParseSpoolFile(std::vector<uint8_t>(data, data + size));
    } catch (const SpoolFormatError&) {
        return 0;
    }
    PkTestReset();
    // The settings module of the build (defaults: no settings file).
    PkTestSetModulePath("pelk4um.dll", kRendererPath);
    PkTestRegisterRecordingPrinter("Fuzz Printer", "FILE:");
    HANDLE printer = nullptr;
    OpenPrinterA("Fuzz Printer", &printer, nullptr);
    DOC_INFO_1A doc{const_cast<char*>("fuzz"), nullptr, const_cast<char*>("RAW")};
    StartDocPrinterA(printer, 1, &doc);
    const SplExports x{DrvSplStartDoc, DrvSplWritePrinter, DrvSplStartPage, DrvSplEndPage,
                       DrvSplEndDoc,   DrvSplAbort,        DrvSplClose};
    auto quiet = [](const std::string&) {};
    ReplaySpooler(records, x, printer, quiet, quiet);
    EndDocPrinter(printer);
    ClosePrinter(printer);
    if (PkTestLiveGlobalBlocks() != 0 || PkTestReservedBytes() != 0 || PkTestOpenFiles() != 0)
        std::abort();  // a job that was closed left something behind
    PkTestReset();
    return 0;
}
