// The registers of both display-list interpreters and the records that only
// change them (DL_SetY .. DL_AddHeight), executed alike on both paths.
#pragma once

#include <cstdint>

#include "core/bytes.h"
#include "pipeline/dlrecord.h"

struct DLREGISTERS {
    uint16_t y, x, x2, h, g;
    uint32_t b;
    bool bDrawn;
};

// A column at or beyond the frame width (read unsigned) becomes 0.
inline uint16_t DLClampColumn(int v, uint32_t ulWidth) {
    const uint16_t u = uint16_t(v);
    return u >= ulWidth ? 0 : u;
}

// Executes a register record (opcode and its operands); false for any other
// opcode. ulWidth is the frame width in pixels for the column clamp.
inline bool DLApplyRegisterRecord(DLREGISTERS& r, uint8_t ubOpcode, const uint8_t* ops, int16_t sOriginY,
                                  int16_t sOriginX, uint32_t ulWidth) {
    switch (ubOpcode) {
    case DL_SetY: r.y = uint16_t(sOriginY + int16_t(GetLE16(ops))); return true;
    case DL_AddY: r.y = uint16_t(r.y + int8_t(ops[0])); return true;
    case DL_SetX: r.x = DLClampColumn(sOriginX + int16_t(GetLE16(ops)), ulWidth); return true;
    case DL_AddX: r.x = DLClampColumn(r.x + int8_t(ops[0]), ulWidth); return true;
    case DL_SetX2: r.x2 = DLClampColumn(sOriginX + int16_t(GetLE16(ops)), ulWidth); return true;
    case DL_AddX2: r.x2 = DLClampColumn(r.x2 + int8_t(ops[0]), ulWidth); return true;
    case DL_SetHeight: r.h = GetLE16(ops); return true;
    case DL_AddHeight: r.h = uint16_t(r.h + int8_t(ops[0])); return true;
    default: return false;
    }
}
