// The raster display-list interpreter: pages in pieces, merging of spans and
// columns, the white-fill skip, registers and their clamp, the glyph and
// pattern caches and their failure paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "pipeline/dlrecord.h"
#include "pipeline/raster_interp.h"
#include "raster/brush.h"
#include "raster/rop.h"
#include "tests/common/dlbytes.h"
#include "tests/common/raster_frame.h"

namespace {

// Added by the interpreter to the positions that records set: SetX 20 puts the pen at column 28.
// Both are non-zero and different, so a forgotten or swapped origin shows up in the expected
// values.
constexpr int16_t kOriginY = 4, kOriginX = 8;

// Records handed to the runner by a resumed interpretation (which keeps the
// runner it finds).
std::vector<RENDERREC> gRendered;
// Stores a copy of each record and draws nothing, so the tests can look at the rectangles
// themselves instead of at pixels.
void RecordRunner(RENDERREC* rec) { gRendered.push_back(*rec); }

// Repeatable filler data. As 73 is odd, the bytes do not repeat within 256, and different seeds
// give glyphs and patterns different contents.
DLBytes Bits(size_t n, uint8_t seed) {
    DLBytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 73);
    return b;
}

// The pen registers the frame keeps between pieces of a page, in the order used by Saved() and by
// the expected values below. They are unsigned 16-bit, so a position of -1 reads as 0xFFFF.
struct Regs {
    uint16_t y, x, x2, h, g;
    bool operator==(const Regs&) const = default;
};

// Each test runs on a frame of 32 bytes, or 256 one-bit pixels, by 128 rows, split into 8 bands of
// 16 rows. Run feeds the interpreter, and the tests then read registers, caches, pixels or the
// number of committed bands.
class RasterInterpTest : public RasterFrameTest {
protected:
    void SetUp() override {
        RasterFrameTest::SetUp();
        OpenFrame({.usStride = 32, .ulRows = 128, .usBandHeight = 16});
        // The vector is global and outlives the fixture, so records of an earlier test would
        // otherwise be counted here.
        gRendered.clear();
    }
    // Interprets bytes as one piece of a page (resume: a later piece).
    void Run(const DLBytes& bytes, bool resume = false) {
        // Each piece replaces the buffer's contents instead of following the previous piece.
        f->ulDLSize = 0;
        Append(bytes);
        // With the flag clear the interpreter starts from the origin and its default settings;
        // with it set it goes on from the registers saved in the frame.
        f->bResumeParse = resume ? 1 : 0;
        DoParserFrameBuffer_Bitmap(kOriginY, kOriginX);
    }
    // A page start: no band committed, line and hatch state as at job start.
    void ResetPage() {
        // The memory has to be decommitted before the pointer is cleared, or the band's address
        // would be lost. Pages committed again later read as zero, which is white. The glyph and
        // pattern caches are not touched here.
        for (int b = 0; b < kMaxBands; ++b) {
            if (f->alpBand[b]) VirtualFree(f->alpBand[b], f->ulBandBytes, MEM_DECOMMIT);
            f->abBandCommitted[b] = 0;
            f->alpBand[b] = nullptr;
        }
        // Line phase and hatch colours are put back by hand, so that a page drawn again starts
        // from the same state as the first time: black foreground, white background.
        f->usStylePhase = 0;
        f->bResumeParse = 0;
        std::memset(f->aubHatchFore, 0, 4);
        std::memset(f->aubHatchBack, 255, 4);
    }
    Regs Saved() const { return {f->usCurY, f->usCurX, f->usCurX2, f->usCurHeight, f->usCurGlyph}; }
    // Bands are committed on demand by drawing, so a count of 0 shows that nothing was drawn,
    // which white pixels alone could not prove.
    int Committed() const {
        int n = 0;
        for (int b = 0; b < kMaxBands; ++b) n += f->abBandCommitted[b];
        return n;
    }
    // Resumes at the given registers with the recording runner in place.
    void ResumeRecording(const DLBytes& bytes, Regs r) {
        // The registers and the runner must be in place before Run, because a resumed
        // interpretation takes them from the frame, while a fresh start would overwrite the
        // registers.
        f->usCurY = r.y;
        f->usCurX = r.x;
        f->usCurX2 = r.x2;
        f->usCurHeight = r.h;
        f->usCurGlyph = r.g;
        f->ulBrush = kBrushSolidBlack;
        f->pfRenderFunc = RecordRunner;
        Run(bytes, true);
    }
};

