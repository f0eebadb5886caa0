// Vector lines as commands: rectangles for solid axis-parallel lines, pen
// spans for the rest, dashes and their phase, and ROP3 codes that leave the
// page alone emitting nothing.
#include <gtest/gtest.h>

#include <vector>

#include "core/frame.h"
#include "pipeline/dlrecord.h"
#include "pipeline/scan_line.h"
#include "pipeline/vector_lines.h"
#include "tests/common/bytes.h"
#include "tests/common/output_page.h"

namespace {

using Bytes = std::vector<uint8_t>;

class VectorLines : public OutputTest {
protected:
    void SetUp() override {
        OutputTest::SetUp();
        f->ubEmulation = 0;
        OpenPage();
        ASSERT_EQ(AllocateScanLine(), 1);
        TakeOutput();
    }
    void TearDown() override {
        lpFrame = f;
        ClearScanLine();
        OutputTest::TearDown();
    }
    Bytes Draw(int x1, int y1, int x2, int y2, uint8_t rop, uint8_t style, uint8_t opcode = DL_Line) {
        f->ubRop = f->ubRopEffective = rop;
        f->sPenPhase = -1;
        f->ubPenStyle = style;
        LINECTX ctx{};
        ctx.sX1 = int16_t(x1);
        ctx.sY1 = int16_t(y1);
        ctx.sX2 = int16_t(x2);
        ctx.sY2 = int16_t(y2);
        EXPECT_TRUE(LineDraw_GEU(&ctx, 0x81000000, opcode));
        EXPECT_EQ(ctx.sX1, x1) << "end points restored";
        EXPECT_EQ(ctx.sY2, y2);
        return TakeOutput();
    }
};

TEST_F(VectorLines, WorkedExamples) {
    struct Case {
        const char* name;
        int x1, y1, x2, y2;
        uint8_t rop, style;
        const char* out;
    } cases[] = {
        {"vertical: one rectangle 2 wide and 11 high", 100, 10, 100, 20, 0xF0, 0,
         "05 00 64 00 0A 00 02 00 0B 00 00 00 00 F0"},
        {"horizontal, drawn right to left: 10 wide and 2 high", 20, 50, 10, 50, 0xF0, 0,
         "05 00 0A 00 32 00 0A 00 02 00 00 00 00 F0"},
        // Pixels 0 to 7 and 16 to 23, a pen pair each, under the grey pen's pattern copy.
        {"dotted, 32 pixels", 0, 100, 31, 100, 0xF0, 2,
         "06 00 00 00 64 00 00 00 20 F0 00 24 00 02 3F C2 3F C2 3F C2 3F C2 3F C2 3F C2 3F C2 01 C2 3F C2 3F C2 "
         "3F C2 3F C2 3F C2 3F C2 3F C2 00 00 00 00"},
        // A climbing line goes out from its top end, one span per pen pair.
        {"slanted, climbing", 0, 10, 3, 7, 0xF0, 0, "06 00 03 00 07 00 00 00 08 F0 00 0C 00 02 7F 42 7F 42 7F 42 00 00 00 00"},
        {"ROP 0xAA leaves the page alone", 0, 0, 50, 20, 0xAA, 0, ""},
        {"ROP 0xAA, vertical", 5, 0, 5, 20, 0xAA, 0, ""},
        {"null pen", 0, 0, 50, 20, 0xF0, 5, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f->usStylePhase = 0;
        EXPECT_EQ(Draw(c.x1, c.y1, c.x2, c.y2, c.rop, c.style), Hex(c.out));
    }
    EXPECT_EQ(f->usStylePhase, 0) << "32 pixels of the dotted style: a whole period";
}

TEST_F(VectorLines, DashPhaseCarriesOn) {
    // Style 1 (40 on, 16 off) over 100 pixels leaves the phase at 44.
    f->usStylePhase = 0;
    Draw(0, 200, 99, 200, 0xF0, 1);
    EXPECT_EQ(f->usStylePhase, 44);
}

TEST_F(VectorLines, LinesOffThePageAreClipped) {
    // A vertical line left of the frame, a horizontal one reaching past its right edge.
    EXPECT_EQ(Draw(-5, 10, -5, 20, 0xF0, 0), Bytes{});
    const uint16_t w = uint16_t(8 * f->usFrameStride);
    Bytes want = Hex("05 00 00 00 0A 00 00 00 02 00 00 00 00 F0");
    want[1] = uint8_t((w - 10) >> 8);
    want[2] = uint8_t(w - 10);
    want[6] = 10;
    EXPECT_EQ(Draw(w - 10, 10, w + 50, 10, 0xF0, 0), want);
}

}  // namespace
