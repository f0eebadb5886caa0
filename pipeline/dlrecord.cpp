// The display-list record table and its bounds-checked reader and builder.
#include "pipeline/dlrecord.h"

#include <cstring>
#include <iterator>

#include "core/bytes.h"

namespace {

using T = DLType;

// Operand layouts, one array per shape of record.
constexpr DLFIELD kDefineGlyph[] = {
    {"reserved", T::U8, 0}, {"id", T::U16, 1}, {"rows", T::U16, 3}, {"width", T::U16, 5},
    {"data", T::Data, 7}};
// The format byte and the 4-byte id put the data at offset 5, and the opcode makes that the fixed
// length of 6 in the table.
constexpr DLFIELD kDefineBrush[] = {{"format", T::U8, 0}, {"id", T::U32, 1}, {"data", T::Data, 5}};
// The data field covers a palette as well as the pixels where the depth has one, so offset 12 is
// not always the first pixel.
constexpr DLFIELD kImage[] = {
    {"ubLeftSkip", T::U8, 0},  {"ubBitsPerPixel", T::U8, 1}, {"bPalette", T::U8, 2},
    {"ubImageFlags", T::U8, 3}, {"usSrcRows", T::U16, 4},     {"usSrcWidth", T::U16, 6},
    {"usDstRows", T::U16, 8},  {"usDstWidth", T::U16, 10},   {"data", T::Data, 12}};
// Left skip, rows and width sit at the same offsets as in kImage; VariableLength reads them there
// directly and not through this layout, so both must change together.
constexpr DLFIELD kBitmap[] = {
    {"ubLeftSkip", T::U8, 0}, {"reserved1", T::U8, 1},  {"reserved2", T::U8, 2},
    {"reserved3", T::U8, 3},  {"rows", T::U16, 4},      {"width", T::U16, 6},
    {"reserved4", T::U32, 8}, {"data", T::Data, 12}};
constexpr DLFIELD kGlyphId[] = {{"id", T::U16, 0}};
constexpr DLFIELD kMoveDrawGlyph[] = {
    {"reserved", T::U16, 0}, {"id", T::U16, 2}, {"dy", T::S8, 4}, {"dx", T::S8, 5}};
constexpr DLFIELD kDrawGlyphMove[] = {{"reserved", T::U8, 0}, {"dy", T::S8, 1}, {"dx", T::S8, 2}};
constexpr DLFIELD kLineTo[] = {{"y", T::S16, 0}, {"x", T::S16, 2}};
constexpr DLFIELD kLineRel[] = {{"dy", T::S8, 0}, {"dx", T::S8, 1}};
// x comes first here, while kLineTo has y first. The sizes agree, so a mix-up would swap the
// coordinates without any length error.
constexpr DLFIELD kLine[] = {{"x", T::S16, 0}, {"y", T::S16, 2}};
constexpr DLFIELD kRect8[] = {{"rows", T::U8, 0}, {"width", T::U8, 1}};
constexpr DLFIELD kRect[] = {{"rows", T::U16, 0}, {"width", T::U16, 2}};
constexpr DLFIELD kSpanStep[] = {{"dx", T::S8, 0}, {"dx2", T::S8, 1}};
// The operand has no use but must be listed, so that DLBuildRecord asks for its value and writes
// the byte.
constexpr DLFIELD kIgnored[] = {{"ignored", T::U8, 0}};
constexpr DLFIELD kS16[] = {{"value", T::S16, 0}};
constexpr DLFIELD kS8[] = {{"value", T::S8, 0}};
constexpr DLFIELD kU16[] = {{"value", T::U16, 0}};
constexpr DLFIELD kBrushId[] = {{"id", T::U32, 0}};
constexpr DLFIELD kRop[] = {{"rop", T::U8, 0}};
constexpr DLFIELD kStyle[] = {{"style", T::U8, 0}};
constexpr DLFIELD kRopBrush[] = {{"rop", T::U8, 0}, {"id", T::U32, 1}};
constexpr DLFIELD kHatch[] = {{"id", T::U32, 0}, {"foreground", T::U32, 4}, {"background", T::U32, 8}};

// Expands to two initializers, the count and the array, so the field count follows the array by
// itself.
#define FIELDS(a) uint8_t(std::size(a)), a
#define NOFIELDS 0, nullptr

}  // namespace

