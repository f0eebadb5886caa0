// The page store: the job's one temporary file, its creation and deletion,
// and the page boundaries that frame the stored pages.
#include "features/page_store.h"

#include "core/frame.h"
#include "features/chunk_record.h"
#include "support/text.h"

namespace {

void SendDebugText(const TCHAR* szPrefix, const TCHAR* szPath) {
    TCHAR szText[MAX_PATH + 32];
    TextCopy(szText, MAX_PATH + 32, szPrefix);
    TextAppend(szText, MAX_PATH + 32, szPath);
    OutputDebugString(szText);
}

// A store created again gets a fresh file.
uint16_t CreateStore(HANDLE* phStore) {
    if (lpFrame == nullptr) return 0;
    StoreDiscard(phStore);
    FBCreateSpoolJob(phStore);
    return *phStore != nullptr ? 1 : 0;
}

// Bytes written before the first page boundary belong to no page (a page
// printed directly drops them when it starts); the store starts afresh.
uint16_t EmptyStore(HANDLE* phStore) {
    CloseHandle(*phStore);
    *phStore = CreateFile(lpFrame->wszSpoolFile, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (*phStore != INVALID_HANDLE_VALUE) return 1;
    *phStore = nullptr;
    FBDeleteSpoolJob();
    return 0;
}

// The page boundary: the size word of the page that ends, and a placeholder
// for the one that begins. ulPages counts the pages begun so far.
uint16_t WritePageBoundary(HANDLE* phStore, uint32_t ulPages, uint32_t* pulStart,
                           uint32_t* pulEnd) {
    if (lpFrame == nullptr || *phStore == nullptr) return 0;
    const DWORD dwEnd = SeekFileEnd(*phStore);
    if (dwEnd == INVALID_SET_FILE_POINTER) return 0;
    if (ulPages == 0) {
        if (dwEnd != 0 && !EmptyStore(phStore)) return 0;
        *pulStart = 0;
        return WriteFileU32(*phStore, 0);
    }
    const uint32_t ulSize = dwEnd - *pulStart;
    *pulEnd = dwEnd;
    uint16_t usOk = 1;
    if (!SeekFile(*phStore, *pulStart) || !WriteFileU32(*phStore, ulSize)) usOk = 0;
    *pulStart = dwEnd;
    if (SeekFileEnd(*phStore) != dwEnd || !WriteFileU32(*phStore, ulSize)) usOk = 0;
    return usOk;
}

}  // namespace

void FBCreateSpoolJob(HANDLE* phStore) {
    if (lpFrame == nullptr || phStore == nullptr || lpFrame->bSpoolJob) return;
    TCHAR szFolder[MAX_PATH];
    const DWORD dwFolder = GetTempPath(MAX_PATH, szFolder);
    if (dwFolder == 0 || dwFolder >= MAX_PATH) return;
    TCHAR szName[MAX_PATH] = {};
    if (GetTempFileName(szFolder, TXT("sss"), 0, szName) == 0) return;
    szName[MAX_PATH - 1] = 0;
    HANDLE hFile = CreateFile(szName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) {
        DeleteFile(szName);  // the unique name was created empty
        return;
    }
    SendDebugText(TXT("[FB] Create OK "), szName);
    TextCopy(lpFrame->wszSpoolFile, MAX_PATH, szName);
    *phStore = hFile;
    lpFrame->bSpoolJob = 1;
}

uint16_t FBDeleteSpoolJob() {
    if (lpFrame == nullptr || !lpFrame->bSpoolJob) return 1;
    if (lpFrame->wszSpoolFile[0] != 0) {
        DeleteFile(lpFrame->wszSpoolFile);
        SendDebugText(TXT("[FB] Delete "), lpFrame->wszSpoolFile);
    } else {
        OutputDebugString(TXT("[FB] cannot find tmp file"));
    }
    lpFrame->wszSpoolFile[0] = 0;
    lpFrame->bSpoolJob = 0;
    return 1;
}

void StoreDiscard(HANDLE* phStore) {
    if (phStore == nullptr || *phStore == nullptr) return;
    CloseHandle(*phStore);
    *phStore = nullptr;
    FBDeleteSpoolJob();
}

uint16_t DrvCreatePrintOrder() {
    if (lpFrame == nullptr) return 0;
    // A booklet fixes the order of its sides itself: when a job asks for
    // both, the booklet gets the job's store and the print order stays off.
    if (lpFrame->usBooklet == 1) {
        StoreDiscard(&lpFrame->hOrderStore);
        return 0;
    }
    return CreateStore(&lpFrame->hOrderStore);
}

uint16_t DrvCreateBooklet() {
    if (lpFrame == nullptr) return 0;
    return CreateStore(&lpFrame->hBookletStore);
}

uint16_t DrvWritePrintOrder() {
    if (lpFrame == nullptr) return 0;
    return WritePageBoundary(&lpFrame->hOrderStore, lpFrame->ulOrderPages,
                             &lpFrame->ulOrderPageStart, &lpFrame->ulOrderPageEnd);
}

uint16_t DrvWriteBooklet() {
    if (lpFrame == nullptr) return 0;
    return WritePageBoundary(&lpFrame->hBookletStore, lpFrame->ulBookletPages,
                             &lpFrame->ulBookletPageStart, &lpFrame->ulBookletPageEnd);
}

void ClosePageStores(FRAME* f) {
    StoreDiscard(&f->hOrderStore);
    StoreDiscard(&f->hBookletStore);
    FBDeleteSpoolJob();  // also when no store handle is open any more
}
