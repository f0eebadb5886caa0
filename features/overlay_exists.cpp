// Existence test of an overlay file.
#include "features/overlay.h"

#include "features/record_file.h"
#include "platform/platform.h"

uint16_t kvg_FileExists(const TCHAR* path) {
    if (path == nullptr || path[0] == 0) return 0;
    // A name outside the system directory names no overlay: it does not exist.
    TCHAR szPath[kRecordPathChars];
    if (!RecordFilePath(path, szPath, kRecordPathChars)) return 0;
    HANDLE h = CreateFile(szPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    CloseHandle(h);
    return 1;
}
