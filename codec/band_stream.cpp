// Write cursor of the FBB and LZW77 streams.
#include "codec/band_stream.h"

#include <cstring>

// Keeps the write position of a band stream inside the caller's buffer. A reset zeroes the eight
// header bytes and puts the cursor behind them; body space is then reserved through the cursor,
// while header words are stored from pStart and leave it where it is.
void iCSTFBB_Reset(CSTSTREAM* pStream, uint8_t* pOut, size_t ulCapacity) {
    pStream->pStart = pOut;
    pStream->pEnd = pOut + ulCapacity;
    pStream->pLimit = pStream->pEnd;
    pStream->pCur = pOut + kBandStreamHeader;
    std::memset(pOut, 0, kBandStreamHeader);
}

void iCSTLZW77_Reset(CSTSTREAM* pStream, uint8_t* pOut, size_t ulCapacity) {
    iCSTFBB_Reset(pStream, pOut, ulCapacity);
}

uint8_t* iCSTFBB_AdvancePointer(CSTSTREAM* pStream, size_t n) {
    // Comparing n with the room left, before pCur moves, keeps a huge n from forming a pointer
    // beyond the buffer.
    if (n > static_cast<size_t>(pStream->pEnd - pStream->pCur)) return nullptr;
    uint8_t* p = pStream->pCur;
    pStream->pCur += n;
    return p;
}

uint32_t iCSTFBB_DataSize(const CSTSTREAM* pStream) {
    return static_cast<uint32_t>(pStream->pCur - pStream->pStart);
}

void iCSTPutHeaderWord(CSTSTREAM* pStream, int iWord, uint32_t ulValue) {
    uint8_t* p = pStream->pStart + 4 * iWord;
    // Shifting gives low byte first on any processor: 0x09ABCDEF is stored as EF CD AB 09.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(ulValue >> (8 * i));
}

// Both codes fall back the same way: header word 1 says "raw", the band
// follows untransposed.
static void CopyRawBand(CSTSTREAM* pStream, const uint8_t* pBand, size_t ulBytes) {
    iCSTPutHeaderWord(pStream, 1, kBandRawMarker);
    // Rewinding drops any body already written, so the raw stream's size becomes 8 + ulBytes.
    pStream->pCur = pStream->pStart + kBandStreamHeader;
    uint8_t* p = iCSTFBB_AdvancePointer(pStream, ulBytes);
    if (p != nullptr && ulBytes != 0) std::memcpy(p, pBand, ulBytes);
}

void iFBBCopyData(CSTSTREAM* pStream, const uint8_t* pBand, size_t ulBytes) {
    CopyRawBand(pStream, pBand, ulBytes);
}

void iLZW77CopyData(CSTSTREAM* pStream, const uint8_t* pBand, size_t ulBytes) {
    CopyRawBand(pStream, pBand, ulBytes);
}
