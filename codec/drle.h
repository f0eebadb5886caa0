// DRLE, the run-length code of the vector path's bitmap bands: the slice is
// one continuous bit stream (row padding included), cut into pairs of a zero
// run and a one run, each pair split into steps of at most 31 zeros and 31
// ones; a step equal to the previous one is coded in 2 bits ("10"), any
// other as 11 bits (a 0 bit, 5 bits of zeros, 5 bits of ones). Codes are
// packed most significant bit first into big-endian 32-bit words.
#pragma once

#include <cstdint>

// Runs of equal bits of every byte value from its most significant bit on,
// as (bit, length) pairs, each list ended by the pair 0xFF 0xFF.
inline constexpr int kRleTableEntry = 18;  // at most 8 runs and the end pair
extern const uint8_t RLETable[256][kRleTableEntry];

// The run list of a byte value (RLETable[ubValue]).
const uint8_t* GetRleData(uint8_t ubValue);

// The previous step of the code, (0, 31) at the start of every bitmap.
struct DRLESTATE {
    uint8_t ubPrevZeros = 0;
    uint8_t ubPrevOnes = 31;
};

// The code of step (ubZeros, ubOnes): 2 when it repeats the previous step,
// otherwise the 11-bit literal with bit 31 of the result set. The step
// becomes the previous one.
uint32_t Encoding(DRLESTATE* pState, uint8_t ubZeros, uint8_t ubOnes);

// Stores ulValue big-endian at pDest.
void DRLE_Put_U32(uint8_t* pDest, uint32_t ulValue);

// Codes ulLength source bytes into pDest, which holds ulLength bytes.
// Returns the coded length, or -1 when the code does not fit well within
// ulLength bytes (the slice is then sent uncoded). Coding gives up once the
// write position reaches ulLength - 18 at the end of a pair, before a word
// completed by a repeat code or before the final word. usRowBytes is not
// used: rows are not marked in the code.
int32_t CompDRLE(const uint8_t* pSource, uint8_t* pDest, uint32_t ulLength, uint16_t usRowBytes);

// The end of a DRLE stream needs up to 12 bytes beyond the last complete
// word; a destination of the source's length is always enough, since CompDRLE
// gives up 18 bytes before it.
