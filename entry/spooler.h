// The spooler edition's entry points: the seven exports the print spooler
// calls for every chunk the graphics driver wrote into the spool file, two
// more for a host in the same process that builds its page data in place,
// and the job handle SPLJOB they pass around.
//
// Spool chunks: a chunk of exactly 3356 bytes is a PINFO; any other chunk is a
// u32 size hint (little-endian) followed by display-list bytes.
#pragma once

#include <cstdint>

#include "entry/exports.h"
#include "platform/platform.h"

struct FRAME;

// The job handle: 36 bytes in the original 32-bit layout; it lives only in
// memory, so here it holds native handles and pointers.
struct SPLJOB {
    uint32_t ulMagic;       // "GSRD", G at the lowest address
    HANDLE hPrinter;        // the spooler's printer handle
    uint32_t ulJobId;
    uint32_t ulState;       // 1 at creation, + 2 at end of document, + 4 at abort
    uint32_t ulWrites;      // DrvSplWritePrinter calls
    uint32_t ulStartPages;  // DrvSplStartPage calls
    uint32_t ulEndPages;    // DrvSplEndPage calls
    uint32_t ulPageNumber;  // page number of the last end of page (first page 1)
    FRAME* hFrame;          // the job controller's frame context; NULL until started
};

inline constexpr uint32_t kSplJobMagic = 'G' | ('S' << 8) | ('R' << 16) | (uint32_t('D') << 24);
inline constexpr uint32_t kSplStateOpen = 1;
inline constexpr uint32_t kSplStateEnded = 2;
inline constexpr uint32_t kSplStateAborted = 4;
// Most jobs that may be open at one time in one process.
inline constexpr int kSplMaxLiveJobs = 256;

// Every export takes UmpdSection for the whole call, so calls that belong to
// different jobs never overlap, and refuses (NULL / FALSE) a handle that is
// not a live job of this module.
PELK4_EXPORT HANDLE DrvSplStartDoc(HANDLE hPrinter, DWORD JobId);
PELK4_EXPORT BOOL DrvSplWritePrinter(HANDLE hJob, LPVOID pBuf, DWORD cbBuf, DWORD* pcbWritten);
// For a host in the same process: room for up to cbMax bytes of
// display-list data in the renderer's own buffer (NULL when there is none
// now: write the data with DrvSplWritePrinter), and the cb bytes of data at
// pData taken as a data chunk with size hint 0 (without a copy when they
// were built at the room).
PELK4_EXPORT LPVOID DrvSplDataRoom(HANDLE hJob, DWORD cbMax);
PELK4_EXPORT BOOL DrvSplWriteData(HANDLE hJob, const void* pData, DWORD cb);
PELK4_EXPORT BOOL DrvSplStartPage(HANDLE hJob);
PELK4_EXPORT BOOL DrvSplEndPage(HANDLE hJob);
PELK4_EXPORT BOOL DrvSplEndDoc(HANDLE hJob);
PELK4_EXPORT BOOL DrvSplAbort(HANDLE hJob);
// 0 once the handle is freed; nonzero for a handle that is not a live job.
PELK4_EXPORT BOOL DrvSplClose(HANDLE hJob);

// The printer's information at `level` in a block of fixed global memory
// (the caller frees it), NULL when the spooler gives none.
void* MyGetPrinter(HANDLE hPrinter, DWORD level);
