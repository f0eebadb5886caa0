// Live job handles of the spooler edition, the module's load-time set-up and
// the printer-information query.
#include "entry/spljob.h"

std::mutex UmpdSection;
HINSTANCE hInst = nullptr;

namespace {

SPLJOB* apLiveJobs[kSplMaxLiveJobs];

}  // namespace

// Load and unload of the module. UmpdSection needs no run-time set-up and
// there are no thread notifications to turn off on this platform.
BOOL DllEntryPoint(HINSTANCE hInstance, DWORD reason, LPVOID) {
    if (reason == kDllProcessAttach) hInst = hInstance;
    return TRUE;
}

namespace {
__attribute__((constructor)) void OnLoad() {
    DllEntryPoint(PkModuleOfAddress(reinterpret_cast<const void*>(&DllEntryPoint)),
                  kDllProcessAttach, nullptr);
}
}  // namespace

SPLJOB* SplJobCreate(HANDLE hPrinter, DWORD ulJobId) {
    int slot = 0;
    while (slot < kSplMaxLiveJobs && apLiveJobs[slot] != nullptr) ++slot;
    if (slot == kSplMaxLiveJobs) return nullptr;
    auto* pJob = static_cast<SPLJOB*>(GlobalAlloc(GPTR, sizeof(SPLJOB)));
    if (pJob == nullptr) return nullptr;
    pJob->ulMagic = kSplJobMagic;
    pJob->hPrinter = hPrinter;
    pJob->ulJobId = ulJobId;
    pJob->ulState = kSplStateOpen;
    apLiveJobs[slot] = pJob;
    return pJob;
}

SPLJOB* SplJobFind(HANDLE hJob) {
    if (hJob == nullptr) return nullptr;
    for (SPLJOB* pJob : apLiveJobs)
        if (pJob == hJob) return pJob->ulMagic == kSplJobMagic ? pJob : nullptr;
    return nullptr;
}

HGLOBAL SplJobFree(SPLJOB* pJob) {
    for (SPLJOB*& pSlot : apLiveJobs)
        if (pSlot == pJob) pSlot = nullptr;
    pJob->ulMagic = 0;
    return GlobalFree(pJob);
}

void* MyGetPrinter(HANDLE hPrinter, DWORD level) {
    DWORD needed = 0;
    if (GetPrinterW(hPrinter, level, nullptr, 0, &needed) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0)
        return nullptr;
    auto* pInfo = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, needed));
    if (pInfo == nullptr) return nullptr;
    if (!GetPrinterW(hPrinter, level, pInfo, needed, &needed)) {
        GlobalFree(pInfo);
        return nullptr;
    }
    return pInfo;
}
