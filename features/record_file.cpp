// Reading and creating overlay and watermark files.
#include "features/record_file.h"

#include "core/frame.h"
#include "features/chunk_record.h"

namespace {

void CloseFile(HANDLE* phFile) {
    if (*phFile == nullptr) return;
    CloseHandle(*phFile);
    *phFile = nullptr;
}

}  // namespace

uint16_t ReadRecordFile(const TCHAR* szPath, HANDLE* phFile, uint32_t* pulSize) {
    CloseFile(phFile);
    if (pulSize != nullptr) *pulSize = 0;
    if (lpFrame == nullptr || szPath == nullptr || szPath[0] == 0) return 1;
    HANDLE hFile =
        CreateFile(szPath, GENERIC_READ, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) {
        // The page goes on without it, so a busy file does not fail the
        // start of page; the job's record tells the caller.
        NotePageFault(lpFrame, kFaultOverlayOpen);
        return 1;
    }
    *phFile = hFile;
    uint16_t usResult = 1;
    const DWORD dwSize = SeekFileEnd(hFile);
    if (dwSize != INVALID_SET_FILE_POINTER) {
        if (pulSize != nullptr) *pulSize = dwSize;
        if (SeekFile(hFile, 0))
            usResult = ReplayChunkRecords(hFile, dwSize, lpFrame->usOriginY, lpFrame->usOriginX);
    }
    CloseFile(phFile);
    return usResult;
}

uint16_t CreateRecordFile(const TCHAR* szPath, HANDLE* phFile) {
    CloseFile(phFile);
    if (szPath == nullptr || szPath[0] == 0) return 0;
    HANDLE hFile = CreateFile(szPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) return 0;
    *phFile = hFile;
    return 1;
}
