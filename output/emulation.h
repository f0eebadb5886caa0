// Emulation codes named by their page language (the languages themselves:
// output/page_language.h).
#pragma once

#include <cstdint>

inline constexpr uint8_t kEmuPCL5e = 3;
inline constexpr uint8_t kEmuPCLXL = 4;
inline constexpr uint8_t kEmuOLDGDI = 5;

// Codes 0, 1 and 2 are the host-based TZPL variants; a code above 5 is
// served as TZPL.
inline bool IsTzplEmulation(uint8_t ubEmulation) {
    return ubEmulation <= 2 || ubEmulation > kEmuOLDGDI;
}
