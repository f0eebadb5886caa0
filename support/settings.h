// Settings read through the utility module's gateway.
#pragma once

#include <cstdint>

#include "entry/edition.h"

// The job's emulation code (0..5); 1 when the module gives none.
uint8_t GetEmulation();
// Texts of the overlay feature, copied into buf (256 characters).
uint16_t GetOverlayCreateSTR(TCHAR* buf);
uint16_t GetOverlayCreateSTR1(TCHAR* buf);
uint16_t GetOverlayLoadSTR(TCHAR* buf);
