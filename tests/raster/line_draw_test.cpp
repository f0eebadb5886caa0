// Lines drawn into the frame: the worked examples, dashes and their phase,
// null pens, clamping, lines with ends far outside the frame, and the pen
// operations of the styled and the pattern drawers against small models.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <vector>

#include "pipeline/dlrecord.h"
#include "raster/brush.h"
#include "raster/line.h"
#include "raster/line_walk.h"
#include "raster/rop.h"
#include "tests/common/raster_frame.h"

namespace {

using Pos = std::pair<int, int>;

// Draws lines through LineDraw into a small one-bit frame and compares the black pixels with sets
// computed apart from the drawer. The fixture opens the frame, selects solid black, and offers a
// way to draw a line and read the result back. Expected pixels come from hand-written rectangles
// and runs, or from PenPairs, which walks the same slice set-up as the drawer. A failure against
// PenPairs therefore points at drawing or clipping rather than at slice geometry. Pen style and
// dash phase live in the shared frame, so tests that loop over cases clear pixels and reset that
// state between lines.
class LineDrawTest : public RasterFrameTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        OpenFrame(RasterGeometry{32, 320, 16});  // 256 pixels wide
        SelectRopBrush(0xF0, kBrushSolidBlack);
    }
    // Coordinates are narrowed to 16 bits, so callers must stay within -32768..32767. Each call
    // uses a fresh zeroed context; only the frame carries state, such as the dash phase, from one
    // line to the next.
    void Line(int x1, int y1, int x2, int y2, uint8_t opcode = DL_Line, uint32_t brush = kBrushSolidBlack) {
        LINECTX c{};
        c.sX1 = int16_t(x1);
        c.sY1 = int16_t(y1);
        c.sX2 = int16_t(x2);
        c.sY2 = int16_t(y2);
        LineDraw(lpFrame, &c, brush, opcode);
        EXPECT_EQ(c.sX1, int16_t(x1));  // end points restored
        EXPECT_EQ(c.sY2, int16_t(y2));
    }
    // Signed, because the result is compared with coordinates that may be negative; against an
    // unsigned width, -1 would turn into a huge value.
    int W() const { return int(Width()); }
    int H() const { return int(f->ulFrameHeight); }
    std::set<Pos> Black() const {
        std::set<Pos> out;
        const std::vector<uint8_t> px = Pixels();
        for (int y = 0; y < H(); ++y)
            for (int x = 0; x < W(); ++x)
                if (px[size_t(y) * W() + x]) out.emplace(x, y);
        return out;
    }
    void FillBlack(int x0, int y0, int x1, int y1) {
        // SetPixel writes straight into the frame, so the bands are committed first. The upper
        // bounds are exclusive, as in Rect.
        CommitAll();
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) SetPixel(x, y, 1);
    }
    // The pen pairs of the line as the set-up walks it, clipped to the frame.
    std::set<Pos> PenPairs(int x1, int y1, int x2, int y2) const {
        LINECTX c{};
        c.sX1 = int16_t(x1);
        c.sY1 = int16_t(y1);
        c.sX2 = int16_t(x2);
        c.sY2 = int16_t(y2);
        // The boundary check may move the ends, so it has to run before the slices are set up from
        // them; slicing the raw ends would give another slope and other pixels.
        LineBoundaryCheck(lpFrame, &c);
        RP_SliceLine(c.sX1, c.sY1, c.sX2, c.sY2, &c, 0);
        std::set<Pos> out;
        WalkLineSlices(&c, [&](int32_t x, int32_t y) {
            // The pen is two pixels wide and one row high. At x = -1 only column 0 is kept, and at
            // the last column only the left pixel.
            for (int px = x; px <= x + 1; ++px)
                if (px >= 0 && px < W() && y >= 0 && y < H()) out.emplace(px, y);
        });
        return out;
    }
    std::set<Pos> Clip(const std::set<Pos>& in) const {
        std::set<Pos> out;
        for (const Pos& q : in)
            if (q.first >= 0 && q.first < W() && q.second >= 0 && q.second < H()) out.insert(q);
        return out;
    }
    // Both upper bounds are exclusive: Rect(100, 10, 102, 21) is columns 100 and 101 on rows 10 to
    // 20, which is 22 pixels.
    static std::set<Pos> Rect(int x0, int y0, int x1, int y1) {
        std::set<Pos> out;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) out.emplace(x, y);
        return out;
    }
};

