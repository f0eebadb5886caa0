// The buffered output channel: every byte of the printer stream goes through
// myWriteSwitch into the 4096-byte buffer of the channel (OUTCHANNEL, held by
// the job's frame) and reaches the spooler in 4096-byte chunks; a failed
// WritePrinter closes the channel for the rest of the job. Every operation
// takes the channel it works on; NULL is a closed channel.
#pragma once

#include <cstdint>

#include "core/page.h"

// Takes cbData bytes; returns cbData, or 0 when the channel is closed or
// there is nothing to take.
uint32_t myWriteSwitch(OUTCHANNEL* pChannel, const void* pData, uint32_t cbData);
// Sends ulOutCount bytes from the buffer (bDirect 0) or from pData (bDirect 1).
uint16_t myWriteSpool(OUTCHANNEL* pChannel, uint8_t bDirect, const void* pData);
// Flush at the end of a sheet and of the document.
uint16_t myEndSpoolPage(OUTCHANNEL* pChannel);
uint16_t myStartSpoolPage(OUTCHANNEL* pChannel);

// Holding: between ChannelHoldBegin and ChannelHoldEnd every write is kept
// in memory instead of being sent. ChannelHoldEnd(true) sends what was held,
// ChannelHoldEnd(false) drops it; both release the memory. Returns false
// when the held output did not fit in memory (it is then dropped whatever
// bSend says).
void ChannelHoldBegin(OUTCHANNEL* pChannel);
bool ChannelHoldEnd(OUTCHANNEL* pChannel, bool bSend);