// The fixed length of a row must reach past its last fixed field, because DLReadRecord checks only
// that length before operands are read. For a row with a data field it is also the place where the
// data starts, counted from the opcode.
const DLRECORDDEF aDLRecords[] = {
    {DL_DefineGlyph, "DL_DefineGlyph", 8, DLLength::Glyph, FIELDS(kDefineGlyph)},
    {DL_DefineBrush, "DL_DefineBrush", 6, DLLength::Brush, FIELDS(kDefineBrush)},
    {DL_Image, "DL_Image", 13, DLLength::Image, FIELDS(kImage)},
    {DL_Bitmap, "DL_Bitmap", 13, DLLength::Bitmap, FIELDS(kBitmap)},
    {DL_DrawGlyph, "DL_DrawGlyph", 3, DLLength::Fixed, FIELDS(kGlyphId)},
    {DL_MoveDrawGlyph, "DL_MoveDrawGlyph", 7, DLLength::Fixed, FIELDS(kMoveDrawGlyph)},
    {DL_DrawGlyphMove, "DL_DrawGlyphMove", 4, DLLength::Fixed, FIELDS(kDrawGlyphMove)},
    {DL_LineTo, "DL_LineTo", 5, DLLength::Fixed, FIELDS(kLineTo)},
    {DL_LineToRel, "DL_LineToRel", 3, DLLength::Fixed, FIELDS(kLineRel)},
    {DL_Line, "DL_Line", 5, DLLength::Fixed, FIELDS(kLine)},
    {DL_FillRect8, "DL_FillRect8", 3, DLLength::Fixed, FIELDS(kRect8)},
    {DL_FillRect, "DL_FillRect", 5, DLLength::Fixed, FIELDS(kRect)},
    {DL_Span, "DL_Span", 1, DLLength::Fixed, NOFIELDS},
    {DL_SpanStep, "DL_SpanStep", 3, DLLength::Fixed, FIELDS(kSpanStep)},
    {DL_Column, "DL_Column", 1, DLLength::Fixed, NOFIELDS},
    {DL_Nop58, "DL_Nop58", 2, DLLength::Fixed, FIELDS(kIgnored)},
    {DL_SetY, "DL_SetY", 3, DLLength::Fixed, FIELDS(kS16)},
    {DL_AddY, "DL_AddY", 2, DLLength::Fixed, FIELDS(kS8)},
    {DL_SetX, "DL_SetX", 3, DLLength::Fixed, FIELDS(kS16)},
    {DL_AddX, "DL_AddX", 2, DLLength::Fixed, FIELDS(kS8)},
    {DL_SetX2, "DL_SetX2", 3, DLLength::Fixed, FIELDS(kS16)},
    {DL_AddX2, "DL_AddX2", 2, DLLength::Fixed, FIELDS(kS8)},
    {DL_SetHeight, "DL_SetHeight", 3, DLLength::Fixed, FIELDS(kU16)},
    {DL_AddHeight, "DL_AddHeight", 2, DLLength::Fixed, FIELDS(kS8)},
    {DL_Nop70, "DL_Nop70", 2, DLLength::Fixed, FIELDS(kIgnored)},
    {DL_SetBrush, "DL_SetBrush", 5, DLLength::Fixed, FIELDS(kBrushId)},
    {DL_SetBrushAlt, "DL_SetBrushAlt", 5, DLLength::Fixed, FIELDS(kBrushId)},
    {DL_SetRop, "DL_SetRop", 2, DLLength::Fixed, FIELDS(kRop)},
    {DL_SetLineStyle, "DL_SetLineStyle", 2, DLLength::Fixed, FIELDS(kStyle)},
    {DL_SetRopBrush, "DL_SetRopBrush", 6, DLLength::Fixed, FIELDS(kRopBrush)},
    {DL_SetStylePhase, "DL_SetStylePhase", 3, DLLength::Fixed, FIELDS(kU16)},
    {DL_SetHatchBrush, "DL_SetHatchBrush", 13, DLLength::Fixed, FIELDS(kHatch)},
};
// The header declares the array without a size, so code elsewhere needs this count to walk it.
const size_t kDLRecordCount = std::size(aDLRecords);

#undef FIELDS
#undef NOFIELDS

