// The gateway to the driver's utility module pelk4su: it finds the module
// beside the renderer's own file, loads it, resolves its settings reader,
// calls it for one entry and releases it again. Every failure is reported in
// a system-modal message box and the caller carries on.
//
// Module paths and all messages are 8-bit texts in both editions.
// Results: 1 success, 0 failure.
#pragma once

#include <cstdint>

#include "core/edition.h"
#include "platform/platform.h"
#include "support/inip.h"

using IniPEntry = IniPEntryT<TCHAR>;

// Characters of a module path buffer, NUL included.
inline constexpr size_t kUIMPathChars = 256;
// The renderer's file name as both editions ship it, and the texts that turn
// its path into the utility module's path (libpelk4um.so -> libpelk4su.so).
inline constexpr char kUIMRendererName[] = "pelk4um.dll";
inline constexpr char kUIMFindText[] = "UM.SO";
inline constexpr char kUIMReplaceText[] = "SU.SO";

// Handle of the loaded utility module; NULL while none is loaded.
extern HMODULE xUIM_HInst;

// Builds the utility module's path with iUIM_FindFile and loads it.
uint16_t KVUTDLL_LoadLibraryEx(HMODULE hModule, const char* pszFallback, const char* pszFind,
                               const char* pszReplace);
// Fills szPath (kUIMPathChars) with the path of hModule, or the fallback path
// when hModule is NULL, then replaces the first occurrence of pszFind (looked
// for in an upper-cased copy) by pszReplace and ends the path there. The
// replacement takes the letter case of the text it replaces.
uint16_t iUIM_FindFile(HMODULE hModule, const char* pszFallback, const char* pszFind,
                       const char* pszReplace, char* szPath);
// Loads the module at pszPath unless one is loaded already.
uint16_t KVUTDLL_LoadLibrary(const char* pszPath);
// Frees the loaded module and clears xUIM_HInst; the platform's result.
BOOL KVUTDLL_ReleaseLibrary();
// Calls the module's KVGE_IniP_Data with the four arguments; its result, 0
// when the export cannot be resolved.
uint32_t KVUTDLL_IniP_Data(uint32_t ulSelector, const TCHAR* lpszSection, uint32_t ulMode,
                           IniPEntry* pEntry);
// Resolves an export of the loaded module into *ppfn.
uint16_t iUIM_ProcAddr(const char* pszName, FARPROC* ppfn);
// Shows the gateway's error box for pszMsg with the thread's last error.
void iUIM_ErrorMsg(const char* pszMsg);

// The messages and the caption of the gateway's boxes.
inline constexpr char kUIMMsgBadName[] = "iPSh_FindFile: invalid BRISKUI library name";
inline constexpr char kUIMMsgNoLoad[] = "Can't load BRISKUI-Utilities library";
inline constexpr char kUIMMsgNoExport[] = "Can't find a function in BRISK Utilities library";
inline constexpr char kUIMCaption[] = "BRISKUI Utilties Gateway-32 error";