TEST_F(LineDrawTest, VerticalAndHorizontalLinesInBothDirectionsAndRecords) {
    struct Case {
        int x1, y1, x2, y2;
        std::set<Pos> want;
    } cases[] = {
        {100, 10, 100, 20, Rect(100, 10, 102, 21)},  // both end rows, two columns
        {100, 20, 100, 10, Rect(100, 10, 102, 21)},
        {10, 50, 20, 50, Rect(10, 50, 20, 52)},  // right end pixel not drawn, rows y and y + 1
        {20, 50, 10, 50, Rect(10, 50, 20, 52)},
    };
    for (uint8_t opcode : {DL_LineTo, DL_LineToRel, DL_Line}) {
        for (const Case& c : cases) {
            Line(c.x1, c.y1, c.x2, c.y2, opcode);
            EXPECT_EQ(Black(), c.want) << int(opcode) << ": " << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
            ClearFrame();
        }
    }
}

// With y = 0.3x, the pen positions fall into runs of 2, 4, 3 and 2, the tie at x = 5 (1.5) staying
// on row 1. Each run ends one pixel further right because of the pen width, so neighbouring rows
// share a column.
TEST_F(LineDrawTest, ShallowLineIsFourRunsOfElevenPixels) {
    Line(0, 0, 10, 3);
    std::set<Pos> want;
    for (auto [x0, x1, y] : {std::tuple{0, 2, 0}, {2, 6, 1}, {6, 9, 2}, {9, 11, 3}})
        for (int x = x0; x <= x1; ++x) want.emplace(x, y);
    EXPECT_EQ(Black(), want);
}

// The period is 56 pixels and a line from 0 to 99 uses 100 positions, both ends included, so the
// phase becomes 100 % 56 = 44. The second line starts there, four pixels into the gap, and has 12
// off pixels left. Unlike the solid horizontal line, a dashed one covers a single row and its last
// pen reaches x = 100.
TEST_F(LineDrawTest, DashedLineCarriesItsPhaseToTheNextLine) {
    f->ubPenStyle = 1;
    f->usStylePhase = 0;
    Line(0, 100, 99, 100, DL_LineTo);
    EXPECT_EQ(f->usStylePhase, 44);
    Line(0, 120, 99, 120, DL_LineTo);
    EXPECT_EQ(f->usStylePhase, (44 + 100) % 56);
    std::set<Pos> want;
    // 40 on, 16 off, 40 on, 4 off; each pen covers x and x + 1.
    for (auto [a, b] : {std::pair{0, 40}, {56, 96}})
        for (int x = a; x <= b; ++x) want.emplace(x, 100);
    // The next line first continues 12 pixels off.
    for (auto [a, b] : {std::pair{12, 52}, {68, 100}})
        for (int x = a; x <= b; ++x) want.emplace(x, 120);
    EXPECT_EQ(Black(), want);
}

TEST_F(LineDrawTest, NullPenDrawsNothing) {
    f->ubPenStyle = 5;
    for (uint8_t opcode : {DL_LineTo, DL_Line}) {
        Line(10, 10, 10, 60, opcode);
        Line(10, 10, 90, 10, opcode);
        Line(10, 10, 90, 70, opcode);
        Line(10, 10, 30, 200, opcode);
    }
    EXPECT_TRUE(Black().empty());
    EXPECT_EQ(f->usStylePhase, 0);
}

