// Overlay and watermark files: a plain run of chunk records, appended to the
// current page when the file is applied.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/edition.h"
#include "platform/platform.h"

// Overlay and watermark files live in the system directory and nowhere
// else. The path of the file a name stands for: a bare file name is taken
// inside the system directory; a full path is taken as it is when its folder
// is the system directory itself ('/' and '\\' both separate). Empty names,
// "." and "..", and every other folder are refused (false, szPath empty), as
// is a path that does not fit cchPath characters.
bool RecordFilePath(const TCHAR* szName, TCHAR* szPath, size_t cchPath);
// Room for the system directory, a separator and the longest overlay name.
constexpr size_t kRecordPathChars = MAX_PATH + 1 + 512;

// Opens the file (creating it empty when missing; *phFile holds the handle
// while it is read), feeds its records into the current page at the current
// cell origin and closes it again. *pulSize receives the file's size when
// given. Returns the result of the last SavePrintData, 1 when nothing was
// added (empty, missing or unreadable file, or a name RecordFilePath
// refuses: reported on the debugger output, nothing opened).
uint16_t ReadRecordFile(const TCHAR* szName, HANDLE* phFile, uint32_t* pulSize);

// Creates the file anew for writing, not shared; *phFile holds the handle,
// or NULL when the creation failed or RecordFilePath refuses the name
// (result 0; a refusal is reported on the debugger output).
uint16_t CreateRecordFile(const TCHAR* szName, HANDLE* phFile);
