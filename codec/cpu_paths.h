// The run-time choice of the band codes' vector paths (codec-internal).
#pragma once

// True when the processor has the 512-bit paths (AVX-512 F, BW, VL, VBMI2,
// GFNI and BMI2 on x86-64) and they have not been turned off.
bool VectorPathsOn();
