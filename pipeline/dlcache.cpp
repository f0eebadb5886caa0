// Glyph and user pattern caches of the frame context.
#include "pipeline/dlcache.h"

#include <cstring>

#include "core/frame.h"
#include "core/memory.h"
#include "raster/brush.h"

namespace {
// Keeps copies of glyph bits and 96 x 96 patterns in slots of the frame that lpFrame points to. A
// store frees the slot's old block, then allocates and fills a new one, and the glyph accessors
// read that block by its fixed layout. Without a frame nothing is stored, and a failed allocation
// is noted on the frame as a drawing fault.
constexpr uint32_t kGlyphHeader = 4;  // u16 rows, u16 width
constexpr uint32_t kGlyphSpare = 4;
}  // namespace

uint16_t GlyphRows(const uint8_t* pBlock) {
    uint16_t v;
    // The copy works at any alignment and reads host byte order, which is how StoreGlyph writes
    // it.
    std::memcpy(&v, pBlock, 2);
    return v;
}

uint16_t GlyphWidth(const uint8_t* pBlock) {
    uint16_t v;
    std::memcpy(&v, pBlock + 2, 2);
    return v;
}

const uint8_t* GlyphBits(const uint8_t* pBlock) { return pBlock + kGlyphHeader; }

uint8_t* StoreGlyph(uint16_t usId, uint16_t usRows, uint16_t usWidth, const uint8_t* pBits,
                    bool bInvert) {
    FRAME* f = lpFrame;
    if (f == nullptr || usId >= kGlyphSlots) return nullptr;
    FbGlobalFreePtr(f->alpGlyph[usId]);
    const size_t bits = size_t(usRows) * GlyphStride(usWidth);
    // 10 rows of 40 pixels have a stride of 8, so the block takes 4 + 80 + 4 = 88 bytes.
    uint8_t* block = static_cast<uint8_t*>(FbGlobalAllocPtr(GHND, kGlyphHeader + bits + kGlyphSpare));
    if (block == nullptr) {
        NotePageFault(f, kFaultDrawing);
        return nullptr;
    }
    std::memcpy(block, &usRows, 2);
    std::memcpy(block + 2, &usWidth, 2);
    if (bInvert) fbinvmemcpy(block + kGlyphHeader, pBits, bits);
    else fbmemcpy(block + kGlyphHeader, pBits, bits);
    f->alpGlyph[usId] = block;
    return block;
}

const uint8_t* CachedGlyph(uint16_t usId) {
    const FRAME* f = lpFrame;
    if (f == nullptr || usId >= kGlyphSlots) return nullptr;
    return f->alpGlyph[usId];
}

uint8_t* StoreUserPattern(uint8_t ubFormat, uint32_t ulId, uint8_t* pData, uint32_t ulCurrentBrush) {
    FRAME* f = lpFrame;
    if (f == nullptr) return nullptr;
    const uint8_t slot = uint8_t(ulId);
    uint8_t*& entry = f->alpUserPattern[slot];
    // Settled before the free, while entry still holds the old block to compare with. If the
    // allocation then fails, a current pattern becomes null instead of pointing at freed memory.
    const bool bCurrent = (entry != nullptr && f->lpCurPattern == entry) ||
                          ((ulCurrentBrush & 0xFFFFFF00u) == kBrushUser && uint8_t(ulCurrentBrush) == slot);
    FbGlobalFreePtr(entry);
    uint8_t* block = static_cast<uint8_t*>(FbGlobalAllocPtr(GHND, kPatternBytes));
    if (block == nullptr) NotePageFault(f, kFaultDrawing);
    if (block != nullptr) {
        if (ubFormat == 0) {
            // Each 4-byte row three times across, the 32 rows three times down.
            for (int y = 0; y < 96; ++y)
                for (int k = 0; k < 3; ++k) std::memcpy(block + 12 * y + 4 * k, pData + 4 * (y % 32), 4);
        } else {
            StretchBrush(f, pData, block, ubFormat, ubFormat == 1 ? 8 : 0);
        }
    }
    entry = block;
    if (bCurrent) f->lpCurPattern = block;
    return block;
}
