// PCL row codes: PackBits (PCL5e method 2, PCL XL eRLECompression) and delta
// row (PCL5e method 3), each into an output area the caller sizes.
#pragma once

#include <cstdint>

// Returned by the encoders when they give up.
inline constexpr int32_t kPCL_GaveUp = 2147483647;

// Worst-case output of iPCL_CompTIFF for cbRow input bytes (also when it
// gives up: it stops at most one literal and one repeat past its limit).
uint32_t iPCL_CompTIFFBound(uint32_t cbRow);
// PackBits. Returns the output length, or kPCL_GaveUp once its output
// reaches three fifths of the input.
int32_t iPCL_CompTIFF(const uint8_t* pRow, uint32_t cbRow, uint8_t* pOut);
// Writes one delta-row group of 1 to 8 changed bytes after ulOffset unchanged
// ones; returns its size.
uint32_t emit_deltarow(uint8_t* pOut, uint32_t ulOffset, const uint8_t* pData, uint32_t ulCount);
// Delta row of cbRow bytes against the seed row. Returns the output length,
// or kPCL_GaveUp when it would reach half the row.
int32_t iPCL_CompDeltaRow(const uint8_t* pSeed, const uint8_t* pRow, uint32_t cbRow, uint8_t* pOut);
