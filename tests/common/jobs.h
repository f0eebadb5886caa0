// Helpers to drive jobs in tests: print information blocks with sensible
// defaults, and a job started on a recording printer.
#pragma once

#include <string>

#include "core/edition.h"
#include "core/frame.h"

// 600 dpi, paper code 0, one copy, one page per sheet, portrait; printer
// "Test Printer" on port "FILE:"; flags as given.
PINFO MakePInfo(uint32_t flags);
void SetPInfoText(TCHAR* field, size_t capacity, const std::string& utf8);

// A printer handle on a recording printer named "Test Printer".
HANDLE OpenRecordingPrinter();
