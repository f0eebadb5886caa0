// The seven exports of the frame-buffer edition (libpelk4um.so in
// lib/framebuffer/), called by the graphics driver. Each takes six
// arguments; arguments without a role are passed as 0. The job handle is the
// one DrvFBStartDoc returned; a handle that is not a live job gives 0.
#pragma once

#include <cstdint>

extern "C" {
// Argument 5: document name (8-bit text); argument 6: the 1276-byte PINFO.
void* DrvFBStartDoc(uintptr_t, uintptr_t, uintptr_t, uintptr_t, const char* docName, void* pinfo);
uint32_t DrvFBStartPage(void* job, uintptr_t, uintptr_t, uintptr_t, uintptr_t, void* pinfo);
uint32_t DrvFBWritePrinter(void* job, uint32_t cbData, uint32_t ulSizeHint, uintptr_t,
                           uintptr_t, const void* data);
uint32_t DrvFBEndPage(void* job, uint32_t page, uintptr_t, uintptr_t, uintptr_t, uintptr_t);
uint32_t DrvFBEndDoc(void* job, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t);
// count above 1: the job tailer is written before the document is closed.
uint32_t DrvFBAbort(void* job, uint32_t count, uintptr_t, uintptr_t, uintptr_t, uintptr_t);
// New print information in the middle of a job.
uint32_t DrvFBUpdatePInfo(void* job, uintptr_t, uintptr_t, uintptr_t, uintptr_t, void* pinfo);
}
