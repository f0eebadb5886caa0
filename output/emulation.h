// Emulation codes and the slot of the dispatch tables that serves each.
#pragma once

#include <cstdint>

inline constexpr int kEmulationSlots = 6;
inline constexpr uint8_t kEmuPCL5e = 3;
inline constexpr uint8_t kEmuPCLXL = 4;
inline constexpr uint8_t kEmuOLDGDI = 5;

// Codes 0, 1 and 2 are the host-based TZPL variants. A code above 5 has no
// table entry of its own; like the job header, the tables serve it as TZPL.
inline int EmulationSlot(uint8_t ubEmulation) {
    return ubEmulation < kEmulationSlots ? ubEmulation : 0;
}
inline bool IsTzplEmulation(uint8_t ubEmulation) {
    return ubEmulation <= 2 || ubEmulation >= kEmulationSlots;
}
