// The display-list record table: lengths of every record, field layouts,
// bounds-checked reading of truncated records, and the record builder.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "pipeline/dlrecord.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Reads rec from a heap block of exactly the given bytes, so that a read
// past the end is caught by the address sanitizer. The block lives until
// the next call.
DLRead ReadExact(const Bytes& bytes, DLRECORD* rec) {
    // DLFieldValue is called on rec after this function has returned, so the block is static; a
    // local one would already be freed by then.
    static std::unique_ptr<uint8_t[]> block;
    // Empty input still gets a byte of storage, but the range handed to DLReadRecord is taken from
    // bytes.size(), so its begin equals its end.
    block.reset(new uint8_t[bytes.size() ? bytes.size() : 1]);
    // data() of an empty vector may be null, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (!bytes.empty()) std::memcpy(block.get(), bytes.data(), bytes.size());
    return DLReadRecord(block.get(), block.get() + bytes.size(), rec);
}

// A record through the builder; empty when the builder refuses it.
Bytes Build(uint8_t opcode, std::vector<int64_t> values, const Bytes& data = {}) {
    // The largest fixed part among the cases here is 13 bytes (DL_Image, DL_SetHatchBrush), so 16
    // bytes plus the data is room enough, and an empty result means refused content rather than
    // lack of space.
    Bytes out(16 + data.size());
    out.resize(DLBuildRecord(out.data(), out.size(), opcode, values.data(), values.size(), data.data(),
                             data.size()));
    return out;
}

// The length is spelled out by hand as header plus data, so it checks the builder and the reader
// without relying on the table.
struct LengthCase {
    const char* name;
    Bytes record;  // complete record
    uint32_t length;
};

// One example of every record, with the length the format gives it.
std::vector<LengthCase> AllRecords() {
    // Pixel rows are padded to 4 bytes. The glyph has 3 rows of 33 pixels: 33 bits take 5 bytes,
    // padded to 8, so the record is 8 + 3 * 8 = 32 bytes. At one bit a pixel the left skip counts
    // too: skip 5 plus 30 pixels is 35 bits, again 8 bytes a row. At depth 4, 9 pixels are 36 bits
    // and also take 8 bytes, after 64 extra bytes. The image of depth 24 carries no data at all.
    return {
        {"DL_DefineGlyph", Build(0x01, {0, 7, 3, 33}, Bytes(3 * 8, 0xA5)), 8 + 3 * 8},
        {"DL_DefineBrush", Build(0x02, {0, 0x91000001}, Bytes(128)), 6 + 128},
        {"DL_DefineBrush", Build(0x02, {1, 0x91000002}, Bytes(136)), 6 + 136},
        {"DL_DefineBrush", Build(0x02, {7, 0x91000003}, Bytes(1024)), 6 + 1024},
        {"DL_Image", Build(0x03, {5, 1, 1, 0, 2, 30, 2, 30}, Bytes(8 + 2 * 8)), 13 + 8 + 16},
        {"DL_Image", Build(0x03, {0, 1, 0, 0, 3, 32, 3, 32}, Bytes(3 * 4)), 13 + 12},
        {"DL_Image", Build(0x03, {0, 4, 0, 0, 2, 9, 2, 9}, Bytes(64 + 2 * 8)), 13 + 64 + 16},
        {"DL_Image", Build(0x03, {0, 8, 0, 0, 3, 5, 6, 10}, Bytes(3 * 8)), 13 + 24},
        {"DL_Image", Build(0x03, {0, 24, 0, 0, 100, 100, 100, 100}), 13},
        {"DL_Bitmap", Build(0x05, {5, 0, 0, 0, 2, 30, 0}, Bytes(2 * 8)), 13 + 16},
        {"DL_DrawGlyph", Build(0x40, {4095}), 3},
        {"DL_MoveDrawGlyph", Build(0x41, {0, 12, -3, 4}), 7},
        {"DL_DrawGlyphMove", Build(0x42, {0, 1, -1}), 4},
        {"DL_LineTo", Build(0x50, {16, 32}), 5},
        {"DL_LineToRel", Build(0x51, {-2, 2}), 3},
        {"DL_Line", Build(0x52, {16, 32}), 5},
        {"DL_FillRect8", Build(0x53, {8, 200}), 3},
        {"DL_FillRect", Build(0x54, {800, 4000}), 5},
        {"DL_Span", Build(0x55, {}), 1},
        {"DL_SpanStep", Build(0x56, {1, -1}), 3},
        {"DL_Column", Build(0x57, {}), 1},
        {"DL_Nop58", Build(0x58, {9}), 2},
        {"DL_SetY", Build(0x60, {-5}), 3},
        {"DL_AddY", Build(0x61, {-128}), 2},
        {"DL_SetX", Build(0x62, {32767}), 3},
        {"DL_AddX", Build(0x63, {127}), 2},
        {"DL_SetX2", Build(0x64, {100}), 3},
        {"DL_AddX2", Build(0x65, {1}), 2},
        {"DL_SetHeight", Build(0x66, {65535}), 3},
        {"DL_AddHeight", Build(0x67, {-1}), 2},
        {"DL_Nop70", Build(0x70, {0}), 2},
        {"DL_SetBrush", Build(0x71, {0x81800000}), 5},
        {"DL_SetBrushAlt", Build(0x72, {0x85000003}), 5},
        {"DL_SetRop", Build(0x73, {0xCC}), 2},
        {"DL_SetLineStyle", Build(0x74, {2}), 2},
        {"DL_SetRopBrush", Build(0x75, {0xF0, 0x86000000}), 6},
        {"DL_SetStylePhase", Build(0x76, {44}), 3},
        {"DL_SetHatchBrush", Build(0x81, {0x85000000, 0x00FF0000, 0x00FFFFFF}), 13},
        {"unlisted 0x00", {0x00}, 1},
        {"unlisted 0x99", {0x99}, 1},
    };
}