// A page using every kind of record the raster path draws.
DLBytes MixedPage() {
    // pattern2 is a grey ramp of one byte a pixel: each 32-byte row climbs from 0 to 248 in steps
    // of 8. pattern1 has two 4-byte colours in front of its 128 bytes, which makes the 136 that
    // format 1 needs.
    DLBytes pattern0 = Bits(128, 5), pattern2(1024);
    for (size_t i = 0; i < pattern2.size(); ++i) pattern2[i] = uint8_t(i % 32 * 8);
    DLBytes colours = {255, 255, 255, 0, 40, 40, 40, 0};
    DLBytes pattern1 = Cat({colours, Bits(128, 9)});
    // The order matters: glyphs and patterns are defined before they are used, and each setting
    // stays in force for the records after it. The repeated spans and columns and the styled lines
    // are there so that a cut between pieces can fall inside a merged run or in the middle of a
    // line phase. The lone bytes 0x00 and 0x99 are in no table and count as one-byte records.
    return Cat({
        DL(DL_DefineGlyph, {0, 3, 5, 20}, Bits(5 * 4, 1)),
        DL(DL_DefineGlyph, {0, 9, 7, 40}, Bits(7 * 8, 2)),
        DL(DL_SetY, {10}), DL(DL_SetX, {3}),
        DL(DL_DrawGlyph, {3}),
        DL(DL_DrawGlyphMove, {0, 2, 25}),
        DL(DL_MoveDrawGlyph, {0, 9, -1, 30}),
        DL(DL_DrawGlyphMove, {0, 9, 1}),
        DL(DL_SetRopBrush, {0xF0, 0x81600000}),
        DL(DL_SetX2, {120}), DL(DL_Span, {}), DL(DL_Span, {}), DL(DL_Span, {}),
        DL(DL_SpanStep, {2, -3}), DL(DL_SpanStep, {2, -3}),
        DL(DL_DefineBrush, {0, 0x91000001}, pattern0),
        DL(DL_SetBrush, {0x91000001}),
        DL(DL_SetHeight, {12}), DL(DL_Column, {}), DL(DL_Column, {}), DL(DL_Column, {}),
        DL(DL_SetRop, {0x5A}),
        DL(DL_SetY, {40}), DL(DL_SetX, {0}), DL(DL_FillRect, {20, 200}),
        DL(DL_SetHatchBrush, {0x85000004, 0x00404040, 0x00FFFFFF}),
        DL(DL_SetRop, {0xF0}), DL(DL_SetY, {62}), DL(DL_FillRect8, {9, 150}),
        DL(DL_DefineBrush, {1, 0x91000002}, pattern1),
        DL(DL_DefineBrush, {2, 0x91000003}, pattern2),
        DL(DL_SetRopBrush, {0xB8, 0x91000002}),
        DL(DL_SetY, {75}), DL(DL_SetX, {13}), DL(DL_Bitmap, {5, 0, 0, 0, 6, 90, 0}, Bits(6 * 12, 3)),
        DL(DL_SetBrush, {0x91000003}), DL(DL_SetRop, {0xE2}),
        DL(DL_AddY, {8}), DL(DL_DrawGlyph, {9}),
        DL(DL_SetRopBrush, {0xCC, 0x81000000}),
        DL(DL_SetLineStyle, {1}), DL(DL_SetStylePhase, {10}),
        DL(DL_SetY, {100}), DL(DL_SetX, {5}), DL(DL_Line, {200, 110}),
        DL(DL_LineTo, {90, 180}), DL(DL_LineToRel, {10, -40}),
        DL(DL_SetLineStyle, {0}), DL(DL_LineTo, {115, 30}),
        DL(DL_Nop58, {1}), DL(DL_Nop70, {2}), {0x00}, {0x99},
        DL(DL_SetRopBrush, {0x66, 0x81200000}), DL(DL_SetY, {5}), DL(DL_SetX, {60}),
        DL(DL_FillRect, {100, 30}),
        DL(DL_SetY, {20}), DL(DL_SetX, {150}), DL(DL_Image, {0, 1, 0, 0, 4, 40, 4, 40}, Bits(4 * 8, 4)),
        DL(DL_SetRop, {0xCA}), DL(DL_Image, {0, 8, 0, 0, 5, 9, 15, 27}, Bits(5 * 12, 6)),
        DL(DL_SetX, {200}), DL(DL_Image, {0, 24, 0, 0, 5, 5, 5, 5}), DL(DL_FillRect8, {3, 3}),
    });
}

