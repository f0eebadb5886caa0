// What the processor offers the band and row codes' vector paths, probed
// once (codec-internal). False on other processors and compilers.
#pragma once

// AVX2: the FBB coder's windows.
bool ProcessorHasAvx2();
// AVX-512 F and BW, BMI1, BMI2 and POPCNT: the PCL row scans.
bool ProcessorHasAvx512Scans();
// True when the processor has the 512-bit paths of the run map and the row
// code (AVX-512 F, BW, VL, VBMI2, GFNI and BMI2) and they have not been
// turned off.
bool VectorPathsOn();
