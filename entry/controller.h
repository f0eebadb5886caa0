// The job controller: the five operations through which both editions drive
// a print job. They create and free the frame context, announce the job to
// the status monitor, route page data (display-list buffer, page store,
// overlay or watermark file), decide when a sheet is complete and call the
// job features. Results: 1 success, 0 failure; 0 at once for a handle that
// is not a live job.
#pragma once

#include <cstdint>

#include "core/edition.h"
#include "core/frame.h"

FRAME* DrvFBStartDoc(HANDLE hPrinter, uint32_t, uint32_t, uint32_t, const TCHAR* docName,
                     PINFO* pPInfo);
uint16_t DrvFBStartPage(FRAME* hFrame, uint32_t, uint32_t, uint32_t, uint32_t, PINFO* pPInfo);
uint16_t DrvFBWritePrinter(FRAME* hFrame, uint32_t cbData, uint32_t ulSizeHint, uint32_t,
                           uint32_t, const uint8_t* pData);
// Room at the end of the display-list buffer for up to cbMax bytes of page
// data built in place and then handed to DrvFBWritePrinter at that address
// (taken there without a copy); NULL when the page's data does not go to
// the buffer now (a page store or a recording file takes it) or the buffer
// lacks the room.
uint8_t* DrvFBDataRoom(FRAME* hFrame, uint32_t cbMax);
uint16_t DrvFBEndPage(FRAME* hFrame, uint32_t ulPageNumber, uint32_t, uint32_t, uint32_t,
                      uint32_t);
uint16_t DrvFBEndDoc(FRAME* hFrame, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);

// Whether the page starting now opens its sheet (where the sheet's
// orientation is taken for the N-up remap), also while pages are stored.
bool OpensSheet(const FRAME* f);
// Frees an ended job: closes the files it still holds, frees its PINFO
// copy and its frame.
void ReleaseJob(FRAME* f);
// The abort sequence of a job: the frame buffer is shut down, with
// bEndSheet the job tailer is written and the open sheet ended, then the
// spooler document is closed, the page store closed (its file deleted) and
// the job freed. Returns the result of the frame buffer's abort.
uint16_t AbortJob(FRAME* f, bool bEndSheet);
// After a failed page start: AbortJob of the current job without a tailer.
uint16_t ExecuteAbortDoc();

// The status-monitor window (class and title) and its message payload.
inline constexpr int kMonitorPrinterChars = 125;
inline constexpr int kMonitorPortChars = 128;
inline constexpr int kMonitorPayloadChars = kMonitorPrinterChars + kMonitorPortChars;  // 253
void BuildMonitorPayload(const TCHAR* printer, const TCHAR* port,
                         TCHAR payload[kMonitorPayloadChars]);
