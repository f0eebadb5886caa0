// The scan-line accumulator: span codes, grouping and the scan-line command.
#include "pipeline/scan_line.h"

#include "output/vector_commands.h"
#include "core/frame.h"
#include "core/memory.h"

namespace {

// Largest width the 13-bit field of a long form holds; SaveScanData_GEU cuts anything wider into
// pieces of this size.
constexpr uint32_t kLongWidth = 8191;
constexpr int32_t kLongDeltaMin = -8192, kLongDeltaMax = 8191;
// The longest code of one span: widths up to 65535 and deltas of either sign
// up to 65535 take at most 8 + 9 long forms.
constexpr uint32_t kMaxSpanCode = 4 * 18;

// Makes the span's left edge both the start of the group and the last position, so its first code
// has dy 0 and delta 0. It must run after FlushScanLine, which resets these fields to zero.
void OpenGroup(FRAME* f, const SCANSPAN& span) {
    f->ulScanStartX = span.usLeft;
    f->ulScanStartY = span.usRow;
    f->ulScanLastX = span.usLeft;
    f->ulScanLastY = span.usRow;
}

}  // namespace

// Range checks are left to SaveScanData_GEU; the masks here simply cut off excess bits. A dy of 1,
// delta -3 and width 10 give 0x4000 | 0x3F40 | 0x0A = 0x7F4A, stored as 7F 4A.
uint32_t Save2Bytes_GEU(uint8_t* pDest, uint32_t ulDy, uint32_t ulWidth, int32_t lDelta) {
    const uint16_t w = uint16_t(((ulDy & 1) << 14) | ((uint32_t(lDelta) & 0xFF) << 6) | (ulWidth & 0x3F));
    pDest[0] = uint8_t(w >> 8);
    pDest[1] = uint8_t(w);
    return 2;
}

uint32_t Save4Bytes_GEU(uint8_t* pDest, uint32_t ulDy, uint32_t ulWidth, int32_t lDelta) {
    const uint16_t w0 = uint16_t(0x8000 | (uint32_t(lDelta) & 0x3FFF));
    const uint16_t w1 = uint16_t(((ulDy & 3) << 13) | (ulWidth & 0x1FFF));
    pDest[0] = uint8_t(w0 >> 8);
    pDest[1] = uint8_t(w0);
    pDest[2] = uint8_t(w1 >> 8);
    pDest[3] = uint8_t(w1);
    return 4;
}

uint32_t SaveScanData_GEU(uint8_t* pDest, uint32_t ulWidth, uint32_t ulDy, uint32_t ulLastRight, uint32_t ulLeft) {
    int32_t lDelta = int32_t(ulLeft) - int32_t(ulLastRight);
    if (ulDy <= 1 && ulWidth <= 63 && lDelta >= -128 && lDelta <= 127) return Save2Bytes_GEU(pDest, ulDy, ulWidth, lDelta);
    uint32_t n = 0;
    // Moves first (width 0 while a move remains), then the width.
    do {
        // With dy 0, delta 10000 and width 9000 the passes write delta 8191 with width 0, delta
        // 1809 with width 8191, then width 809: 12 bytes.
        const uint32_t dy = ulDy < 3 ? ulDy : 3;
        const int32_t d = lDelta < kLongDeltaMin ? kLongDeltaMin : lDelta > kLongDeltaMax ? kLongDeltaMax : lDelta;
        ulDy -= dy;
        lDelta -= d;
        const bool bMoved = ulDy == 0 && lDelta == 0;
        const uint32_t w = bMoved ? (ulWidth < kLongWidth ? ulWidth : kLongWidth) : 0;
        ulWidth -= w;
        n += Save4Bytes_GEU(pDest + n, dy, w, d);
    } while (ulDy != 0 || lDelta != 0 || ulWidth != 0);
    return n;
}