// The page drawn in one piece is the reference. For every cut the page is drawn again from a clean
// state in two pieces, and both the pixels and the saved registers must match.
TEST_F(RasterInterpTest, PageInPiecesDrawsTheSameAsInOne) {
    const DLBytes page = MixedPage();
    Run(page);
    const std::vector<uint8_t> whole = Pixels();
    const Regs regs = Saved();
    // Guards against an empty comparison: if the page drew next to nothing, any cut would match
    // it.
    ASSERT_GT(Committed(), 4);

    // Every record boundary as the cut between two pieces.
    std::vector<size_t> cuts;
    DLRECORD rec;
    // Steps from record to record by the length the reader reports and stops at the end of the
    // page. The first cut is 0, an empty first piece; the end of the page is not among the cuts.
    for (const uint8_t* p = page.data(); DLReadRecord(p, page.data() + page.size(), &rec) == DLRead::Ok;
         p += rec.ulLength)
        cuts.push_back(size_t(p - page.data()));
    for (size_t cut : cuts) {
        ResetPage();
        Run(DLBytes(page.begin(), page.begin() + long(cut)));
        // This has to be checked before the second Run, which fills the same buffer again.
        EXPECT_EQ(std::count(f->lpDLBuffer, f->lpDLBuffer + cut, 0), long(cut)) << "buffer cleared";
        Run(DLBytes(page.begin() + long(cut), page.end()), true);
        ASSERT_EQ(Pixels(), whole) << "cut at byte " << cut;
        ASSERT_TRUE(Saved() == regs) << "cut at byte " << cut;
    }
}

// A fresh page is white already, so a white fill ahead of any drawing changes nothing and should
// not even commit a band. Once something has been drawn, or may have been in an earlier piece, the
// fill must be executed.
TEST_F(RasterInterpTest, LeadingWhiteFillIsSkipped) {
    const DLBytes white = Cat({DL(DL_SetRopBrush, {0xF0, 0x81FF0000}), DL(DL_FillRect, {10, 50})});
    // One row of 8 black pixels at the pen. Its pixel at the origin is 1 when the glyph is alone
    // and 0 when the white fill follows it.
    const DLBytes glyph = Cat({DL(DL_DefineGlyph, {0, 1, 1, 8}, {0xFF, 0, 0, 0}), DL(DL_SetRop, {0xCC}),
                               DL(DL_DrawGlyph, {1})});
    struct Case {
        const char* name;
        DLBytes page;
        bool resume;
        int committed;
        int pixel;  // at the origin after the page; -1: not looked at
    } cases[] = {
        {"white fill first: skipped", white, false, 0, 0},
        {"after definitions and settings: skipped",
         Cat({DL(DL_DefineGlyph, {0, 1, 1, 8}, {0xFF, 0, 0, 0}), DL(DL_Nop58, {0}), white}), false, 0, 0},
        {"after a glyph: executed", Cat({glyph, white}), false, 1, 0},
        {"glyph alone", glyph, false, 1, 1},
        {"a continued page has drawn already", white, true, 1, 0},
        {"grey fill is not skipped", Cat({DL(DL_SetRopBrush, {0xF0, 0x81FE0000}), DL(DL_FillRect, {10, 50})}), false, 1, -1},
    };
    for (const Case& c : cases) {
        ResetPage();
        // These values matter to the resumed case only: it takes its pen and brush from the frame,
        // so the white brush and its rop must be selected there beforehand. The other cases start
        // over from the defaults.
        f->usCurY = kOriginY;
        f->usCurX = kOriginX;
        f->ulBrush = kBrushSolidWhite;
        if (c.resume) FrameSelectRopBrush(lpFrame, 0xF0, kBrushSolidWhite);
        Run(c.page, c.resume);
        // The pixel is 0 whether the fill was skipped or painted white, so only the committed
        // count tells the two apart.
        EXPECT_EQ(Committed(), c.committed) << c.name;
        if (c.pixel >= 0) {
            EXPECT_EQ(Pixel(kOriginX, kOriginY), c.pixel) << c.name;
        }
    }
}

