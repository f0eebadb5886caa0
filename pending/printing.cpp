// Until the page output lands: nothing is written.
#include "output/band_send.h"
#include "output/job_framing.h"
#include "output/page_framing.h"

__attribute__((weak)) void WritePJLHeaderData() {}
__attribute__((weak)) void WritePCLXLPJLHeaderData() {}
__attribute__((weak)) void WritePJLTailerData() {}
__attribute__((weak)) void WriteHeaderData() {}
__attribute__((weak)) void WriteTailerData() {}
__attribute__((weak)) void ClippingFrameBuffer() {}
__attribute__((weak)) void PostClippingFrameBuffer(uint8_t) {}
