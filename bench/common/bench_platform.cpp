#include "bench/common/bench_platform.h"

#include "platform/testctl.h"
#include "support/gateway.h"

void ResetBenchPlatform() {
    PkTestReset();
    PkTestSetModulePath(kUIMRendererName, PELK4_BINARY_DIR "/lib/spooler/libpelk4um.so");
}