// Expected rectangles have an exclusive right edge. Five spans at Y 10 become one record of 5 rows
// from column 5 to 40, and Y ends at 15, one row past the last.
TEST_F(RasterInterpTest, RunsOfSpansAndColumnsAreOneRectangle) {
    ResumeRecording({0x55, 0x55, 0x55, 0x55, 0x55}, {10, 5, 40, 7, 0});
    ASSERT_EQ(gRendered.size(), 1u);
    EXPECT_EQ(gRendered[0].usTop, 10);
    EXPECT_EQ(gRendered[0].usRows, 5);
    EXPECT_EQ(gRendered[0].usLeft, 5);
    EXPECT_EQ(gRendered[0].usRight, 40);
    EXPECT_EQ(f->usCurY, 15);

    gRendered.clear();
    // Four columns of height 7 from X 5 merge into 5 to 9. The bytes 0x60, 0, 0 are a SetY of 0,
    // which moves Y to the origin row and leaves X at 9, so the last column stands alone there and
    // X ends at 10.
    ResumeRecording({0x57, 0x57, 0x57, 0x57, 0x60, 0, 0, 0x57}, {10, 5, 40, 7, 0});
    ASSERT_EQ(gRendered.size(), 2u) << "a record between runs ends the run";
    EXPECT_EQ(gRendered[0].usLeft, 5);
    EXPECT_EQ(gRendered[0].usRight, 9);
    EXPECT_EQ(gRendered[0].usRows, 7);
    EXPECT_EQ(gRendered[1].usTop, kOriginY);
    EXPECT_EQ(gRendered[1].usLeft, 9);
    EXPECT_EQ(f->usCurX, 10);

    // 55 55 55 fills three rows of X..X2 and leaves Y three rows lower.
    Run(Cat({DL(DL_SetRop, {0xF0}), DL(DL_SetY, {20}), DL(DL_SetX, {3}), DL(DL_SetX2, {9}), {0x55, 0x55, 0x55}}));
    // With the origin added, X is 11, X2 is 17 and Y is 24, so rows 24 to 26 and columns 11 to 16
    // are black. The loops also cover a margin around the block, to catch a fill that is too
    // large.
    for (uint32_t y = 22; y <= 28; ++y)
        for (uint32_t x = 9; x < 19; ++x)
            EXPECT_EQ(Pixel(x, y), y >= 24 && y < 27 && x >= 11 && x < 17) << x << "," << y;
    EXPECT_EQ(f->usCurY, 27);
}

// A column outside the frame becomes 0 instead of stopping at the edge: with the origin added,
// SetX to width - 20 and AddX 30 reach width + 18 and give 0. DL_SpanStep is exempt, so 8 - 9
// stays -1, read as 0xFFFF. Rows are not clamped either: 4 - 10 - 128 wraps to 65402. The height
// starts at the origin row, but DL_SetHeight adds no origin to its value.
TEST_F(RasterInterpTest, RegistersAndTheColumnClamp) {
    const int16_t width = int16_t(Width());
    struct Case {
        const char* name;
        DLBytes page;
        Regs want;
    } cases[] = {
        {"start", {}, {kOriginY, kOriginX, kOriginX, kOriginY, 0}},
        {"SetX -5 - origin gives 0", DL(DL_SetX, {-5 - kOriginX}), {kOriginY, 0, kOriginX, kOriginY, 0}},
        {"SetX2 to the frame width gives 0", DL(DL_SetX2, {width - kOriginX}), {kOriginY, kOriginX, 0, kOriginY, 0}},
        {"SetX to the last column", DL(DL_SetX, {width - 1 - kOriginX}), {kOriginY, uint16_t(width - 1), kOriginX, kOriginY, 0}},
        {"AddX past the edge", Cat({DL(DL_SetX, {width - 20}), DL(DL_AddX, {30})}), {kOriginY, 0, kOriginX, kOriginY, 0}},
        {"AddX2 below zero", DL(DL_AddX2, {-9}), {kOriginY, kOriginX, 0, kOriginY, 0}},
        {"SpanStep does not clamp", DL(DL_SpanStep, {-9, 1}), {kOriginY + 1, 0xFFFF, kOriginX + 1, kOriginY, 0}},
        {"SetY and AddY", Cat({DL(DL_SetY, {-10}), DL(DL_AddY, {-128})}), {uint16_t(kOriginY - 138), kOriginX, kOriginX, kOriginY, 0}},
        {"height", Cat({DL(DL_SetHeight, {300}), DL(DL_AddHeight, {-1})}), {kOriginY, kOriginX, kOriginX, 299, 0}},
        {"LineTo: row first, pen moves", DL(DL_LineTo, {16, 32}), {kOriginY + 16, kOriginX + 32, kOriginX, kOriginY, 0}},
        {"LineToRel moves", DL(DL_LineToRel, {-2, 3}), {kOriginY - 2, kOriginX + 3, kOriginX, kOriginY, 0}},
        {"Line: pen stays", DL(DL_Line, {16, 32}), {kOriginY, kOriginX, kOriginX, kOriginY, 0}},
        {"bytes that are no record", Cat({{0x00}, {0x99}, DL(DL_SetY, {5})}), {kOriginY + 5, kOriginX, kOriginX, kOriginY, 0}},
        {"a record cut off ends the page", Cat({DL(DL_SetY, {5}), {0x62, 0x07}}), {kOriginY + 5, kOriginX, kOriginX, kOriginY, 0}},
        {"glyph ids", Cat({DL(DL_DrawGlyph, {77}), DL(DL_MoveDrawGlyph, {0, 5000, 1, 2})}), {kOriginY + 1, kOriginX + 2, kOriginX, kOriginY, 5000}},
        {"DrawGlyphMove of an empty slot moves", DL(DL_DrawGlyphMove, {0, -3, 4}), {kOriginY - 3, kOriginX + 4, kOriginX, kOriginY, 0}},
    };
    for (const Case& c : cases) {
        ResetPage();
        Run(c.page);
        // The registers are compared one by one, so that a failure names the one that differs.
        const Regs got = Saved();
        EXPECT_EQ(got.y, c.want.y) << c.name;
        EXPECT_EQ(got.x, c.want.x) << c.name;
        EXPECT_EQ(got.x2, c.want.x2) << c.name;
        EXPECT_EQ(got.h, c.want.h) << c.name;
        EXPECT_EQ(got.g, c.want.g) << c.name;
        EXPECT_EQ(f->ulBrush, kBrushSolidBlack) << c.name;
    }
}

