// The write cursor of the predictive codes' streams. A stream is an 8-byte
// header of two little-endian words (the code's magic, then a length or the
// raw marker) followed by the body. The cursor never moves past the end of
// the caller's buffer; pLimit is where the compressed body stops paying off
// and the band is sent raw instead.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t kBandStreamHeader = 8;
inline constexpr uint32_t kBandRawMarker = 0xFFFFFFFF;  // second header word: raw band follows

struct CSTSTREAM {
    uint8_t* pStart;  // first byte of the header
    uint8_t* pCur;    // next byte to write
    uint8_t* pLimit;  // body bytes past this make the band go raw
    uint8_t* pEnd;    // end of the caller's buffer
};

// Starts a stream at pOut (ulCapacity bytes, at least the header) and
// reserves the header; the limit is the end until a body sets it.
void iCSTFBB_Reset(CSTSTREAM* pStream, uint8_t* pOut, size_t ulCapacity);
void iCSTLZW77_Reset(CSTSTREAM* pStream, uint8_t* pOut, size_t ulCapacity);
// Reserves n bytes: returns where they start, or null (cursor unchanged)
// when they would pass the end of the buffer.
uint8_t* iCSTFBB_AdvancePointer(CSTSTREAM* pStream, size_t n);
// Bytes written so far, header included.
uint32_t iCSTFBB_DataSize(const CSTSTREAM* pStream);
// Stores word 0 or 1 of the header.
void iCSTPutHeaderWord(CSTSTREAM* pStream, int iWord, uint32_t ulValue);
// Raw fallbacks: the second header word becomes the raw marker and the
// band (ulBytes, row after row) follows the header. The buffer must hold
// the header and the band.
void iFBBCopyData(CSTSTREAM* pStream, const uint8_t* pBand, size_t ulBytes);
void iLZW77CopyData(CSTSTREAM* pStream, const uint8_t* pBand, size_t ulBytes);
