// The opcodes of the display-list records (the record table with operands
// and lengths: pipeline/dlrecord.h). The line drawers take the line
// record's opcode, so the opcodes sit below the raster engine.
#pragma once

#include <cstdint>

enum : uint8_t {
    DL_DefineGlyph = 0x01,
    DL_DefineBrush = 0x02,
    DL_Image = 0x03,
    DL_Bitmap = 0x05,
    DL_DrawGlyph = 0x40,
    DL_MoveDrawGlyph = 0x41,
    DL_DrawGlyphMove = 0x42,
    DL_LineTo = 0x50,
    DL_LineToRel = 0x51,
    DL_Line = 0x52,
    DL_FillRect8 = 0x53,
    DL_FillRect = 0x54,
    DL_Span = 0x55,
    DL_SpanStep = 0x56,
    DL_Column = 0x57,
    DL_Nop58 = 0x58,
    DL_SetY = 0x60,
    DL_AddY = 0x61,
    DL_SetX = 0x62,
    DL_AddX = 0x63,
    DL_SetX2 = 0x64,
    DL_AddX2 = 0x65,
    DL_SetHeight = 0x66,
    DL_AddHeight = 0x67,
    DL_Nop70 = 0x70,
    DL_SetBrush = 0x71,
    DL_SetBrushAlt = 0x72,
    DL_SetRop = 0x73,
    DL_SetLineStyle = 0x74,
    DL_SetRopBrush = 0x75,
    DL_SetStylePhase = 0x76,
    DL_SetHatchBrush = 0x81,
};