namespace {

// Opcode -> index into aDLRecords + 1 (0: not a record of the table).
struct OpcodeIndex {
    uint8_t aIndex[256] = {};
    OpcodeIndex() {
        // Storing the index plus one leaves 0 free for opcodes without a row. The byte holds this
        // for at most 255 rows, and if two rows had the same opcode the later one would win.
        for (size_t i = 0; i < std::size(aDLRecords); ++i) aIndex[aDLRecords[i].ubOpcode] = uint8_t(i + 1);
    }
};
const OpcodeIndex kOpcodeIndex;

// Rounds a row up to whole 32-bit words: 32 pixels take 4 bytes, 33 take 8 and 0 take none.
uint64_t RowBytes(uint64_t pixels) { return ((pixels + 31) / 32) * 4; }

// Length of a variable record from its fixed part (present in full).
uint64_t VariableLength(const DLRECORDDEF& def, const uint8_t* ops, size_t avail) {
    switch (def.lengthRule) {
    case DLLength::Glyph:
        // 10 rows of 40 pixels give 8 + 10 x 8 = 88 bytes.
        return 8 + uint64_t(GetLE16(ops + 3)) * RowBytes(GetLE16(ops + 5));
    case DLLength::Brush:
        // The format byte alone sets the size. Format 0 carries 32 rows of 4 bytes, so its record
        // is 6 + 128 = 134 bytes long.
        return 6 + (ops[0] == 0 ? 128 : ops[0] == 1 ? 136 : 1024);
    case DLLength::Bitmap:
        // The skipped pixels are part of each row: a skip of 5 and a width of 60 make 65 pixels
        // and so 12 bytes, where the width alone would need 8.
        return 13 + uint64_t(GetLE16(ops + 4)) * RowBytes(uint64_t(ops[0]) + GetLE16(ops + 6));
    case DLLength::Image:
        // The 0 for a short header cannot come back here, since DLReadRecord has already found all
        // 13 fixed bytes.
        return ImageRecordLength(ops, avail);
    case DLLength::Fixed:
        break;
    }
    return def.ubLength;
}

}  // namespace

const DLRECORDDEF* DLRecordDef(uint8_t ubOpcode) {
    uint8_t i = kOpcodeIndex.aIndex[ubOpcode];
    return i ? &aDLRecords[i - 1] : nullptr;
}

const DLRECORDDEF* DLRecordByName(const char* szName) {
    if (!szName) return nullptr;
    for (const DLRECORDDEF& def : aDLRecords)
        if (std::strcmp(def.szName, szName) == 0) return &def;
    return nullptr;
}

int DLFieldIndex(const DLRECORDDEF* pDef, const char* szName) {
    if (!pDef || !szName) return -1;
    for (int i = 0; i < pDef->ubFieldCount; ++i)
        if (std::strcmp(pDef->pFields[i].szName, szName) == 0) return i;
    return -1;
}

uint32_t ImageRecordLength(const uint8_t* ops, size_t avail) {
    if (avail < 12) return 0;
    const uint64_t skip = ops[0], depth = ops[1], rows = GetLE16(ops + 4), width = GetLE16(ops + 6);
    uint64_t data = 0;
    switch (depth) {
    case 1:
        // 2 rows with a skip of 3 and a width of 30 take 8 bytes each, so with the palette the
        // data is 24 bytes and the record 37.
        data = (ops[2] ? 8 : 0) + rows * RowBytes(skip + width);
        break;
    case 4:
        // The 64 palette bytes count whatever bPalette says, and the left skip does not widen the
        // row as it does at 1 bit.
        data = 64 + rows * RowBytes(4 * width);
        break;
    case 8:
        // A width of 5 takes 8 bytes. This depth gives the longest record: 65535 rows of 65536
        // bytes plus 13 make 4294901773, which still fits in 32 bits.
        data = rows * ((width + 3) & ~uint64_t(3));
        break;
    default:  // 24 bits: nothing follows the header; other depths stop the page
        break;
    }
    return uint32_t(13 + data);  // at most 13 + 8 + 65535 x 32772: fits
}