// The size is asserted before the read, so that a record the builder refused, which is empty,
// never reaches the reader.
TEST(DLRecordTable, EveryRecordHasItsLength) {
    // A set, because DL_DefineBrush and DL_Image have several cases but may count only once
    // against kDLRecordCount.
    std::set<std::string> seen;
    for (const LengthCase& c : AllRecords()) {
        ASSERT_EQ(c.record.size(), c.length) << c.name;
        DLRECORD rec;
        ASSERT_EQ(ReadExact(c.record, &rec), DLRead::Ok) << c.name;
        EXPECT_EQ(rec.ulLength, c.length) << c.name;
        // rfind with position 0 tests for a prefix. An opcode outside the table reads as a
        // one-byte record with a null pDef, so the checks below, which dereference pDef, have to
        // be skipped.
        if (std::string(c.name).rfind("unlisted", 0) == 0) {
            EXPECT_EQ(rec.pDef, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(rec.pDef, nullptr) << c.name;
        EXPECT_STREQ(rec.pDef->szName, c.name);
        EXPECT_EQ(DLRecordByName(c.name), rec.pDef);
        seen.insert(c.name);
    }
    EXPECT_EQ(seen.size(), kDLRecordCount) << "every record of the table has a case";
}

// Offsets count from the byte after the opcode while ubLength includes it, hence the 1 + offset
// below. DL_LineTo, for example, has two 16-bit fields at offsets 0 and 2 and a length of 5.
TEST(DLRecordTable, FieldsFollowEachOtherWithoutGaps) {
    for (size_t i = 0; i < kDLRecordCount; ++i) {
        const DLRECORDDEF& def = aDLRecords[i];
        // This compares addresses, so two entries sharing an opcode would fail for one of them.
        EXPECT_EQ(DLRecordDef(def.ubOpcode), &def) << def.szName;
        EXPECT_EQ(std::string(def.szName).rfind("DL_", 0), 0u) << def.szName;
        unsigned offset = 0;
        for (int k = 0; k < def.ubFieldCount; ++k) {
            const DLFIELD& fld = def.pFields[k];
            EXPECT_EQ(fld.ubOffset, offset) << def.szName << "." << fld.szName;
            EXPECT_EQ(DLFieldIndex(&def, fld.szName), k) << def.szName << "." << fld.szName;
            // Variable data has to come last, since a field behind it would have no fixed offset.
            if (fld.type == DLType::Data) {
                EXPECT_EQ(k, def.ubFieldCount - 1) << def.szName;
            }
            offset += DLTypeBytes(fld.type);
        }
        EXPECT_EQ(1 + offset, def.ubLength) << def.szName;
        // The rule must hold both ways: fixed length exactly when no data field ends the record.
        // The count is tested for 0 first because a record without fields, such as DL_Span, would
        // otherwise index pFields at -1.
        EXPECT_EQ(def.lengthRule == DLLength::Fixed,
                  def.ubFieldCount == 0 || def.pFields[def.ubFieldCount - 1].type != DLType::Data)
            << def.szName;
    }
}

// Cuts run from 1 byte to one short of the record, so one-byte records have none to try. The
// opcode must be filled in even when the rest is missing.
TEST(DLRecordTable, TruncatedAtEveryByteIsReportedWithoutReadingPastTheEnd) {
    for (const LengthCase& c : AllRecords()) {
        for (size_t cut = 1; cut < c.record.size(); ++cut) {
            DLRECORD rec;
            const Bytes part(c.record.begin(), c.record.begin() + long(cut));
            EXPECT_EQ(ReadExact(part, &rec), DLRead::Truncated) << c.name << " cut at " << cut;
            EXPECT_EQ(rec.ubOpcode, c.record[0]);
        }
        DLRECORD rec;
        // No bytes at all is a regular end, kept apart from a record that was cut.
        EXPECT_EQ(ReadExact({}, &rec), DLRead::End);
    }
}

TEST(DLRecordTable, WorkedExamplesDecode) {
    struct Case {
        Bytes bytes;
        const char* field;
        // 64 bits wide so that one column can hold both negative values such as -5 and unsigned
        // ids such as 0x86000000.
        int64_t value;
    } cases[] = {
        {{0x50, 0x10, 0x00, 0x20, 0x00}, "y", 16},  // DL_LineTo: row first
        {{0x50, 0x10, 0x00, 0x20, 0x00}, "x", 32},
        {{0x52, 0x10, 0x00, 0x20, 0x00}, "x", 16},  // DL_Line: column first
        {{0x52, 0x10, 0x00, 0x20, 0x00}, "y", 32},
        {{0x62, 0xFB, 0xFF}, "value", -5},
        {{0x75, 0xF0, 0x00, 0x00, 0x86, 0x00}, "id", 0x00860000},
        {{0x75, 0xF0, 0x00, 0x00, 0x00, 0x86}, "id", 0x86000000},
        {{0x41, 0, 0, 0x34, 0x12, 0xFF, 0x02}, "id", 0x1234},
        {{0x41, 0, 0, 0x34, 0x12, 0xFF, 0x02}, "dy", -1},
        {{0x41, 0, 0, 0x34, 0x12, 0xFF, 0x02}, "dx", 2},
    };
    for (const Case& c : cases) {
        DLRECORD rec;
        ASSERT_EQ(ReadExact(c.bytes, &rec), DLRead::Ok);
        EXPECT_EQ(DLFieldValue(rec, DLFieldIndex(rec.pDef, c.field)), c.value)
            << rec.pDef->szName << "." << c.field;
    }
    // Format 0 brushes carry exactly 128 bytes of pattern, format 7 1024.
    Bytes brush0(6 + 128, 0), brush7(6 + 1024, 0);
    // Byte 1 is the format; it stays 0 in brush0, and the lengths expected are 6 + 128 and 6 +
    // 1024.
    brush0[0] = brush7[0] = 0x02;
    brush7[1] = 7;
    DLRECORD rec;
    EXPECT_EQ(ReadExact(brush0, &rec), DLRead::Ok);
    EXPECT_EQ(rec.ulLength, 134u);
    EXPECT_EQ(ReadExact(brush7, &rec), DLRead::Ok);
    EXPECT_EQ(rec.ulLength, 1030u);
}

TEST(DLRecordTable, BuilderRoundTripsAndRefusesBadInput) {
    // Values come back through the reader.
    const Bytes rec = Build(0x75, {0xCC, 0x910000FE});
    EXPECT_EQ(rec, (Bytes{0x75, 0xCC, 0xFE, 0x00, 0x00, 0x91}));
    EXPECT_EQ(Build(0x60, {-5}), (Bytes{0x60, 0xFB, 0xFF}));
    // 0xFFFB is 65531, outside the signed 16-bit range, yet it is accepted for its bits. The
    // reverse is not: the table below expects -1 to be refused for an unsigned field.
    EXPECT_EQ(Build(0x60, {0xFFFB}), (Bytes{0x60, 0xFB, 0xFF})) << "unsigned spelling of the same bits";
    // The two glyph cases declare 2 rows of 32 pixels, 4 bytes each, so exactly 8 bytes are right
    // and both 7 and 9 must be refused.
    struct Bad {
        const char* why;
        uint8_t opcode;
        std::vector<int64_t> values;
        Bytes data;
    } bad[] = {
        {"u8 above 255", 0x73, {256}, {}},
        {"s8 below -128", 0x61, {-129}, {}},
        {"u16 negative", 0x66, {-1}, {}},
        {"u32 above range", 0x71, {0x100000000ll}, {}},
        {"too few values", 0x75, {0xCC}, {}},
        {"too many values", 0x55, {1}, {}},
        {"data for a fixed record", 0x60, {1}, {1, 2}},
        {"glyph data short of rows x stride", 0x01, {0, 1, 2, 32}, Bytes(7)},
        {"glyph data longer than rows x stride", 0x01, {0, 1, 2, 32}, Bytes(9)},
        {"brush format 1 with 128 bytes", 0x02, {1, 0x91000000}, Bytes(128)},
        {"bytes for an unlisted opcode", 0x99, {}, {1}},
    };
    for (const Bad& b : bad) EXPECT_TRUE(Build(b.opcode, b.values, b.data).empty()) << b.why;
    // DL_SetBrush needs 5 bytes. The builder is called directly because Build would supply enough
    // room.
    uint8_t small[4];
    const int64_t v[] = {0x81000000};
    EXPECT_EQ(DLBuildRecord(small, sizeof small, 0x71, v, 1, nullptr, 0), 0u) << "does not fit";
}

TEST(DLRecordTable, ImageLengthNeedsTheWholeHeader) {
    // The header starts after the opcode, so its 12 bytes count as 13 in the length. It gives
    // depth 8 and 2 rows of 3 pixels, padded to 4 bytes each.
    const Bytes header = {0, 8, 0, 0, 2, 0, 3, 0, 2, 0, 3, 0};
    EXPECT_EQ(ImageRecordLength(header.data(), 12), 13u + 2 * 4);
    EXPECT_EQ(ImageRecordLength(header.data(), 11), 0u);
    // The largest header fits the 32-bit length.
    const Bytes huge = {255, 4, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    // 65535 pixels at 4 bits are 32767.5 bytes, rounded up to 32768 a row; unlike at depth 1, the
    // skip of 255 adds nothing.
    EXPECT_EQ(ImageRecordLength(huge.data(), 12), 13u + 64 + 65535u * 32768u);
}

}  // namespace
