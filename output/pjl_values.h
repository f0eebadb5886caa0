// PJL value texts and paper and tray codes shared by the job header and the
// page headers.
#pragma once

#include <cstdint>

#include "output/text_block.h"

const char* PjlPaperTypeText(uint32_t ulPaperType);
const char* PjlDensityText(uint32_t ulDensity);
const char* PjlPowerSaveTimeText(uint32_t ulMinutes);

// The toner-saving line, the power-save lines and the duplex lines.
void PjlAppendTonerSave(TEXTBLOCK& t, uint32_t ulTonerSave);
void PjlAppendPowerSave(TEXTBLOCK& t, uint32_t ulPowerSave);
void PjlAppendDuplex(TEXTBLOCK& t, uint32_t ulDuplexMode);

// Paper code to the TZPL paper byte and PCL XL MediaSize value (custom size,
// code 15, gives 21, the TZPL value).
uint8_t HbpPaperByte(uint32_t ulPaperSize);
// Paper source to the TZPL and PCL XL MediaSource value.
uint8_t HbpPaperSourceByte(uint32_t ulPaperSource);

inline constexpr const char* kUniversalExit = "\x1B%-12345X";
