// The utility-module gateway: path search, load, export call and release,
// and the error box that reports each failure.
#include "support/gateway.h"

#include <cstdio>
#include <cstring>

#include "support/text.h"

HMODULE xUIM_HInst = nullptr;

namespace {

inline bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
inline char ToUpper(char c) { return IsLower(c) ? static_cast<char>(c - 'a' + 'A') : c; }
inline char ToLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// A path that cannot be had ends like a failed load: the load box with the
// given code.
uint16_t FailAsLoad(DWORD code) {
    SetLastError(code);
    iUIM_ErrorMsg(kUIMMsgNoLoad);
    return 0;
}

}  // namespace

uint16_t iUIM_FindFile(HMODULE hModule, const char* pszFallback, const char* pszFind,
                       const char* pszReplace, char* szPath) {
    if (szPath == nullptr) return 0;
    szPath[0] = 0;
    if (hModule != nullptr) {
        DWORD n = GetModuleFileNameA(hModule, szPath, kUIMPathChars);
        // A path cut to the buffer would name another file.
        if (n == 0 || n >= kUIMPathChars) {
            szPath[0] = 0;
            return FailAsLoad(n == 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE);
        }
    } else {
        if (pszFallback == nullptr) return FailAsLoad(ERROR_MOD_NOT_FOUND);
        if (TextLength(pszFallback, kUIMPathChars) >= kUIMPathChars)
            return FailAsLoad(ERROR_FILENAME_EXCED_RANGE);
        TextCopy(szPath, kUIMPathChars, pszFallback);
    }
    if (pszFind == nullptr || pszReplace == nullptr) return 1;

    // The search runs on an upper-cased copy; the path keeps its own case.
    char szUpper[kUIMPathChars];
    size_t len = TextLength(szPath, kUIMPathChars - 1);
    for (size_t i = 0; i < len; ++i) szUpper[i] = ToUpper(szPath[i]);
    szUpper[len] = 0;
    const char* pHit = std::strstr(szUpper, pszFind);
    if (pHit == nullptr || pszFind[0] == 0) {
        SetLastError(0);
        iUIM_ErrorMsg(kUIMMsgBadName);
        return 0;
    }
    size_t at = static_cast<size_t>(pHit - szUpper);
    size_t findLen = std::strlen(pszFind);
    size_t replaceLen = std::strlen(pszReplace);
    if (at + replaceLen >= kUIMPathChars) return FailAsLoad(ERROR_FILENAME_EXCED_RANGE);
    // Each replacement letter takes the case of the letter it lands on, so
    // libpelk4um.so becomes libpelk4su.so and LIBPELK4UM.SO LIBPELK4SU.SO.
    for (size_t i = 0; i < replaceLen; ++i) {
        char c = pszReplace[i];
        szPath[at + i] = (i < findLen && IsLower(szPath[at + i])) ? ToLower(c) : c;
    }
    szPath[at + replaceLen] = 0;
    return 1;
}

uint16_t KVUTDLL_LoadLibrary(const char* pszPath) {
    if (xUIM_HInst != nullptr) return 1;
    xUIM_HInst = LoadLibraryA(pszPath);
    if (xUIM_HInst == nullptr) {
        iUIM_ErrorMsg(kUIMMsgNoLoad);
        return 0;
    }
    return 1;
}

uint16_t KVUTDLL_LoadLibraryEx(HMODULE hModule, const char* pszFallback, const char* pszFind,
                               const char* pszReplace) {
    char szPath[kUIMPathChars];
    if (!iUIM_FindFile(hModule, pszFallback, pszFind, pszReplace, szPath)) return 0;
    return KVUTDLL_LoadLibrary(szPath);
}

BOOL KVUTDLL_ReleaseLibrary() {
    BOOL bResult = FreeLibrary(xUIM_HInst);
    xUIM_HInst = nullptr;
    return bResult;
}

uint16_t iUIM_ProcAddr(const char* pszName, FARPROC* ppfn) {
    if (xUIM_HInst == nullptr || ppfn == nullptr) return 0;
    *ppfn = GetProcAddress(xUIM_HInst, pszName);
    if (*ppfn == nullptr) {
        SetLastError(0);
        iUIM_ErrorMsg(kUIMMsgNoExport);
        return 0;
    }
    return 1;
}

uint32_t KVUTDLL_IniP_Data(uint32_t ulSelector, const TCHAR* lpszSection, uint32_t ulMode,
                           IniPEntry* pEntry) {
    FARPROC pfn = nullptr;
    if (!iUIM_ProcAddr(kIniPExport, &pfn)) return 0;
    return reinterpret_cast<IniPDataFn<TCHAR>>(pfn)(ulSelector, lpszSection, ulMode, pEntry);
}

void iUIM_ErrorMsg(const char* pszMsg) {
    DWORD code = GetLastError();
    char szText[1024];
    if (code == 0) {
        std::snprintf(szText, sizeof szText, "%s", pszMsg);
    } else {
        // The system text has a buffer of its own, so the composed text never
        // reads from the bytes it is being written over.
        char szSystem[512];
        szSystem[0] = 0;
        DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, szSystem, sizeof szSystem, nullptr);
        if (n > 0 && szSystem[0] != 0)
            std::snprintf(szText, sizeof szText, "%s (code %d)\n%s", pszMsg,
                          static_cast<int>(code), szSystem);
        else
            std::snprintf(szText, sizeof szText, "%s (code %d)", pszMsg, static_cast<int>(code));
    }
    MessageBoxA(nullptr, szText, kUIMCaption, MB_OK | MB_ICONERROR | MB_SYSTEMMODAL);
}
