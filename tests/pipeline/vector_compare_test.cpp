// The same display list printed through the vector path (emulation code 0)
// and through the raster path (emulation code 1) gives the same page once
// decoded: rectangles, spans, glyphs, bitmaps, images, brushes and lines
// under many ROP3 codes. The differences kept on purpose are listed in
// docs/vector-path.md and have cases of their own below.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline/dlrecord.h"
#include "tests/common/fixture.h"
#include "tests/common/vector_job.h"

namespace {

// The left operand is taken by value, so appending never changes the caller's list and calls can
// be chained.
DLBytes operator+(DLBytes a, const DLBytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Repeatable pseudo-random bytes: the same seed gives the same data on every run, so a failing
// case can be reproduced. The arithmetic wraps at 32 bits by design, and bits 16 to 23 are used
// because the low bits of such a generator repeat quickly.
DLBytes Pattern(size_t n, uint32_t seed) {
    DLBytes b(n);
    uint32_t s = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        s = s * 1103515245u + 12345u;
        b[i] = uint8_t(s >> 16);
    }
    return b;
}

// Takes y before x, as do Rect and the records they build. Line below takes x first, so the
// arguments are easy to swap.
DLBytes At(int y, int x) { return DL(DL_SetY, {y}) + DL(DL_SetX, {x}); }
DLBytes RopBrush(int rop, uint32_t brush) { return DL(DL_SetRopBrush, {rop, brush}); }
DLBytes Rect(int y, int x, int rows, int width) { return At(y, x) + DL(DL_FillRect, {rows, width}); }

// A black background of stripes for the ROP3 codes to combine with.
DLBytes Background() {
    // Bars in both directions leave black and white areas under whatever is drawn later, so a ROP3
    // code that reads the destination meets both values.
    DLBytes d = RopBrush(0xF0, 0x81000000);
    for (int i = 0; i < 12; ++i) d = d + Rect(100 + 37 * i, 90, 17, 1400);
    for (int i = 0; i < 10; ++i) d = d + Rect(80, 100 + 131 * i, 500, 40);
    return d;
}

// Rows are padded to 32 bits: width 45 takes (45 + 31) / 32 * 4 = 8 bytes. The data must have
// exactly rows * stride bytes to match the record's header.
DLBytes Glyph(int id, int rows, int width, uint32_t seed) {
    const int stride = (width + 31) / 32 * 4;
    return DL(DL_DefineGlyph, {0, id, rows, width}, Pattern(size_t(rows) * stride, seed));
}

// The skipped pixels are part of the stored row, so they count towards the stride: skip 200 with
// width 17 needs 248 / 32 * 4 = 28 bytes in integer arithmetic.
DLBytes Bitmap(int skip, int rows, int width, uint32_t seed) {
    const int stride = (skip + width + 31) / 32 * 4;
    return DL(DL_Bitmap, {skip, 0, 0, 0, rows, width, 0}, Pattern(size_t(rows) * stride, seed));
}

// The palette bytes go in front of the pixels, and the caller must pass them to suit the depth.
// Only the 1-bit form counts the skip in its row size. All rows are padded to 4 bytes: 41 pixels
// of 4 bits take 24 bytes, 50 pixels of 8 bits take 52.
DLBytes Image(int depth, int palette, int flags, int srcRows, int srcWidth, int dstRows, int dstWidth, int skip,
              const DLBytes& paletteBytes, uint32_t seed) {
    // A 24-bit image is recorded as a bare header: palette bytes and seed are ignored.
    if (depth == 24) return DL(DL_Image, {skip, depth, palette, flags, srcRows, srcWidth, dstRows, dstWidth});
    size_t rowBytes = depth == 1 ? (skip + srcWidth + 31) / 32 * 4
                      : depth == 4 ? (4 * srcWidth + 31) / 32 * 4
                                   : (srcWidth + 3) / 4 * 4;
    return DL(DL_Image, {skip, depth, palette, flags, srcRows, srcWidth, dstRows, dstWidth},
              paletteBytes + Pattern(rowBytes * srcRows, seed));
}

// Sixteen entries of 4 bytes. The first byte rises while the second falls (entry 1 is 17, 242, 9,
// 0), so the result depends on how the channels are weighed, not on a plain grey ramp.
DLBytes Greys16() {
    DLBytes p;
    for (int i = 0; i < 16; ++i) p = p + DLBytes{uint8_t(i * 17), uint8_t(255 - i * 13), uint8_t(i * 9), 0};
    return p;
}

DLBytes Line(int x, int y) { return DL(DL_Line, {x, y}); }

// One display list, printed as a page of its own. The resolution stays at 600 unless a case sets
// it.
struct Case {
    std::string name;
    DLBytes dl;
    uint32_t dpi = 600;
};

// Builds the lists once, and both paths then print the same bytes. Each list selects its own ROP
// and brush before drawing, so cases can be added or reordered without affecting one another.
std::vector<Case> Cases() {
    std::vector<Case> c;
    c.push_back({"rectangles", RopBrush(0xF0, 0x81000000) + Rect(40, 30, 20, 300) + At(70, 500) +
                                   DL(DL_FillRect8, {9, 200}) + At(90, 700) + DL(DL_SetHeight, {120}) +
                                   DL(DL_Column) + DL(DL_Column) + DL(DL_Column) + DL(DL_Column) +
                                   Rect(0, 0, 1, 1) + Rect(250, 4900, 30, 28)});
    {
        // Runs of spans: short and long forms, groups broken by row jumps
        // and band ends, a span above the previous one.
        DLBytes d = RopBrush(0xF0, 0x81000000) + At(120, 100) + DL(DL_SetX2, {160});
        // The two steps repeat after 5 and 7 spans, so no pair of steps occurs twice within these
        // 20.
        for (int i = 0; i < 20; ++i) d = d + DL(DL_SpanStep, {(i % 5) - 2, (i % 7) - 3});
        // DL_Span moves down a row by itself, as the 20 spans over rows 120 .. 139 further down
        // show. The DL_AddY values come on top of that step.
        d = d + DL(DL_AddY, {3}) + DL(DL_Span) + DL(DL_AddY, {4}) + DL(DL_Span);
        // A width of 2200 is far too wide for the short form. The span from 10 to 20 then starts
        // well left of the last end, and the step of -6 goes back up the page.
        d = d + DL(DL_SetX, {2000}) + DL(DL_SetX2, {4200}) + DL(DL_Span) + DL(DL_SetX, {10}) + DL(DL_SetX2, {20}) +
            DL(DL_Span) + DL(DL_AddY, {-6}) + DL(DL_Span);
        d = d + At(120, 300) + DL(DL_SetX2, {340});  // rows 120 .. 139 cross the band end at 128
        for (int i = 0; i < 20; ++i) d = d + DL(DL_Span);
        d = d + DL(DL_SetX2, {5}) + DL(DL_Span);  // right of X2: nothing
        c.push_back({"spans", d});
    }
    {
        // Glyph 12 is drawn without ever being defined, and glyph 7 is defined again at a smaller
        // size after it was used. Both paths must treat the missing glyph alike and draw the new
        // shape of 7, not a cached old one.
        DLBytes d = RopBrush(0xCC, 0x81000000) + Glyph(7, 40, 45, 1) + Glyph(4095, 20, 64, 2) + At(200, 100) +
                    DL(DL_DrawGlyph, {7}) + DL(DL_MoveDrawGlyph, {0, 4095, 50, 100}) +
                    DL(DL_DrawGlyphMove, {0, 60, -80}) + DL(DL_DrawGlyph, {7}) + DL(DL_DrawGlyph, {12}) +
                    Glyph(7, 10, 10, 3) + DL(DL_MoveDrawGlyph, {0, 7, 0, 120}) + DL(DL_DrawGlyphMove, {0, 0, 0});
        c.push_back({"glyphs", d});
    }
    // The skips cover 0, part of a byte (5), one bit short of a 32-bit word (31) and many whole
    // bytes (200).
    c.push_back({"bitmaps with skips", RopBrush(0xCC, 0x81000000) + At(30, 40) + Bitmap(5, 200, 70, 4) +
                                           At(60, 400) + Bitmap(31, 300, 333, 5) + At(500, 1000) +
                                           Bitmap(0, 1, 1, 6) + At(700, 8) + Bitmap(200, 65, 17, 7)});
    {
        // Two palette entries of 4 bytes each. Swapping them reverses the meaning of the 1-bit
        // pixels, so the next images test both orders.
        const DLBytes bw = {255, 255, 255, 0, 0, 0, 0, 0};
        const DLBytes wb = {0, 0, 0, 0, 255, 255, 255, 0};
        DLBytes d = RopBrush(0xCC, 0x81000000);
        d = d + At(20, 20) + Image(1, 0, 0, 50, 60, 50, 60, 3, {}, 8);           // direct
        d = d + At(20, 200) + Image(1, 1, 0, 50, 60, 50, 60, 0, bw, 9);          // white then black
        d = d + At(20, 400) + Image(1, 1, 0, 50, 60, 50, 60, 0, wb, 10);         // black then white
        // 10 x 30 pixels grow to 25 x 75, a factor of 2.5, so source pixels cannot all become
        // equally large.
        d = d + At(20, 600) + Image(1, 1, 0, 30, 10, 75, 25, 0, bw, 11);         // scaled
        d = d + At(120, 20) + Image(1, 0, 1, 40, 100, 40, 100, 0, {}, 12);       // rotated
        d = d + At(120, 300) + Image(1, 0, 2, 40, 100, 40, 100, 0, {}, 13);      // mirrored
        d = d + At(300, 20) + Image(4, 0, 0, 30, 41, 90, 100, 0, Greys16(), 14);
        d = d + At(300, 300) + Image(8, 0, 0, 33, 50, 66, 77, 0, {}, 15);
        d = d + At(300, 600) + Image(8, 0, 1, 33, 50, 66, 77, 0, {}, 16);
        d = d + At(500, 20) + Image(24, 0, 0, 3, 3, 3, 3, 0, {}, 17);
        c.push_back({"images", d});
    }
    {
        // Stripes underneath show whether a pattern's white parts cover the page or let it
        // through.
        DLBytes d = Background();
        d = d + RopBrush(0xF0, 0x81800000) + Rect(60, 60, 200, 300);
        d = d + RopBrush(0xF0, 0x81400000) + Rect(300, 60, 200, 300) + RopBrush(0xF0, 0x81800000) +
            Rect(300, 400, 100, 100);  // the grey pattern again: selected, not defined
        d = d + DL(DL_SetHatchBrush, {0x85000002, 0x00000000, 0x00FFFFFF}) + Rect(60, 400, 200, 300);
        d = d + DL(DL_SetHatchBrush, {0x85000005, 0x00404040, 0x00FFFFFF}) + Rect(60, 800, 200, 300);
        // The brush is defined from 128 bytes of data first and selected by the same number
        // afterwards.
        d = d + DL(DL_DefineBrush, {0, 0x91000003}, Pattern(128, 18)) + DL(DL_SetBrush, {0x91000003}) +
            Rect(300, 800, 200, 300);
        d = d + DL(DL_SetRopBrush, {0x5A, 0x86000000}) + Rect(600, 100, 50, 500);
        d = d + DL(DL_SetRopBrush, {0xF0, 0x87000000}) + Rect(700, 100, 50, 500);
        d = d + DL(DL_SetRopBrush, {0xF0, 0x87FFFFFF}) + Rect(110, 100, 20, 500);
        d = d + DL(DL_SetRopBrush, {0xF0, 0x91000044}) + Rect(110, 700, 20, 500);  // never defined
        c.push_back({"brushes", d});
    }
    {
        DLBytes d = RopBrush(0xF0, 0x81000000) + At(400, 400);
        d = d + Line(900, 700) + Line(420, 100) + Line(100, 900) + Line(400, 410) + Line(1500, 402);
        d = d + DL(DL_LineTo, {200, 600}) + DL(DL_LineToRel, {50, -30}) + DL(DL_LineToRel, {0, 60}) +
            DL(DL_LineToRel, {40, 0});
        // The ends at x = -40 and y = 20000 lie off the page, so both paths have to cut these
        // lines at the same pixels.
        d = d + At(600, 50) + Line(50, 1000) + Line(1200, 600) + Line(-40, 1500) + Line(800, 20000);
        // Each style starts 40 rows below the one before, and its line ends shift with it.
        for (int style = 1; style <= 5; ++style)
            d = d + DL(DL_SetLineStyle, {style}) + At(1000 + 40 * style, 100) + Line(1600, 1100 + 40 * style) +
                Line(2000, 1600 + 80 * style) + Line(140, 1900 + 80 * style);
        d = d + DL(DL_SetLineStyle, {1}) + DL(DL_SetStylePhase, {20}) + At(1700, 100) + Line(900, 1700);
        // Style 0 is set again before the grey lines, so the dashes above do not carry over.
        d = d + RopBrush(0xF0, 0x81800000) + DL(DL_SetLineStyle, {0}) + At(1800, 100) + Line(1200, 2100) +
            Line(1300, 1800) + Line(100, 2100);
        c.push_back({"lines", d});
    }
    // A ROP3 code is a truth table over pattern, source and destination. The list has codes that
    // need one input (0xF0, 0xCC, 0xAA), codes that need none (0x00, 0xFF) and codes that mix all
    // three (0xB8, 0xE2).
    for (int rop : {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x5A, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xB8, 0xBB, 0xC0, 0xCC,
                    0xDD, 0xE2, 0xEE, 0xF0, 0xFA, 0xFF, 0x0F, 0xA5, 0x6C}) {
        DLBytes d = Background() + Glyph(9, 60, 70, unsigned(rop));
        // The grey brush, the pseudo-random glyph and bitmap bits and the striped background vary
        // independently, so many combinations of the three inputs occur in one page.
        d = d + RopBrush(rop, 0x81800000) + Rect(60, 60, 200, 300) + At(100, 500) + DL(DL_DrawGlyph, {9}) +
            At(100, 700) + Bitmap(7, 150, 200, unsigned(rop) + 1) + At(300, 100) + DL(DL_SetX2, {600});
        for (int i = 0; i < 30; ++i) d = d + DL(DL_Span);
        d = d + At(100, 1000) + Image(8, 0, 0, 20, 20, 60, 60, 0, {}, unsigned(rop) + 2);
        // The solid brush repeats the code with a constant pattern, for a rectangle and for lines.
        d = d + RopBrush(rop, 0x81000000) + Rect(400, 60, 40, 300) + At(450, 60);
        // Lines under 0x55 invert pen pairs as a whole on the raster path
        // (a kept difference).
        if (rop != 0x55) d = d + Line(60, 600) + Line(900, 450) + Line(1400, 520);
        c.push_back({"rop " + std::to_string(rop), d});
    }
    {
        // 1200 dpi: spans whose start lies more than 8191 pixels left of the
        // previous span's end, and a span wider than 8191 pixels.
        DLBytes d = RopBrush(0xF0, 0x81000000) + At(300, 9000) + DL(DL_SetX2, {9050}) + DL(DL_Span) +
                    DL(DL_SetX, {100}) + DL(DL_SetX2, {140}) + DL(DL_Span) + DL(DL_SetX2, {9500}) + DL(DL_Span) +
                    DL(DL_SetX, {9400}) + DL(DL_Span);
        // The second span starts at 100 after an end at 9050, a move of -8950. The third runs from
        // 100 to 9500, so its width of 9400 splits into 8191 + 1209. Coordinates this large are
        // why the case sets 1200 dpi.
        c.push_back({"1200 dpi spans", d, 1200});
    }
    return c;
}

class VectorCompare : public PlatformTest {};

TEST_F(VectorCompare, VectorPagesEqualRasterPages) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        // The first option is the emulation code, the only difference between the two jobs.
        const std::vector<uint8_t> vector = PrintDisplayLists({c.dl}, {0, c.dpi});
        const std::vector<uint8_t> raster = PrintDisplayLists({c.dl}, {1, c.dpi});
        const std::vector<DecodedPage> v = DecodePages(vector), r = DecodePages(raster);
        // Fatal, because the pages are indexed next. It ends the whole test, whereas a differing
        // page only marks its case and lets the others run.
        ASSERT_EQ(v.size(), 1u) << vector.size() << " bytes";
        ASSERT_EQ(r.size(), 1u);
        // Two empty pages would compare equal, so the reference must have some ink.
        EXPECT_GT(PageImage(r[0]).Black(), 0u);
        EXPECT_TRUE(SamePage(v[0], PageImage(r[0])));
    }
}

}  // namespace
