// The vector commands and the bitmap bands that serve as their source.
#include "output/vector_commands.h"

#include <cstring>

#include "output/band_senders.h"
#include "output/channel.h"
#include "codec/drle.h"
#include "core/memory.h"

namespace {

// Builds one command: the code, then big-endian fields.
class Command {
public:
    // The code takes byte 0 and the fields follow in call order. Appends are not bounds-checked,
    // so a new command must fit in a_; the longest built here is the pattern definition, 17 bytes.
    explicit Command(uint8_t ubCode) { a_[n_++] = ubCode; }
    Command& U8(uint8_t v) {
        a_[n_++] = v;
        return *this;
    }
    // High byte first, the reverse of the PCL writer: 0x1234 goes out as 12 34.
    Command& U16(uint16_t v) { return U8(uint8_t(v >> 8)).U8(uint8_t(v)); }
    Command& U32(uint32_t v) { return U16(uint16_t(v >> 16)).U16(uint16_t(v)); }
    void Send(OUTCHANNEL* pChannel) const { myWriteSwitch(pChannel, a_, n_); }

private:
    uint8_t a_[kVecDefinePatternBytes] = {};
    uint32_t n_ = 0;
};

}  // namespace

void WriteDefinePattern(OUTCHANNEL* pChannel, uint32_t ulId, uint16_t a, uint16_t b, uint16_t c, uint16_t d, uint32_t ulLength,
                        const uint8_t* pPattern) {
    Command(kVecDefinePattern).U32(ulId).U16(a).U16(b).U16(c).U16(d).U32(ulLength).Send(pChannel);
    // The pattern is inverted through a small stack buffer, so the caller's bytes stay unchanged
    // and no allocation can fail. A length of 600 goes out as 256, 256 and 88 bytes.
    uint8_t chunk[256];
    for (uint32_t done = 0; done < ulLength;) {
        const uint32_t n = ulLength - done < sizeof chunk ? ulLength - done : uint32_t(sizeof chunk);
        for (uint32_t i = 0; i < n; ++i) chunk[i] = uint8_t(~pPattern[done + i]);
        myWriteSwitch(pChannel, chunk, n);
        done += n;
    }
}

void WriteDefineFont(OUTCHANNEL* pChannel, uint32_t ulId, uint16_t usWidth, uint16_t usRows, uint8_t ubFlag, uint32_t ulLength,
                     const uint8_t* pBits) {
    // The id is cut to 16 bits though its field has 32. WriteSetFontId cuts it the same way, so
    // 0x12345 is defined and selected as 0x2345; change both together.
    Command(kVecDefineFont).U32(ulId & 0xFFFF).U16(usWidth).U16(usRows).U8(ubFlag).U32(ulLength).Send(pChannel);
    if (ulLength != 0) myWriteSwitch(pChannel, pBits, ulLength);
}

// The unnamed flag argument is ignored and 0 is sent in its place.
void WriteFontToPrinter(OUTCHANNEL* pChannel, uint32_t ulId, uint16_t usWidth, uint16_t usRows, uint8_t, uint32_t ulLength,
                        const uint8_t* pBits) {
    WriteDefineFont(pChannel, ulId, usWidth, usRows, 0, ulLength, pBits);
}

void WriteDrawRect(OUTCHANNEL* pChannel, uint16_t x, uint16_t y, uint16_t usWidth, uint16_t usHeight, uint16_t usLeftSkip, uint8_t ubRop3) {
    // The constant 0 fills a 16-bit field between the left skip and the ROP; dropping it would
    // shift the ROP byte.
    Command(kVecDrawRect).U16(x).U16(y).U16(usWidth).U16(usHeight).U16(usLeftSkip).U16(0).U8(ubRop3).Send(pChannel);
}

// The data length is a 16-bit field, so one command carries at most 65535 bytes.
void WriteDrawScanLine(OUTCHANNEL* pChannel, uint16_t x, uint16_t y, uint32_t ulWords, uint8_t ubRop3, uint16_t usLength,
                       const uint8_t* pData) {
    Command(kVecDrawScanLine).U16(x).U16(y).U32(ulWords).U8(ubRop3).U16(usLength).Send(pChannel);
    if (usLength != 0) myWriteSwitch(pChannel, pData, usLength);
}