DLRead DLReadRecord(const uint8_t* p, const uint8_t* end, DLRECORD* pRec) {
    // Nothing is written to pRec in this case, so its old contents must not be used.
    if (p >= end) return DLRead::End;
    const size_t avail = size_t(end - p);
    pRec->ubOpcode = p[0];
    pRec->pDef = DLRecordDef(p[0]);
    pRec->pStart = p;
    pRec->pOperands = p + 1;
    pRec->ulLength = 1;
    // With the length left at 1, a caller that advances by ulLength steps over an unknown opcode
    // and goes on with the next byte.
    if (!pRec->pDef) return DLRead::Ok;
    const DLRECORDDEF& def = *pRec->pDef;
    pRec->ulLength = def.ubLength;
    // This test must come before VariableLength, which reads rows, width and format from the fixed
    // part without checking bounds.
    if (avail < def.ubLength) return DLRead::Truncated;
    if (def.lengthRule != DLLength::Fixed) {
        const uint64_t len = VariableLength(def, p + 1, avail - 1);
        // Set before the test, so a truncated record still reports the length it would need.
        pRec->ulLength = uint32_t(len);
        if (len > avail) return DLRead::Truncated;
    }
    return DLRead::Ok;
}

int64_t DLFieldValue(const DLRECORD& rec, int iField) {
    if (!rec.pDef || iField < 0 || iField >= rec.pDef->ubFieldCount) return 0;
    const DLFIELD& f = rec.pDef->pFields[iField];
    // No bounds are checked here, so the record must be one that DLReadRecord returned as Ok.
    const uint8_t* q = rec.pOperands + f.ubOffset;
    switch (f.type) {
    case T::U8: return q[0];
    case T::S8: return int8_t(q[0]);
    case T::U16: return GetLE16(q);
    // The cast through int16_t carries the sign into the wide result: bytes FF FF give -1, where a
    // U16 field gives 65535.
    case T::S16: return int16_t(GetLE16(q));
    case T::U32: return GetLE32(q);
    case T::Data: break;
    }
    return 0;
}

size_t DLBuildRecord(uint8_t* out, size_t cap, uint8_t ubOpcode, const int64_t* aValues,
                     size_t nValues, const uint8_t* pData, size_t cbData) {
    const DLRECORDDEF* pDef = DLRecordDef(ubOpcode);
    if (!pDef) {  // a one-byte record
        if (nValues != 0 || cbData != 0 || cap < 1) return 0;
        out[0] = ubOpcode;
        return 1;
    }
    // Looking at the last field is enough, because a data field can stand nowhere else.
    const bool bHasData = pDef->ubFieldCount > 0 && pDef->pFields[pDef->ubFieldCount - 1].type == T::Data;
    const size_t nFixed = pDef->ubFieldCount - (bHasData ? 1 : 0);
    if (nValues != nFixed || (!bHasData && cbData != 0) || (cbData && !pData)) return 0;
    const size_t total = size_t(pDef->ubLength) + cbData;
    if (total > cap) return 0;
    out[0] = ubOpcode;
    // Values are checked as they are written, so after a return of 0 the buffer may already hold
    // part of a record.
    for (size_t i = 0; i < nFixed; ++i) {
        const DLFIELD& f = pDef->pFields[i];
        const int64_t v = aValues[i];
        uint8_t* q = out + 1 + f.ubOffset;
        switch (f.type) {
        case T::U8:
            if (v < 0 || v > 0xFF) return 0;
            q[0] = uint8_t(v);
            break;
        case T::S8:
            if (v < -128 || v > 127) return 0;
            q[0] = uint8_t(v);
            break;
        case T::U16:
            if (v < 0 || v > 0xFFFF) return 0;
            PutLE16(q, uint16_t(v));
            break;
        case T::S16:
            // The upper limit is that of an unsigned field, so -1 and 65535 are both accepted and
            // both stored as FF FF.
            if (v < -32768 || v > 0xFFFF) return 0;
            PutLE16(q, uint16_t(v));
            break;
        case T::U32:
            if (v < 0 || v > 0xFFFFFFFFll) return 0;
            PutLE32(q, uint32_t(v));
            break;
        case T::Data:
            return 0;
        }
    }
    if (cbData) std::memcpy(out + pDef->ubLength, pData, cbData);
    DLRECORD rec;
    // Reading the record back checks the data size against the length rule. A glyph of 2 rows and
    // 40 pixels needs 16 data bytes, 24 in all: with 12 the reader reports it truncated, and with
    // 20 it finds 24 where total is 28, so both return 0.
    if (DLReadRecord(out, out + total, &rec) != DLRead::Ok || rec.ulLength != total) return 0;
    return total;
}
