// The display-list record table: every record the graphics driver writes (and
// the few this system writes itself), its opcode, name, operand fields and the
// rule for its length. The raster and vector interpreters, the border and
// overlay writers, the job-script compiler of the host and the stream decoder
// all read records through this one table.
//
// Framing: an opcode byte followed by its operands, no padding; all
// multi-byte operands little-endian. An opcode not in the table is a record
// of one byte. Reading is bounds-checked: DLReadRecord never looks past the
// end it is given and reports a record that does not fit as truncated.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/dl_opcodes.h"

// Brush ids of the display list (the brush classes themselves: raster/brush.h).
inline constexpr uint32_t kBrushSolidBlack = 0x81000000;  // grey 0x00
inline constexpr uint32_t kBrushSolidWhite = 0x81FF0000;  // grey 0xFF

// ------------------------------------------------------------ record table
enum class DLType : uint8_t { U8, S8, U16, S16, U32, Data };

inline constexpr unsigned DLTypeBytes(DLType t) {
    return t == DLType::U8 || t == DLType::S8     ? 1
           : t == DLType::U16 || t == DLType::S16 ? 2
           : t == DLType::U32                     ? 4
                                                  : 0;
}

// One operand field. ubOffset counts from the first byte after the opcode.
// A Data field is the variable tail of a record (its length follows the
// record's length rule); it is always the last field.
struct DLFIELD {
    const char* szName;
    DLType type;
    uint8_t ubOffset;
};

// How a record's total length (opcode included) is found.
enum class DLLength : uint8_t {
    Fixed,   // ubLength
    Glyph,   // 8 + rows x ((width + 31) / 32) x 4
    Brush,   // 6 + 128 (format 0), 136 (format 1) or 1024 (other formats)
    Image,   // ImageRecordLength
    Bitmap,  // 13 + rows x ((ubLeftSkip + width + 31) / 32) x 4
};

struct DLRECORDDEF {
    uint8_t ubOpcode;
    const char* szName;   // "DL_..."
    uint8_t ubLength;     // fixed length, or the length of the fixed part (opcode included)
    DLLength lengthRule;
    uint8_t ubFieldCount;
    const DLFIELD* pFields;
};

// Every record, in opcode order.
extern const DLRECORDDEF aDLRecords[];
extern const size_t kDLRecordCount;

// The definition of an opcode, NULL for an opcode outside the table.
const DLRECORDDEF* DLRecordDef(uint8_t ubOpcode);
// The definition of a record name ("DL_SetY"), NULL when unknown.
const DLRECORDDEF* DLRecordByName(const char* szName);
// The index of a field of a record by name, -1 when it has none of that name.
int DLFieldIndex(const DLRECORDDEF* pDef, const char* szName);

// ------------------------------------------------------------------ reading
// One record as found in a buffer.
struct DLRECORD {
    uint8_t ubOpcode;
    const DLRECORDDEF* pDef;   // NULL for an opcode outside the table (length 1)
    const uint8_t* pStart;     // the opcode byte
    const uint8_t* pOperands;  // the byte after the opcode
    uint32_t ulLength;         // whole record, opcode included
};

enum class DLRead : uint8_t {
    Ok,         // *pRec describes a complete record
    End,        // p == end: nothing left
    Truncated,  // the record does not fit before end (pRec has opcode and pDef)
};

// Reads the record at p without looking at or past end.
DLRead DLReadRecord(const uint8_t* p, const uint8_t* end, DLRECORD* pRec);

// The value of a fixed field of a complete record (sign-extended for S8 and
// S16). Returns 0 for a Data field or an index out of range.
int64_t DLFieldValue(const DLRECORD& rec, int iField);

// The whole length of an image record (opcode, 12-byte header and the pixel
// data) from its operands, of which `avail` bytes are present. The data
// length follows the image depth: 1 bit: an 8-byte palette when bPalette is
// set, rows of 4 x ((ubLeftSkip + usSrcWidth + 31) / 32) bytes; 4 bits: a
// 64-byte palette, rows of 4 x ((4 x usSrcWidth + 31) / 32) bytes; 8 bits:
// rows of usSrcWidth rounded up to 4 bytes; 24 bits and unsupported depths:
// no data (an unsupported depth ends the interpretation anyway).
// Returns 0 when the 12-byte header itself is not all present.
uint32_t ImageRecordLength(const uint8_t* pOperands, size_t avail);

// ------------------------------------------------------------------ writing
// Builds one record into out (cap bytes): the opcode, then the values of the
// record's fixed fields in table order (aValues[i] for field i; reserved
// fields included), then the data bytes for a record with a Data field.
// Values are checked against their field type (unsigned fields take 0 up to
// the maximum, signed fields their signed range; 16-bit signed fields also
// accept 32768..65535 as the same bits), and the result must have the length
// its rule gives. Returns the bytes written, 0 when a value is out of range,
// the count of values is wrong, the data does not match the length rule or
// the record does not fit.
size_t DLBuildRecord(uint8_t* out, size_t cap, uint8_t ubOpcode, const int64_t* aValues,
                     size_t nValues, const uint8_t* pData, size_t cbData);
