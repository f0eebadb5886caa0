// The scan-line accumulator of the vector path: consecutive one-row spans
// packed into the data of one scan-line command. Each span is coded relative
// to the previous one: rows down (dy), start relative to the previous
// span's right edge (delta) and width, in big-endian 16-bit words:
//
//   short  dy <= 1, width <= 63, -128 <= delta <= 127:
//          0 | dy | delta (8 bits) | width (6 bits)
//   long   dy <= 3, width <= 8191, -8192 <= delta <= 8191:
//          1 0 | delta (14 bits),  0 | dy (2 bits) | width (13 bits)
//   split  anything else: a series of long forms. The pieces that only
//          move (while dy or delta still has a remainder) carry width 0;
//          the piece that reaches the span's start carries up to 8191 of
//          its width, and further pieces of dy 0 and delta 0 the rest.
//
// A group ends (is sent) before a span that lies above the previous one,
// more than three rows below it, in another transmitted band, or that would
// not fit the 16-bit length of the command.
#pragma once

#include <cstdint>

// A span handed to AddScanLine: row, left edge, right edge (exclusive).
struct SCANSPAN {
    uint16_t usRow;
    uint16_t usLeft;
    uint16_t usRight;
    uint16_t usCount;  // 1
};

inline constexpr uint32_t kScanBufferBytes = 65536;
// Span data of one group: the command's 16-bit length holds the data and
// its end word and padding.
inline constexpr uint32_t kScanDataLimit = 0xFFFF - 4;

// Makes the job's 64 KiB buffer present (allocated once) and empties the
// group; 0 when it cannot be allocated.
uint16_t AllocateScanLine();
void InitializeScanLine();
void AddScanLine(const SCANSPAN& span);
// Sends the pending group, if any, with the effective ROP3 and empties it.
void FlushScanLine();
void ClearScanLine();

// The span codes (bytes written: 2, 4 or a multiple of 4).
uint32_t SaveScanData_GEU(uint8_t* pDest, uint32_t ulWidth, uint32_t ulDy, uint32_t ulLastRight, uint32_t ulLeft);
uint32_t Save2Bytes_GEU(uint8_t* pDest, uint32_t ulDy, uint32_t ulWidth, int32_t lDelta);
uint32_t Save4Bytes_GEU(uint8_t* pDest, uint32_t ulDy, uint32_t ulWidth, int32_t lDelta);