// Only the coordinate that leaves the frame is clamped; the other stays, so the slope changes. In
// the first case (100, 370) becomes (100, 319), and the line falls 9 rows instead of 60.
TEST_F(LineDrawTest, SecondEndBeyondTheFrameIsPulledBack) {
    // A shallow line whose lower end lies below the frame ends on its last row.
    Line(0, H() - 10, 100, H() + 50);
    EXPECT_EQ(Black(), PenPairs(0, H() - 10, 100, H() - 1));
    EXPECT_GT(Pixel(100, H() - 1), 0);
    // A steep line whose right end lies beyond the frame ends in its last column.
    ClearFrame();
    Line(W() - 20, 0, W() + 30, 200);
    EXPECT_EQ(Black(), PenPairs(W() - 20, 0, W() - 1, 200));
    EXPECT_GT(Pixel(W() - 1, 200), 0);
}

TEST_F(LineDrawTest, LinesWithEndsOutsideTheFrameDrawOnlyTheirPixelsInside) {
    const int w = W(), h = H();
    struct Case {
        int x1, y1, x2, y2;
    } cases[] = {
        {-500, -500, 300, 400},   {-30000, 10, 30000, 200}, {10, -30000, 200, 30000},
        {-30000, -32000, 32000, 31000}, {w - 1, 5, w - 1, 50}, {w + 5, 5, w + 5, 50},
        {5, h - 1, 100, h - 1},   {-100, h + 10, 300, h + 20}, {-100, -5, 500, -1},
        {-1, 30, -1, 90},         {300, 40, -300, 60},      {w - 3, -40, w + 40, 20},
        {20, h + 100, 60, h - 20}, {-20, 0, 0, 300},
    };
    for (uint8_t opcode : {DL_LineTo, DL_Line}) {
        for (uint8_t style : {uint8_t(0), uint8_t(2)}) {
            for (const Case& c : cases) {
                f->ubPenStyle = style;
                f->usStylePhase = 0;
                Line(c.x1, c.y1, c.x2, c.y2, opcode);
                std::set<Pos> got = Black();
                SCOPED_TRACE(::testing::Message() << int(opcode) << " style " << int(style) << ": " << c.x1
                                                  << "," << c.y1 << " to " << c.x2 << "," << c.y2);
                for (const Pos& q : got) ASSERT_TRUE(q.first < w && q.second < h);
                // Solid vertical lines are compared with a clipped rectangle. For x = -1 from row
                // 30 to 90, the pen's second column leaves column 0 on those 61 rows.
                if (style == 0 && c.x1 == c.x2) {
                    EXPECT_EQ(got, Clip(Rect(c.x1, std::min(c.y1, c.y2), c.x1 + 2, std::max(c.y1, c.y2) + 1)));
                } else if (style == 0 && c.y1 == c.y2) {
                    EXPECT_EQ(got, Clip(Rect(std::min(c.x1, c.x2), c.y1, std::max(c.x1, c.x2), c.y1 + 2)));
                } else if (style == 0) {
                    EXPECT_EQ(got, PenPairs(c.x1, c.y1, c.x2, c.y2));
                } else {
                    // For dotted lines only containment is checked: no pixel may lie off the pen
                    // path. std::includes needs sorted ranges, which the sets provide.
                    const std::set<Pos> all = PenPairs(c.x1, c.y1, c.x2, c.y2);
                    EXPECT_TRUE(std::includes(all.begin(), all.end(), got.begin(), got.end()));
                }
                ClearFrame();
            }
        }
    }
}