// Pattern ids keep all 32 bits, as in WriteDefinePattern.
void WriteSetPatternId(OUTCHANNEL* pChannel, uint32_t ulId) { Command(kVecSetPatternId).U32(ulId).Send(pChannel); }

void WriteSetFontId(OUTCHANNEL* pChannel, uint32_t ulId) { Command(kVecSetFontId).U32(ulId & 0xFFFF).Send(pChannel); }

// Cuts the bitmap at the page's band boundaries and, for each piece, sends a band record and then
// a rectangle that draws from it. Returns false only when the work block cannot be allocated,
// before anything is sent; an empty bitmap counts as success.
bool WriteBitmapToPrinter(OUTCHANNEL* pChannel, uint16_t x, uint16_t y, uint16_t usWidth, uint16_t usRows, uint8_t ubLeftSkip,
                          uint16_t usRowBytes, uint32_t ulTotalBytes, uint8_t bNoInvert, uint8_t ubRop3,
                          const uint8_t* pBits, uint16_t usBandRows, uint8_t ubEmulation) {
    // The zero checks also protect the divisions by usRowBytes and usBandRows below.
    if (usRows == 0 || usRowBytes == 0 || usBandRows == 0) return true;
    if (ulTotalBytes < uint32_t(usRows) * usRowBytes) usRows = uint16_t(ulTotalBytes / usRowBytes);
    const size_t cbSlice = size_t(usRowBytes) * usBandRows;
    // One block for the slice in printer polarity, one for its code.
    uint8_t* pWork = static_cast<uint8_t*>(FbGlobalAllocPtr(GHND, 2 * cbSlice));
    if (pWork == nullptr) return false;
    uint8_t* pSlice = pWork;
    uint8_t* pCode = pWork + cbSlice;
    // The skipped pixels count towards the rectangle: a skip of 3 and a width of 50 give 53.
    const uint32_t ulRectWidth = uint32_t(ubLeftSkip) + usWidth;
    const uint32_t ulLast = uint32_t(y) + usRows - 1;
    // Bands are counted from the top of the page, not of the bitmap. With y = 100, 200 rows and
    // bands of 128, the pieces are rows 100 to 127, 128 to 255 and 256 to 299, in bands 0, 1 and
    // 2.
    for (uint32_t band = y / usBandRows; band <= ulLast / usBandRows; ++band) {
        const uint32_t ulTop = band == uint32_t(y) / usBandRows ? y : band * usBandRows;
        const uint32_t ulBottom = ulLast < (band + 1) * usBandRows - 1 ? ulLast : (band + 1) * usBandRows - 1;
        const uint16_t usSliceRows = uint16_t(ulBottom - ulTop + 1);
        const uint32_t n = uint32_t(usSliceRows) * usRowBytes;
        // The source offset is relative to y: in that example band 1 starts at bitmap row 28.
        const uint8_t* pSrc = pBits + size_t(ulTop - y) * usRowBytes;
        // Works on a copy, so the caller's bits stay as they are whether inverted or not.
        for (uint32_t i = 0; i < n; ++i) pSlice[i] = bNoInvert ? pSrc[i] : uint8_t(~pSrc[i]);
        // The code buffer is reused, so what the previous band left is cleared first.
        std::memset(pCode, 0, n);
        const int32_t lCoded = CompDRLE(pSlice, pCode, n, usRowBytes);
        const uint16_t usBandWidth = uint16_t(usRowBytes * 8);
        // A negative result means there is no usable code, so the slice goes out raw with its full
        // length n.
        if (lCoded < 0) {
            WriteBandHeader(pChannel, uint16_t(band), kBandCodeRaw, usBandWidth, usSliceRows, n, ubEmulation);
            WriteBandBuffer(pChannel, pSlice, n);
        } else {
            WriteBandHeader(pChannel, uint16_t(band), kBandCodeDRLE, usBandWidth, usSliceRows, uint32_t(lCoded), ubEmulation);
            WriteBandBuffer(pChannel, pCode, uint32_t(lCoded));
        }
        // Sent after the band, which is the source it draws from; its y is the top of this piece,
        // not of the bitmap.
        WriteDrawRect(pChannel, x, uint16_t(ulTop), uint16_t(ulRectWidth), usSliceRows, ubLeftSkip, ubRop3);
    }
    FbGlobalFreePtr(pWork);
    return true;
}
