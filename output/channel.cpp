// The buffered output channel to the spooler.
#include "output/channel.h"

#include <cstring>

#include "core/memory.h"
#include "core/page.h"
#include "platform/platform.h"

namespace {
// Gathers printer bytes in a fixed buffer and hands them to WritePrinter in blocks of
// kOutBufferSize. myWriteSwitch is the way in: while bHold is set it passes the bytes to Hold,
// otherwise it fills the buffer and calls myWriteSpool. ulOutCount is both the fill level of the
// buffer and the length of the next send, so it has to be set before myWriteSpool runs. A failed
// send clears lSpoolOpen, and from then on ChannelOpen turns writes away.
bool ChannelOpen(const OUTCHANNEL* f) { return f != nullptr && f->lSpoolOpen > 0; }
}  // namespace

namespace {

// Appends to the held output, growing it; false when memory runs out.
bool Hold(OUTCHANNEL* f, const void* pData, uint32_t cbData) {
    if (f->bHoldFailed) return false;
    // The sum is taken in 64 bits so that it cannot wrap. Capacity doubles from 65536: 60000 bytes
    // held plus 10000 new ones need 70000, which gives 131072.
    if (uint64_t(f->ulHoldCount) + cbData > f->ulHoldCap) {
        uint64_t cap = f->ulHoldCap ? f->ulHoldCap : 65536;
        while (cap < uint64_t(f->ulHoldCount) + cbData) cap *= 2;
        uint8_t* p = cap > 0xFFFFFFFFu ? nullptr : static_cast<uint8_t*>(FbGlobalAllocPtr(GMEM_MOVEABLE, size_t(cap)));
        if (p == nullptr) {
            // The failure sticks until the hold ends, so a later, smaller write cannot land after
            // a gap.
            f->bHoldFailed = 1;
            return false;
        }
        if (f->ulHoldCount) std::memcpy(p, f->lpHoldBuffer, f->ulHoldCount);
        FbGlobalFreePtr(f->lpHoldBuffer);
        f->lpHoldBuffer = p;
        f->ulHoldCap = uint32_t(cap);
    }
    std::memcpy(f->lpHoldBuffer + f->ulHoldCount, pData, cbData);
    f->ulHoldCount += cbData;
    return true;
}

}  // namespace

void ChannelHoldBegin(OUTCHANNEL* f) {
    if (f == nullptr) return;
    f->bHold = 1;
    f->bHoldFailed = 0;
    f->ulHoldCount = 0;
}

bool ChannelHoldEnd(OUTCHANNEL* f, bool bSend) {
    if (f == nullptr) return false;
    const bool bOk = !f->bHoldFailed;
    // Cleared before the send; otherwise myWriteSwitch would append the held bytes to the hold
    // buffer again.
    f->bHold = 0;
    if (bSend && bOk && f->ulHoldCount) myWriteSwitch(f, f->lpHoldBuffer, f->ulHoldCount);
    FbGlobalFreePtr(f->lpHoldBuffer);
    f->ulHoldCount = 0;
    f->ulHoldCap = 0;
    f->bHoldFailed = 0;
    return bOk;
}

uint32_t myWriteSwitch(OUTCHANNEL* f, const void* pData, uint32_t cbData) {
    if (!ChannelOpen(f) || cbData == 0 || pData == nullptr) return 0;
    if (f->bHold) return Hold(f, pData, cbData) ? cbData : 0;
    const uint8_t* src = static_cast<const uint8_t*>(pData);
    // Strictly less, so a write that exactly fills the buffer is sent at once and the buffer is
    // never left full.
    if (f->ulOutCount + cbData < kOutBufferSize) {
        std::memcpy(f->aubOutBuffer + f->ulOutCount, src, cbData);
        f->ulOutCount += cbData;
        return cbData;
    }
    // Fill the buffer and send it; whole blocks then go straight from the
    // caller's memory; the tail waits in the buffer.
    uint32_t head = kOutBufferSize - f->ulOutCount;
    std::memcpy(f->aubOutBuffer + f->ulOutCount, src, head);
    f->ulOutCount = kOutBufferSize;
    myWriteSpool(f, 0, nullptr);
    uint32_t pos = head;
    while (ChannelOpen(f) && cbData - pos >= kOutBufferSize) {
        // With bDirect set, this is only the length to send; the buffer itself is empty here. With
        // 1000 bytes waiting and 10000 new ones, 3096 fill the buffer, 4096 go directly and 2808
        // remain as the tail.
        f->ulOutCount = kOutBufferSize;
        myWriteSpool(f, 1, src + pos);
        pos += kOutBufferSize;
    }
    const uint32_t tail = cbData - pos;
    // A failed send has closed the channel and emptied the buffer; the tail
    // is then dropped like every later write.
    if (ChannelOpen(f)) {
        std::memcpy(f->aubOutBuffer, src + pos, tail);
        f->ulOutCount = tail;
    } else {
        f->ulOutCount = 0;
    }
    return cbData;
}

// Returns 0 for an empty buffer as well as for a failure; usChannelFault tells the two apart.
uint16_t myWriteSpool(OUTCHANNEL* f, uint8_t bDirect, const void* pData) {
    if (f == nullptr || f->ulOutCount == 0 || !ChannelOpen(f)) return 0;
    const void* source = bDirect ? pData : f->aubOutBuffer;
    if (WritePrinter(f->hPrinter, source, f->ulOutCount, &f->ulBytesWritten)) {
        f->ulOutCount = 0;
        return 1;
    }
    f->usChannelFault = kFaultPortWrite;
    // Page and document are ended first because both calls need the handle that ClosePrinter gives
    // up.
    EndPagePrinter(f->hPrinter);
    EndDocPrinter(f->hPrinter);
    ClosePrinter(f->hPrinter);
    f->ulOutCount = 0;
    f->lSpoolOpen = 0;
    f->hPrinter = nullptr;
    return 0;
}

uint16_t myEndSpoolPage(OUTCHANNEL* f) { return myWriteSpool(f, 0, nullptr); }

uint16_t myStartSpoolPage(OUTCHANNEL*) { return 1; }
