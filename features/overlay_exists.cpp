// Existence test of an overlay file.
#include "features/overlay.h"

#include "platform/platform.h"

uint16_t kvg_FileExists(const TCHAR* path) {
    if (path == nullptr || path[0] == 0) return 0;
    HANDLE h = CreateFile(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : kFileUnknown;
    }
    CloseHandle(h);
    return 1;
}
