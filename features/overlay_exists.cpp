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
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A name that cannot name a file is missing as well.
        const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                             error == ERROR_INVALID_NAME || error == ERROR_FILENAME_EXCED_RANGE ||
                             error == ERROR_BUFFER_OVERFLOW;
        return missing ? 0 : kFileUnknown;
    }
    CloseHandle(h);
    return 1;
}