TEST_F(LineDrawTest, StyledDrawersApplyTheirOperationToThePen) {
    // A vertical dotted line (8 on, 8 off): each pen pair on its own row.
    // Result of the pen pixels while the dash is on, on white and on black
    // (-1: unchanged), with the pen phase every ROP selection leaves (-1).
    struct Case {
        uint8_t rop;
        int onWhite, onBlack;
    } cases[] = {
        {0x05, 0, 0}, {0x0A, 0, 0},  {0xAA, -1, -1}, {0x0F, 0, 0},  {0xFF, 0, 0},   {0x50, 1, 0},
        {0x55, 1, 0}, {0x5A, 1, 0},  {0x5F, 1, 0},   {0xA0, -1, -1}, {0xA5, -1, -1}, {0xAF, -1, -1},
        {0xF0, 1, 1}, {0xF5, 1, 1},  {0xFA, 1, 1},   {0x88, 1, 1},  {0xCC, 1, 1},
    };
    for (const Case& c : cases) {
        for (int background : {0, 1}) {
            ClearFrame();
            if (background) FillBlack(40, 0, 60, 60);
            SelectRopBrush(c.rop, kBrushSolidBlack);
            f->ubPenStyle = 2;
            f->usStylePhase = 0;
            Line(50, 10, 50, 41, DL_LineTo);
            const int want = background ? c.onBlack : c.onWhite;
            for (int y = 0; y < 60; ++y) {
                // The 32 rows hold two full periods: on at 10..17 and 26..33, off at 18..25 and
                // 34..41. Columns 49 and 52 are checked as well, to catch a pen that is too wide
                // or shifted.
                const bool on = y >= 10 && y <= 41 && ((y - 10) / 8) % 2 == 0;
                for (int x = 49; x <= 52; ++x) {
                    const bool pen = on && (x == 50 || x == 51);
                    const int expect = pen && want >= 0 ? want : background;
                    ASSERT_EQ(Pixel(x, y), expect) << "rop " << std::hex << int(c.rop) << std::dec << " on "
                                                   << background << " at " << x << "," << y;
                }
            }
        }
    }
}

// The functions state what the pattern drawer yields in ink bits, which is not always the ROP3
// truth table: 0x88 copies the pattern here. The steep line matters for 0x96, since an XOR applied
// twice to an overlapping pen pixel would cancel itself.
TEST_F(LineDrawTest, PatternDrawerCombinesPatternAndFrame) {
    using Fn = std::function<int(int, int)>;  // (P, D) -> new D, ink bits
    struct Case {
        uint8_t rop;
        Fn fn;
    } cases[] = {
        {0xF0, [](int p, int) { return p; }},
        {0xF5, [](int p, int d) { return p | !d; }},
        {0xFA, [](int p, int d) { return p | d; }},
        {0x1B, [](int p, int d) { return !(p & d); }},
        {0x96, [](int p, int d) { return p ^ d; }},
        {0x21, [](int p, int d) { return !(p ^ d); }},
        {0x03, [](int p, int) { return !p; }},
        {0x88, [](int p, int) { return p; }},
    };
    const uint32_t grey = 0x81800000;
    for (const Case& c : cases) {
        for (int background : {0, 1}) {
            ClearFrame();
            if (background) FillBlack(0, 0, W(), H());
            SelectRopBrush(c.rop, grey);
            ASSERT_NE(f->lpCurPattern, nullptr);
            const std::vector<uint8_t> before = Pixels();
            // Steep: every pen pair lies on a row of its own.
            Line(20, 10, 41, 250, DL_Line, grey);
            const std::set<Pos> pen = PenPairs(20, 10, 41, 250);
            for (int y = 0; y < 260; ++y) {
                for (int x = 0; x < 60; ++x) {
                    const int d = before[size_t(y) * W() + x];
                    // The pattern is 96 by 96 pixels, 12 bytes a row, leftmost pixel in the high
                    // bit, and is anchored to the frame, not to the line. Pixel (41, 250) reads
                    // row 58, byte 5, bit 6.
                    const uint8_t* row = f->lpCurPattern + (y % 96) * 12;
                    const int p = (row[(x % 96) / 8] >> (7 - x % 8)) & 1;
                    const int expect = pen.count({x, y}) ? c.fn(p, d) : d;
                    ASSERT_EQ(Pixel(x, y), expect) << "rop " << std::hex << int(c.rop) << std::dec << " at " << x
                                                   << "," << y;
                }
            }
        }
    }
}

TEST_F(LineDrawTest, BandThatCannotBeCommittedStopsTheLineBeforeDrawing) {
    // Bands are 16 rows high, so this line touches bands 0 to 2 and the commit of band 1 fails.
    // Rows 5 to 15 must stay white too, which shows that bands are committed before the first
    // pixel is drawn.
    PkTestFailNth(PkFail::Commit, 2);  // the line's second band
    Line(10, 5, 40, 40);
    EXPECT_TRUE(Black().empty());
    Line(10, 5, 40, 40);  // later lines retry
    EXPECT_EQ(Black(), PenPairs(10, 5, 40, 40));
}

}  // namespace
