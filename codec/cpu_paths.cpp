// The band codes' vector paths: chosen once from what the processor
// offers; SetBandCodeVectorPaths(false) keeps the portable paths.
#include "codec/cpu_paths.h"

#include <atomic>

#include "codec/band_codes.h"

namespace {

bool ProcessorHasVectorPaths() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi2") &&
           __builtin_cpu_supports("gfni") && __builtin_cpu_supports("bmi2");
#else
    return false;
#endif
}

std::atomic<bool>& Enabled() {
    static std::atomic<bool> on{ProcessorHasVectorPaths()};
    return on;
}

}  // namespace

bool VectorPathsOn() { return Enabled().load(std::memory_order_relaxed); }

bool BandCodeVectorPaths() { return VectorPathsOn(); }

void SetBandCodeVectorPaths(bool bOn) { Enabled().store(bOn && ProcessorHasVectorPaths(), std::memory_order_relaxed); }
