/*
 * Resets the platform test state and registers a printer whose callbacks accept every document and
 * only add up the bytes written.
 */
#include "bench/common/bench_platform.h"

#include "platform/platform.h"
#include "platform/testctl.h"
#include "support/gateway.h"

void ResetBenchPlatform() {
    PkTestReset();
    PkTestSetModulePath(kUIMRendererName, PELK4_BINARY_DIR "/lib/spooler/libpelk4um.so");
}

namespace {
bool CountWrite(void* context, const void*, DWORD bytes) {
    *static_cast<uint64_t*>(context) += bytes;
    return true;
}
bool Yes(void*) { return true; }
bool StartDoc(void*, const char*, const char*) { return true; }
void Closed(void*) {}
}  // namespace

void RegisterCountingPrinter(uint64_t* pBytes) {
    // pBytes becomes the context that CountWrite adds to, so the counter must outlive the
    // documents printed to it.
    const PkPrinterSink sink{pBytes, StartDoc, Yes, CountWrite, Yes, Yes, Closed};
    PkRegisterPrinter("bench", "bench:", &sink);
}
