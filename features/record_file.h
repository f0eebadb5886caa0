// Overlay and watermark files: a plain run of chunk records, appended to the
// current page when the file is applied.
#pragma once

#include <cstdint>

#include "core/edition.h"
#include "platform/platform.h"

// Opens the file (creating it empty when missing; *phFile holds the handle
// while it is read), feeds its records into the current page at the current
// cell origin and closes it again. *pulSize receives the file's size when
// given. Returns the result of the last SavePrintData, 1 when nothing was
// added (empty, missing or unreadable file).
uint16_t ReadRecordFile(const TCHAR* szPath, HANDLE* phFile, uint32_t* pulSize);

// Creates the file anew for writing, not shared; *phFile holds the handle,
// or NULL when the creation failed (result 0).
uint16_t CreateRecordFile(const TCHAR* szPath, HANDLE* phFile);
