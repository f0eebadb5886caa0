// Reading and creating overlay and watermark files.
#include "features/record_file.h"

#include "core/frame.h"
#include "features/chunk_record.h"
#include "support/text.h"

namespace {

bool IsSeparator(TCHAR c) { return c == '/' || c == '\\'; }

// The confined path of szName into szPath, or false after reporting the
// refusal.
bool ResolveOrReport(const TCHAR* szName, TCHAR (&szPath)[kRecordPathChars]) {
    if (RecordFilePath(szName, szPath, kRecordPathChars)) return true;
    OutputDebugString("[FB] overlay or watermark name outside the system folder refused");
    SetLastError(ERROR_INVALID_NAME);
    return false;
}

void CloseFile(HANDLE* phFile) {
    if (*phFile == nullptr) return;
    CloseHandle(*phFile);
    *phFile = nullptr;
}

}  // namespace

bool RecordFilePath(const TCHAR* szName, TCHAR* szPath, size_t cchPath) {
    if (cchPath == 0) return false;
    szPath[0] = 0;
    if (szName == nullptr) return false;
    const size_t cchName = TextLength(szName);
    size_t start = cchName;  // the file part begins behind the last separator
    while (start > 0 && !IsSeparator(szName[start - 1])) --start;
    const TCHAR* szFile = szName + start;
    const size_t cchFile = cchName - start;
    const bool bDots = szFile[0] == '.' && (cchFile == 1 || (cchFile == 2 && szFile[1] == '.'));
    if (cchFile == 0 || bDots) return false;
    TCHAR szDir[MAX_PATH];
    const UINT uDir = GetSystemDirectory(szDir, MAX_PATH);
    if (uDir == 0 || uDir >= MAX_PATH) return false;
    if (start > 0) {
        // A folder is named: it has to be the system directory itself.
        if (start - 1 != uDir) return false;
        for (size_t i = 0; i < uDir; ++i) {
            const bool bSame = szName[i] == szDir[i] || (IsSeparator(szName[i]) && IsSeparator(szDir[i]));
            if (!bSame) return false;
        }
    }
    if (uDir + 1 + cchFile >= cchPath) return false;
    TextCopy(szPath, cchPath, szDir);
    TextAppend(szPath, cchPath, TXT("\\"));
    TextAppend(szPath, cchPath, szFile);
    return true;
}

uint16_t ReadRecordFile(const TCHAR* szName, HANDLE* phFile, uint32_t* pulSize) {
    CloseFile(phFile);
    if (pulSize != nullptr) *pulSize = 0;
    if (lpFrame == nullptr || szName == nullptr || szName[0] == 0) return 1;
    TCHAR szPath[kRecordPathChars];
    if (!ResolveOrReport(szName, szPath)) return 1;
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

uint16_t CreateRecordFile(const TCHAR* szName, HANDLE* phFile) {
    CloseFile(phFile);
    if (szName == nullptr || szName[0] == 0) return 0;
    TCHAR szPath[kRecordPathChars];
    if (!ResolveOrReport(szName, szPath)) return 0;
    HANDLE hFile = CreateFile(szPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) return 0;
    *phFile = hFile;
    return 1;
}
