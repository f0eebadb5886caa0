// The spooler edition's table of live job handles and the lock around its
// entry points. A handle is only used once the table knows it, so a stale or
// foreign pointer handed to an export is refused without being read.
#pragma once

#include <mutex>

#include "entry/spooler.h"

// Held by every export for the whole call: the renderer keeps its current job
// in the module-wide lpFrame, so calls of different jobs must not interleave.
extern std::mutex UmpdSection;
// The module instance handle, stored at load.
extern HINSTANCE hInst;

// Load-time set-up: on attach stores hInst. Called when the module is loaded.
inline constexpr DWORD kDllProcessDetach = 0;
inline constexpr DWORD kDllProcessAttach = 1;
BOOL DllEntryPoint(HINSTANCE hInstance, DWORD reason, LPVOID reserved);

// A new job handle (fixed global memory, registered), NULL when it cannot be
// allocated or the table is full.
SPLJOB* SplJobCreate(HANDLE hPrinter, DWORD ulJobId);
// The live job behind hJob with its magic intact, else NULL.
SPLJOB* SplJobFind(HANDLE hJob);
// Unregisters and frees a live job; the platform's result of freeing it.
HGLOBAL SplJobFree(SPLJOB* pJob);
