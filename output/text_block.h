// A bounded text assembler over a fixed work block: the PJL header and tailer
// and the text page headers are gathered in a 512-byte block and written with
// one channel write. Appends never pass the block and keep it NUL-terminated.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/memory.h"
#include "core/page.h"
#include "output/channel.h"

struct TEXTBLOCK {
    char* psz;
    uint32_t cbCapacity;  // bytes of the block, the terminator included
    uint32_t cbLength = 0;
};

inline void TextBlockAppend(TEXTBLOCK& t, const char* sz) {
    while (*sz != 0 && t.cbLength + 1 < t.cbCapacity) t.psz[t.cbLength++] = *sz++;
    t.psz[t.cbLength] = 0;
}

// Writes the decimal digits of ulValue at p (at most 10, no terminator);
// returns the end.
inline char* PutDecimal(char* p, uint32_t ulValue) {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + ulValue % 10);
        ulValue /= 10;
    } while (ulValue != 0);
    while (n > 0) *p++ = digits[--n];
    return p;
}

inline void TextBlockAppendNumber(TEXTBLOCK& t, uint32_t ulValue) {
    char text[11];
    *PutDecimal(text, ulValue) = 0;
    TextBlockAppend(t, text);
}

// A 512-byte zero-filled work block from global memory holding one text,
// released on destruction; Ok() is false when it could not be had, and then
// nothing is written and the page's failure is recorded.
struct WorkText {
    static constexpr uint32_t kSize = 512;
    TEXTBLOCK t;
    explicit WorkText(PAGE* f) : t{static_cast<char*>(FbGlobalAllocPtr(GHND, kSize)), kSize} {
        if (t.psz == nullptr) NotePageFault(f, kFaultFraming);
    }
    ~WorkText() { FbGlobalFreeAddress(t.psz); }
    WorkText(const WorkText&) = delete;
    WorkText& operator=(const WorkText&) = delete;
    bool Ok() const { return t.psz != nullptr; }
    void Send(OUTCHANNEL* pChannel) const { myWriteSwitch(pChannel, t.psz, t.cbLength); }
};
