// Brush selection and pattern realization: grey patterns of the job's cache,
// hatch and null brushes in the hatch colours, user pattern brushes.
#include <cstring>

#include "core/bytes.h"
#include "core/memory.h"
#include "core/page.h"
#include "raster/brush.h"
#include "raster/rop.h"

namespace {

constexpr int kMapBytes = kPatternSize * kPatternSize;  // one darkness byte a pixel

// Screens 96 x 96 darkness levels into a pattern: levelAt(x, y) gives the
// darkness wanted at the pixel, M is the c x c screen.
template <class LevelAt>
void ScreenPattern(uint8_t* out, const uint8_t* M, int c, int rows, const LevelAt& levelAt) {
    for (int y = 0; y < rows; ++y) {
        const uint8_t* mrow = M + (y % c) * c;
        for (int w = 0; w < 3; ++w) {
            uint32_t word = 0;
            for (int b = 0; b < 32; ++b) {
                const int x = 32 * w + b;
                if (levelAt(x, y) > 255 - mrow[x % c]) word |= 0x80000000u >> b;
            }
            PutBE32(out + y * kPatternRowBytes + 4 * w, word);
        }
    }
}

// Darkness of a colour (blue, green, red) after the job's tone curve.
uint8_t ColorDarkness(PAGE* f, const uint8_t* pBgr) {
    return uint8_t(255 - ChangeBrushId[RemapRow(f)][ColorIntensity(pBgr)]);
}

bool RowBit(const uint8_t* row, int x) { return (row[x / 8] >> (7 - x % 8)) & 1; }

}  // namespace

uint8_t* GeneratePreDefinedBrush(PAGE* f, uint16_t usMode, uint16_t usLevel) {
    if (f == nullptr || usLevel >= kGreyLevels) return nullptr;
    if (f->alpGreyPattern[usLevel] != nullptr) return f->alpGreyPattern[usLevel];
    uint8_t* out = static_cast<uint8_t*>(FbGlobalAllocPtr(GHND, kPatternBytes));
    if (out == nullptr) return nullptr;
    f->alpGreyPattern[usLevel] = out;
    const SCREEN sc = HalftoneScreen(ScreenUse::kGreyBrush, usMode, f->usResolution);
    const uint8_t* M = sc.pMatrix;
    const int c = sc.ubCell;
    const int level = usLevel;
    ScreenPattern(out, M, c, c, [level](int, int) { return level; });
    // The screen's rows repeat down to row 95 (c divides 96).
    for (int y = c; y < kPatternSize; y += c)
        std::memcpy(out + y * kPatternRowBytes, out, size_t(c) * kPatternRowBytes);
    return out;
}

void RealizeHatchBrush(PAGE* f, const uint8_t* pHatch, uint8_t* pOut) {
    if (f == nullptr || pHatch == nullptr || pOut == nullptr) return;
    uint8_t c = 0;
    const uint8_t* M = GetHalftoneInfo(f, &c, nullptr, nullptr, nullptr, nullptr, nullptr);
    f->aubHatchFore[3] = ColorDarkness(f, f->aubHatchFore);
    f->aubHatchBack[3] = ColorDarkness(f, f->aubHatchBack);
    const int fore = f->aubHatchFore[3], back = f->aubHatchBack[3];
    ScreenPattern(pOut, M, c, kPatternSize,
                  [&](int x, int y) { return RowBit(pHatch + y * kPatternRowBytes, x) ? fore : back; });
}

uint16_t SaveExtSrc(uint8_t* pMap, const uint8_t* pData, uint8_t ubType) {
    for (int y = 0; y < 32; ++y) {
        uint8_t* row = pMap + y * kPatternSize;
        for (int x = 0; x < 32; ++x) {
            uint8_t v;
            if (ubType == 1) {  // the spare byte of the colour the bit selects
                const bool bit = RowBit(pData + 8 + 4 * y, x);
                v = pData[bit ? 7 : 3];
            } else if (ubType == 0) {  // plain bits: 1 black
                v = RowBit(pData + 4 * y, x) ? 255 : 0;
            } else {
                v = pData[32 * y + x];
            }
            row[x] = row[x + 32] = row[x + 64] = v;
        }
    }
    std::memcpy(pMap + 32 * kPatternSize, pMap, 32 * kPatternSize);
    std::memcpy(pMap + 64 * kPatternSize, pMap, 32 * kPatternSize);
    return kPatternSize;
}

void StretchBrush(PAGE* f, uint8_t* pData, uint8_t* pOut, uint8_t ubType, uint16_t usPaletteBytes) {
    if (pData == nullptr || pOut == nullptr) return;
    uint8_t c = 0;
    const uint8_t* M = GetHalftoneInfo(f, &c, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (ubType == 1)
        for (int i = 0; i < usPaletteBytes / 4; ++i) pData[4 * i + 3] = ColorDarkness(f, pData + 4 * i);
    static_assert(kMapBytes == 9216);
    uint8_t map[kMapBytes];
    SaveExtSrc(map, pData, ubType);
    ScreenPattern(pOut, M, c, kPatternSize, [&map](int x, int y) { return int(map[y * kPatternSize + x]); });
}

void Frame_prhMAPuid(PAGE* f, uint32_t ulBrushId) {
    if (f == nullptr) return;
    const uint8_t row = RemapRow(f);
    if ((ulBrushId >= kBrushHatch && ulBrushId < kBrushHatch + kHatchStyles) || ulBrushId == kBrushNull) {
        // One work buffer per page, realized again at every selection: the
        // pattern it held is no longer current once another is selected.
        if (f->lpHatchPattern == nullptr)
            f->lpHatchPattern = static_cast<uint8_t*>(FbGlobalAllocPtr(GHND, kPatternBytes));
        if (f->lpHatchPattern == nullptr) NotePageFault(f, kFaultDrawing);
        if (f->lpHatchPattern != nullptr) {
            const PATTERN96& hatch =
                ulBrushId == kBrushNull ? PCR_HollowBrush : PCR_Hatch600[ulBrushId - kBrushHatch];
            RealizeHatchBrush(f, hatch.aub, f->lpHatchPattern);
        }
        f->lpCurPattern = f->lpHatchPattern;
    } else if ((ulBrushId & 0xFFFFFF00u) == kBrushUser) {
        f->lpCurPattern = f->alpUserPattern[ulBrushId & 0xFF];
        FbGlobalFreePtr(f->lpHatchPattern);
    } else if ((ulBrushId & 0xFF00FFFFu) == kBrushGrey) {
        const uint8_t grey = uint8_t(ulBrushId >> 16);
        // A pattern the job's start could not allocate is made when it is
        // first used; a page drawn without it is recorded.
        f->lpCurPattern = GeneratePreDefinedBrush(f, f->usHalftoneMode, uint16_t(255 - ChangeBrushId[row][grey]));
        if (f->lpCurPattern == nullptr) NotePageFault(f, kFaultDrawing);
        FbGlobalFreePtr(f->lpHatchPattern);
    }
    // Any other id keeps the current pattern. On the vector path the
    // printer-side pattern definition belongs to the vector command writer.
}
