// Brushes and halftone patterns.
//
// A brush id names a grey level, a hatch style, a user pattern slot or the
// null brush; Frame_prhMAPuid makes its 96 x 96 one-bit pattern current
// (lpCurPattern). Grey brushes and coloured hatch and user patterns are
// halftoned with ordered-dither threshold screens: a pixel of darkness level
// L (0 white .. 255 black) is black exactly when L > 255 - M[y mod c][x mod c].
// Grey intensities and colours are first remapped through a tone curve
// (ChangeBrushId) and complemented: darkness = 255 - remapped intensity.
// Patterns are 12 bytes (three big-endian words) a row, 1 = black.
#pragma once

#include <cstdint>

#include "core/page.h"

// ------------------------------------------------------------- brush ids
inline constexpr uint32_t kBrushGrey = 0x81000000;         // 0x81GG0000, GG = intensity
inline constexpr uint32_t kBrushGreyLast = 0x81FF0000;
inline constexpr uint32_t kBrushHatch = 0x85000000;        // + style 0..5
inline constexpr uint32_t kBrushNull = 0x86000000;
inline constexpr uint32_t kBrushBlackAlt = 0x87000000;     // solid black, no pattern
inline constexpr uint32_t kBrushWhiteAlt = 0x87FFFFFF;     // solid white, no pattern
inline constexpr uint32_t kBrushUser = 0x91000000;         // 0x910000NN, NN = slot
inline constexpr int kHatchStyles = 6;

// ---------------------------------------------------------------- tables
inline constexpr int kRemapRows = 3;  // 0 text, 1 photo, 2 1200 dpi
extern const uint8_t ChangeBrushId[kRemapRows][256];
extern const uint8_t TextBlack_600[16][16];
extern const uint8_t PhotoBlack_600[12][12];
extern const uint8_t TextBlack_1200[24][24];
// A one-bit 96 x 96 pattern in frame bit order.
struct PATTERN96 {
    uint8_t aub[1152];
};
// The six hatch patterns (set bit = hatch line) and the empty null pattern.
extern const PATTERN96 PCR_Hatch600[kHatchStyles];
extern const PATTERN96 PCR_HollowBrush;

// Row of ChangeBrushId for the current job: 2 at 1200 dpi, else 0 (text)
// or 1 (any nonzero halftone mode: photo).
uint8_t RemapRow(PAGE* pPage);
// Intensity of a colour (bytes blue, green, red): (11 b + 59 g + 30 r) / 100.
uint8_t ColorIntensity(const uint8_t* pBgr);

// ------------------------------------------------------------ operations
// Makes the brush current; on the vector path also defines its pattern on
// the printer.
void Frame_prhMAPuid(PAGE* pPage, uint32_t ulBrushId);
// Builds (once) the grey pattern of a darkness level into alpGreyPattern and
// returns it; NULL when it cannot be allocated.
uint8_t* GeneratePreDefinedBrush(PAGE* pPage, uint16_t usMode, uint16_t usLevel);
// Realizes a one-bit hatch (1 = foreground) in the hatch colours of the job
// (aubHatchFore, aubHatchBack) into 1152 bytes of out.
void RealizeHatchBrush(PAGE* pPage, const uint8_t* pHatch, uint8_t* pOut);
// Realizes user pattern data of 32 x 32 pixels (type 1: two colours and one
// bit a pixel; other types: one darkness byte a pixel) into 96 x 96 at out.
// For type 1 the colours' spare bytes are overwritten with their darkness.
void StretchBrush(PAGE* pPage, uint8_t* pData, uint8_t* pOut, uint8_t ubType, uint16_t usPaletteBytes);
// Expands user pattern data into a 96 x 96 map of darkness bytes (9216
// bytes); returns 96.
uint16_t SaveExtSrc(uint8_t* pMap, const uint8_t* pData, uint8_t ubType);
// The halftone screen for each use, the one place where a screen is chosen:
// grey brush patterns take TextBlack_1200 at 1200 dpi, else TextBlack_600
// for mode 0 and PhotoBlack_600 for any other mode; hatch, user patterns and
// images take PhotoBlack_600 for any nonzero mode, else TextBlack_600 at 300
// or 600 dpi and TextBlack_1200 at any other resolution; grey pens take
// PhotoBlack_600 for mode 1, else TextBlack_600.
enum class ScreenUse : uint8_t { kGreyBrush, kPattern, kPen };
struct SCREEN {
    const uint8_t* pMatrix;  // ubCell x ubCell thresholds, row-major
    uint8_t ubCell;
};
SCREEN HalftoneScreen(ScreenUse eUse, uint16_t usMode, uint16_t usResolution);
// The screen of hatch, user pattern and image halftoning with its sizes.
const uint8_t* GetHalftoneInfo(PAGE* pPage, uint8_t* pCellWidth, uint8_t* pCellHeight, uint16_t* pMatrixBytes,
                               uint16_t* pLcmWidth, uint16_t* pLcmBytes, uint16_t* pLcmWords);
// Least common multiple of 32 and n (n with a factor of two of at most 32).
uint16_t GetLCM32andX(uint16_t n);
// 1 when the pixel of a grey pen stays white, 0 when it is inked.
uint8_t MaskHalfTone(PAGE* pPage, uint16_t usRow, uint16_t usColumn, uint16_t usGrey);
