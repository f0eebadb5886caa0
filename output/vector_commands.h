// The vector command writer: the printer's own drawing commands of the
// vector path (pattern and glyph definitions and selections, rectangles,
// scan-line groups) and bitmaps sent as bands of DRLE code, each followed by
// the rectangle that draws them. Every command is a code byte and big-endian
// fields, written through the output channel; the printer model they are
// written for is docs/vector-path.md.
#pragma once

#include <cstdint>

#include "core/page.h"

// Command codes and the size of each command before its payload.
enum : uint8_t {
    kVecDefinePattern = 0x02,
    kVecDefineFont = 0x03,
    kVecDrawRect = 0x05,
    kVecDrawScanLine = 0x06,
    kVecSetPatternId = 0x0A,
    kVecSetFontId = 0x0D,
};
inline constexpr uint32_t kVecDefinePatternBytes = 17;
inline constexpr uint32_t kVecDefineFontBytes = 14;
inline constexpr uint32_t kVecDrawRectBytes = 14;
inline constexpr uint32_t kVecDrawScanLineBytes = 12;
inline constexpr uint32_t kVecSetIdBytes = 5;

// Band codes of the bitmap bands: the slice uncoded, or in DRLE.
inline constexpr uint8_t kBandCodeRaw = 0;
inline constexpr uint8_t kBandCodeDRLE = 1;

// Defines pattern ulId from ulLength bytes of frame-polarity pattern (sent
// inverted, the printer's polarity); a to d are the pattern's frame as the
// callers give it (0, 0, 96, 96).
void WriteDefinePattern(OUTCHANNEL* pChannel, uint32_t ulId, uint16_t a, uint16_t b, uint16_t c, uint16_t d, uint32_t ulLength,
                        const uint8_t* pPattern);
// Defines glyph usId (usWidth pixels, a multiple of 32, by usRows rows) from
// ulLength bytes already in printer polarity.
void WriteDefineFont(OUTCHANNEL* pChannel, uint32_t ulId, uint16_t usWidth, uint16_t usRows, uint8_t ubFlag, uint32_t ulLength,
                     const uint8_t* pBits);
void WriteFontToPrinter(OUTCHANNEL* pChannel, uint32_t ulId, uint16_t usWidth, uint16_t usRows, uint8_t ubIgnored, uint32_t ulLength,
                        const uint8_t* pBits);
// Fills the rectangle with the selected pattern under the ROP3 (Windows
// polarity). After a bitmap band or a glyph selection the source of the
// rectangle is those bits: column x + j takes bit j of the source row, and
// columns x .. x + usLeftSkip - 1 are left alone.
void WriteDrawRect(OUTCHANNEL* pChannel, uint16_t x, uint16_t y, uint16_t usWidth, uint16_t usHeight, uint16_t usLeftSkip, uint8_t ubRop3);
// A group of scan-line spans starting at (x, y); usLength bytes of span data.
void WriteDrawScanLine(OUTCHANNEL* pChannel, uint16_t x, uint16_t y, uint32_t ulWords, uint8_t ubRop3, uint16_t usLength,
                       const uint8_t* pData);
void WriteSetPatternId(OUTCHANNEL* pChannel, uint32_t ulId);
void WriteSetFontId(OUTCHANNEL* pChannel, uint32_t ulId);

// Sends a 1-bit bitmap (ink polarity, usRows rows of usRowBytes bytes, a
// multiple of 4) at (x, y): cut at the band boundaries (multiples of
// usBandRows), each slice inverted into a work block, coded with DRLE (or
// sent uncoded when the code would not be shorter), and drawn by a rectangle
// of the bitmap's own width (usLeftSkip + usWidth pixels) from bit
// usLeftSkip on. The caller's bits are not changed (noInvert: they are in
// printer polarity already). Returns false when the work block cannot be
// allocated (nothing is sent then).
bool WriteBitmapToPrinter(OUTCHANNEL* pChannel, uint16_t x, uint16_t y, uint16_t usWidth, uint16_t usRows, uint8_t ubLeftSkip,
                          uint16_t usRowBytes, uint32_t ulTotalBytes, uint8_t bNoInvert, uint8_t ubRop3,
                          const uint8_t* pBits, uint16_t usBandRows, uint8_t ubEmulation);