// The cache holds ids 0 to 4095, so 4096 and 65535 are the first and the last id beyond it.
// Drawing an empty slot must not commit a band.
TEST_F(RasterInterpTest, GlyphsThatAreNotThereDrawNothing) {
    const int blocks = PkTestLiveGlobalBlocks();
    Run(Cat({DL(DL_DrawGlyph, {7}), DL(DL_MoveDrawGlyph, {0, 8, 1, 1}), DL(DL_DrawGlyphMove, {0, 1, 1}),
             DL(DL_DefineGlyph, {0, 4096, 2, 8}, Bits(8, 1)), DL(DL_DrawGlyph, {4096}),
             DL(DL_DefineGlyph, {0, 65535, 2, 8}, Bits(8, 1)), DL(DL_DrawGlyphMove, {0, 1, 1})}));
    EXPECT_EQ(Committed(), 0);
    EXPECT_EQ(PkTestLiveGlobalBlocks(), blocks) << "ids beyond the cache store nothing";
    // No draw record here names 65535: the definition itself makes its glyph the current one, even
    // when it is not stored.
    EXPECT_EQ(f->usCurGlyph, 65535);
}

TEST_F(RasterInterpTest, GlyphDrawsItsBitsAndALaterDefinitionReplacesIt) {
    Run(Cat({DL(DL_DefineGlyph, {0, 12, 2, 10}, {0xFF, 0xC0, 0, 0, 0x80, 0x40, 0, 0}), DL(DL_SetRop, {0xCC}),
             DL(DL_DrawGlyph, {12}), DL(DL_DefineGlyph, {0, 12, 1, 3}, {0xA0, 0, 0, 0}), DL(DL_AddY, {5}),
             DL(DL_DrawGlyph, {12})}));
    // Row 0 is 0xFF 0xC0, ten set bits; row 1 is 0x80 0x40, bits 0 and 9. The second definition,
    // 0xA0 at width 3, sets bits 0 and 2 and is drawn five rows lower, while the first drawing
    // stays as it was.
    for (uint32_t x = 0; x < 12; ++x) {
        EXPECT_EQ(Pixel(kOriginX + x, kOriginY), x < 10) << x;
        EXPECT_EQ(Pixel(kOriginX + x, kOriginY + 1), x == 0 || x == 9) << x;
        EXPECT_EQ(Pixel(kOriginX + x, kOriginY + 5), x == 0 || x == 2) << x;
    }
    // A bitmap's left skip is not drawn: pixels X .. X + 4 keep their value.
    Run(Cat({DL(DL_SetRop, {0xCC}), DL(DL_SetY, {30}), DL(DL_Bitmap, {5, 0, 0, 0, 1, 8, 0}, {0xFF, 0xFF, 0, 0})}));
    // All 16 data bits are set, but only the 8 pixels after the skip of 5 are drawn: bits 0 to 4
    // and 13 to 15 leave the page white.
    for (uint32_t x = 0; x < 16; ++x) EXPECT_EQ(Pixel(kOriginX + x, kOriginY + 30), x >= 5 && x < 13) << x;
}

