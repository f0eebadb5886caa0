// The job's caches of display-list definitions: glyphs (DL_DefineGlyph) and
// user pattern brushes (DL_DefineBrush), shared by both interpreters.
#pragma once

#include <cstdint>

// A cached glyph block: [u16 rows][u16 width][rows x stride bytes of bits]
// followed by 4 spare bytes, stride = ((width + 31) / 32) x 4.
inline constexpr uint32_t GlyphStride(uint16_t usWidth) { return ((uint32_t(usWidth) + 31) / 32) * 4; }
uint16_t GlyphRows(const uint8_t* pBlock);
uint16_t GlyphWidth(const uint8_t* pBlock);
const uint8_t* GlyphBits(const uint8_t* pBlock);

// Replaces glyph slot usId with a copy of the bits (each byte complemented
// when bInvert is set). Ids outside the cache (above 4095) store nothing.
// Returns the new block; NULL when nothing was stored (the slot is then
// empty).
uint8_t* StoreGlyph(uint16_t usId, uint16_t usRows, uint16_t usWidth, const uint8_t* pBits,
                    bool bInvert);
// The glyph block of slot usId, NULL for an empty slot or an id outside the cache.
const uint8_t* CachedGlyph(uint16_t usId);

// Replaces the user pattern slot of brush id ulId (its low byte) with the
// 96 x 96 realization of a DL_DefineBrush pattern: format 0 tiles the 32 x 32
// bits 3 x 3, format 1 and other formats are halftoned (pData is rewritten
// in place for format 1). When the slot's pattern is the current one, or
// ulCurrentBrush names the slot, the current pattern follows the new
// definition. Returns the new block, NULL when it cannot be allocated.
uint8_t* StoreUserPattern(uint8_t ubFormat, uint32_t ulId, uint8_t* pData, uint32_t ulCurrentBrush);
