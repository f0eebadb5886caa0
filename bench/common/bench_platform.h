// The platform layer's test state for benchmarks: reset, with the renderer's
// module path pointing into the spooler edition's build folder, so that the
// gateway finds the real libpelk4su.so beside it (the settings then take
// their defaults) instead of reporting that it cannot load it.
#pragma once

void ResetBenchPlatform();

#include <cstdint>

// Registers printer "bench" whose documents are only counted: every byte
// written adds to *pBytes. Call after ResetBenchPlatform.
void RegisterCountingPrinter(uint64_t* pBytes);