// If the interpreter did not step over the data of a definition it could not store, it would read
// those bytes as records. The SetY behind it proves that reading goes on at the right place, and
// the glyph drawn from the empty slot draws nothing.
TEST_F(RasterInterpTest, AllocationFailureSkipsTheRecordByItsLength) {
    struct Case {
        const char* name;
        DLBytes definition;
    } cases[] = {
        {"glyph", DL(DL_DefineGlyph, {0, 3, 2, 40}, Bits(16, 1))},
        {"pattern", DL(DL_DefineBrush, {0, 0x91000003}, Bits(128, 1))},
        {"halftoned pattern", DL(DL_DefineBrush, {9, 0x91000003}, Bits(1024, 1))},
    };
    for (const Case& c : cases) {
        ResetPage();
        PkTestFailNth(PkFail::GlobalAlloc, 1);
        Run(Cat({c.definition, DL(DL_SetY, {20}), DL(DL_DrawGlyph, {3})}));
        EXPECT_EQ(f->alpGlyph[3], nullptr) << c.name;
        EXPECT_EQ(f->alpUserPattern[3], nullptr) << c.name;
        EXPECT_EQ(f->usCurY, kOriginY + 20) << c.name << ": the next record is read";
        EXPECT_EQ(Committed(), 0) << c.name;
    }
}

TEST_F(RasterInterpTest, UserPatternsAndTheCurrentPattern) {
    DLBytes rows(128);
    // The first and last byte of each row carry the row number, so rows in the wrong order or
    // bytes swapped within a row would be noticed.
    for (int y = 0; y < 32; ++y) rows[4 * y] = uint8_t(y), rows[4 * y + 3] = uint8_t(0x80 | y);
    Run(Cat({DL(DL_DefineBrush, {0, 0x91000003}, rows), DL(DL_SetBrush, {0x91000003})}));
    uint8_t* first = f->alpUserPattern[3];
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(f->lpCurPattern, first);
    // The 32 x 32 pattern is stored repeated three times in both directions, as 96 rows of 12
    // bytes. Row 40, copy 2, for example, lies at byte 488 and must equal source row 8, at byte
    // 32.
    for (int y = 0; y < 96; ++y)
        for (int k = 0; k < 3; ++k) ASSERT_EQ(std::memcmp(first + 12 * y + 4 * k, &rows[4 * (y % 32)], 4), 0);

    // Redefining the current slot: the current pattern follows, and fills
    // use the new definition (never the freed block).
    DLBytes black(128, 0xFF);
    Run(Cat({DL(DL_DefineBrush, {0, 0x91000003}, rows), DL(DL_SetBrush, {0x91000003}),
             DL(DL_DefineBrush, {0, 0x91000003}, black), DL(DL_SetRop, {0xF0}), DL(DL_FillRect, {2, 64})}));
    // The pointer is compared with the slot and not with the earlier address, since a new block
    // may be given the old one's address. The black pixels below show that the new contents are
    // used.
    EXPECT_EQ(f->lpCurPattern, f->alpUserPattern[3]);
    for (uint32_t x = 0; x < 64; ++x) EXPECT_EQ(Pixel(kOriginX + x, kOriginY + 1), 1) << x;

    // A slot selected before it is defined follows its definition too.
    Run(Cat({DL(DL_SetBrush, {0x91000004}), DL(DL_DefineBrush, {0, 0x91000004}, black)}));
    // Checked first, because two null pointers would pass the comparison that follows.
    EXPECT_NE(f->lpCurPattern, nullptr);
    EXPECT_EQ(f->lpCurPattern, f->alpUserPattern[4]);
    // Another slot's definition leaves the current pattern alone.
    Run(Cat({DL(DL_SetBrush, {0x91000004}), DL(DL_DefineBrush, {0, 0x91000005}, rows)}));
    EXPECT_EQ(f->lpCurPattern, f->alpUserPattern[4]);
}

