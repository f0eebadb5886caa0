// Settings read through the utility module's gateway (support/gateway.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/edition.h"

// Characters of the buffer each text lookup fills, NUL included.
inline constexpr size_t kSettingsTextChars = 256;
inline constexpr uint8_t kDefaultEmulation = 1;

// The emulation code of the settings, as written (codes are 0..5; the
// caller refuses others); 1 when the module gives none.
uint32_t GetEmulation();
// How PCL5e rows are sent ("PclRows"): 0 the designed stream, 1 compact
// (each row its smallest method, blank rows as vertical moves); 0 when the
// module gives none.
uint8_t GetPclRows();
// Texts of the overlay feature, copied into buf (kSettingsTextChars
// characters, always terminated); each returns the result of the release.
uint16_t GetOverlayCreateSTR(TCHAR* buf);
uint16_t GetOverlayCreateSTR1(TCHAR* buf);
uint16_t GetOverlayLoadSTR(TCHAR* buf);