uint16_t AllocateScanLine() {
    FRAME* f = lpFrame;
    if (f == nullptr) return 0;
    if (f->lpScanBuffer == nullptr) {
        f->lpScanBuffer = static_cast<uint8_t*>(FbGlobalAllocPtr(GHND, kScanBufferBytes));
        if (f->lpScanBuffer == nullptr) return 0;
    }
    InitializeScanLine();
    return 1;
}

void InitializeScanLine() {
    FRAME* f = lpFrame;
    if (f == nullptr || f->lpScanBuffer == nullptr) return;
    // The whole buffer is cleared, not just the pointer reset, because FlushScanLine takes its end
    // word and padding from the zeros after the data.
    fbmemset(f->lpScanBuffer, 0, kScanBufferBytes);
    f->lpScanPtr = f->lpScanBuffer;
    f->ulScanStartX = 0;
    f->ulScanStartY = 0;
    f->ulScanLastX = 0;
    f->ulScanLastY = 0;
    f->ulScanWords = 0;
}

void AddScanLine(const SCANSPAN& span) {
    FRAME* f = lpFrame;
    if (f == nullptr || f->lpScanBuffer == nullptr) return;
    const uint32_t ulWidth = span.usRight > span.usLeft ? uint32_t(span.usRight - span.usLeft) : 0;
    // A band height of 0 counts as 1, which avoids a division by zero and puts each row in a group
    // of its own.
    const uint32_t ulBand = f->usBandHeightBase ? f->usBandHeightBase : 1;
    uint32_t n = uint32_t(f->lpScanPtr - f->lpScanBuffer);
    if (n == 0) {
        OpenGroup(f, span);
    } else if (span.usRow < f->ulScanLastY || span.usRow > f->ulScanLastY + 3 ||
               span.usRow / ulBand != f->ulScanLastY / ulBand) {
        FlushScanLine();
        OpenGroup(f, span);
        n = 0;
    }
    uint8_t code[kMaxSpanCode];
    uint32_t k = SaveScanData_GEU(code, ulWidth, span.usRow - f->ulScanLastY, f->ulScanLastX, span.usLeft);
    // The code is built in a local array first, so a span that does not fit leaves the group
    // untouched. It is then coded again, as its old dy and delta refer to a position in the group
    // just sent.
    if (n + k > kScanDataLimit) {  // the group is full: this span opens the next
        FlushScanLine();
        OpenGroup(f, span);
        n = 0;
        k = SaveScanData_GEU(code, ulWidth, 0, span.usLeft, span.usLeft);
    }
    for (uint32_t i = 0; i < k; ++i) f->lpScanPtr[i] = code[i];
    f->lpScanPtr += k;
    // Counts the span's width in 16-bit words, rounded up to 32 pixels: a width of 33 adds 4.
    f->ulScanWords += 2 * ((ulWidth + 31) / 32);
    f->ulScanLastX = span.usLeft + ulWidth;
    f->ulScanLastY = span.usRow;
}

// The ROP3 is read here, not when spans are added, so pending spans must be flushed before
// ubRopEffective changes; VectorPage::Run does so before it handles a brush or ROP record.
void FlushScanLine() {
    FRAME* f = lpFrame;
    if (f == nullptr || f->lpScanBuffer == nullptr) return;
    const uint32_t n = uint32_t(f->lpScanPtr - f->lpScanBuffer);
    if (n == 0) return;
    // The buffer is zero past the data: a zero end word and padding to four bytes.
    const uint32_t ulLength = (n + 2) % 4 == 0 ? n + 2 : n + 4;
    WriteDrawScanLine(lpFrame, uint16_t(f->ulScanStartX), uint16_t(f->ulScanStartY), f->ulScanWords, f->ubRopEffective,
                      uint16_t(ulLength), f->lpScanBuffer);
    InitializeScanLine();
}

void ClearScanLine() {
    FRAME* f = lpFrame;
    if (f == nullptr) return;
    FbGlobalFreePtr(f->lpScanBuffer);
    f->lpScanPtr = nullptr;
}
