// The codes' vector paths: chosen once from what the processor offers;
// SetBandCodeVectorPaths(false) keeps the run map's and row code's portable
// paths.
#include "codec/cpu_paths.h"

#include <atomic>

#include "codec/band_codes.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Tells the codecs which vector instructions they may use, asking the compiler's builtins on
// x86-64 and answering false elsewhere. The AVX2 and scan answers are fixed at their first use;
// the third sits in one atomic flag that the setter can change while the program runs.
#define PELK4_CPU_PROBE 1
#else
#define PELK4_CPU_PROBE 0
#endif

namespace {

bool ProcessorHasVectorPaths() {
#if PELK4_CPU_PROBE
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi2") &&
           __builtin_cpu_supports("gfni") && __builtin_cpu_supports("bmi2");
#else
    return false;
#endif
}

std::atomic<bool>& Enabled() {
    // The first caller runs the probe, and C++ makes concurrent first calls wait for it.
    static std::atomic<bool> on{ProcessorHasVectorPaths()};
    return on;
}

}  // namespace

bool ProcessorHasAvx2() {
#if PELK4_CPU_PROBE
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
#else
    return false;
#endif
}

bool ProcessorHasAvx512Scans() {
#if PELK4_CPU_PROBE
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
    }();
    return has;
#else
    return false;
#endif
}

// Relaxed order is enough because the flag publishes no other data.
bool VectorPathsOn() { return Enabled().load(std::memory_order_relaxed); }

bool BandCodeVectorPaths() { return VectorPathsOn(); }

// Asking the processor again means that true cannot enable paths it lacks; false skips the probe.
void SetBandCodeVectorPaths(bool bOn) { Enabled().store(bOn && ProcessorHasVectorPaths(), std::memory_order_relaxed); }