TEST_F(RasterInterpTest, HatchBrushRecordSetsTheColours) {
    // Colours are stored low byte first: 0x00102030 gives 0x30, 0x20, 0x10. The fourth byte is not
    // taken from the record but computed from the intensity of the other three.
    Run(DL(DL_SetHatchBrush, {0x85000001, 0x00102030, 0x00FFFFFF}));
    EXPECT_EQ(f->aubHatchFore[0], 0x30);
    EXPECT_EQ(f->aubHatchFore[1], 0x20);
    EXPECT_EQ(f->aubHatchFore[2], 0x10);
    EXPECT_EQ(f->aubHatchFore[3], 255 - ChangeBrushId[0][ColorIntensity(f->aubHatchFore)]);
    EXPECT_EQ(f->ulBrush, 0x85000001u);
    EXPECT_EQ(f->lpCurPattern, f->lpHatchPattern);
    // No record here sets a rop, so the default of 0x88 stays in effect.
    EXPECT_EQ(f->ubRopEffective, 0x88);
}

TEST_F(RasterInterpTest, ImagesDrawAtThePenAndAnUnknownDepthEndsThePage) {
    const DLBytes image = DL(DL_Image, {0, 1, 0, 0, 2, 8, 2, 8}, {0xF0, 0, 0, 0, 0x0F, 0, 0, 0});
    Run(Cat({DL(DL_SetRop, {0xCC}), DL(DL_SetY, {3}), DL(DL_SetX, {20}), image, DL(DL_SetY, {50})}));
    // The two rows are 0xF0 and 0x0F, so the left half is black in the first and the right half in
    // the second, starting at column 28 and row 7 of the frame.
    for (uint32_t x = 0; x < 8; ++x) {
        EXPECT_EQ(Pixel(kOriginX + 20 + x, kOriginY + 3), x < 4) << x;
        EXPECT_EQ(Pixel(kOriginX + 20 + x, kOriginY + 4), x >= 4) << x;
    }
    EXPECT_EQ(f->usCurY, kOriginY + 50) << "interpretation goes on after the image";

    // SetY, the 13-byte image header without data, and SetY again. The second SetY is never
    // interpreted, yet its bytes must be cleared with the rest.
    const size_t size = 3 + 13 + 3;
    Run(Cat({DL(DL_SetY, {7}), DL(DL_Image, {0, 99, 0, 0, 2, 8, 2, 8}), DL(DL_SetY, {9})}));
    EXPECT_EQ(f->usCurY, kOriginY + 7) << "the rest of the buffer is dropped";
    EXPECT_EQ(std::count(f->lpDLBuffer, f->lpDLBuffer + size, 0), long(size)) << "and cleared";
}

// An image whose pixel data would run past the end of the display list is
// refused: nothing of it is drawn and the interpretation ends there.
TEST_F(RasterInterpTest, ImageRunningPastTheBufferEndsThePage) {
    const DLBytes image = DL(DL_Image, {0, 1, 0, 0, 2, 8, 2, 8}, {0xF0, 0, 0, 0, 0x0F, 0, 0, 0});
    // The image has 8 bytes of pixels and its header stays whole in every case. Up to a cut of 4
    // the first row is still complete, but not even that row may be drawn.
    for (size_t cut = 1; cut < 8; ++cut) {
        DLBytes page = Cat({DL(DL_SetRop, {0xCC}), DL(DL_SetY, {3}), DL(DL_SetX, {20}), image});
        page.resize(page.size() - cut);
        ResetPage();
        Run(page);
        EXPECT_EQ(Committed(), 0) << "cut " << cut;
        // The records ahead of the image have taken effect; only the image is refused.
        EXPECT_EQ(f->usCurY, kOriginY + 3) << "cut " << cut;
    }
}

TEST_F(RasterInterpTest, EmptyBufferSavesTheRegisters) {
    // A stale value that an empty but fresh page must overwrite: the registers are set to the
    // origin and saved even when there is no record to read.
    f->usCurY = 99;
    Run({});
    EXPECT_EQ(f->usCurY, kOriginY);
    EXPECT_EQ(f->ubRop, 0x88);
    EXPECT_EQ(f->bVectorPath, 0);
}

}  // namespace
