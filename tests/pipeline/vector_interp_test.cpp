// The vector interpreter in whole jobs: records consumed by their own
// length, the glyph cache kept in one polarity for both paths, patterns
// defined once per job or at every selection, and pages whose translation
// fails part-way drawn on the raster path instead of leaving half drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pipeline/dlrecord.h"
#include "platform/testctl.h"
#include "tests/common/fixture.h"
#include "tests/common/vector_job.h"

namespace {

// Appends to its own copy of the left operand, leaving the caller's list as it was.
DLBytes operator+(DLBytes a, const DLBytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
DLBytes At(int y, int x) { return DL(DL_SetY, {y}) + DL(DL_SetX, {x}); }
// Sets one bit in each byte, moving right by one pixel from byte to byte. Bytes that only pad a
// row to 32 bits get a bit too, so reading past the glyph's width would add ink.
DLBytes Glyph(int id, int rows, int width) {
    DLBytes bits(size_t(rows) * ((width + 31) / 32 * 4));
    for (size_t i = 0; i < bits.size(); ++i) bits[i] = uint8_t(0x80 >> (i % 8));
    return DL(DL_DefineGlyph, {0, id, rows, width}, bits);
}
// No drawing, but enough bytes to send the page the raster way.
DLBytes Padding() {
    // The loop may overshoot by less than one record, hence the extra room reserved. The size ends
    // at 0x80000 or just above, the limit the corpus test stays below.
    const DLBytes nop = DL(DL_Nop70, {0});
    DLBytes d;
    d.reserve(0x80000 + nop.size());
    while (d.size() < 0x80000) d.insert(d.end(), nop.begin(), nop.end());
    return d;
}

// Counts lines, not hits, and matches any part of a line: "glyph 3" would also find glyph 30, so
// choose ids with that in mind.
size_t Count(const std::vector<std::string>& dump, const std::string& what) {
    return size_t(std::count_if(dump.begin(), dump.end(),
                                [&](const std::string& l) { return l.find(what) != std::string::npos; }));
}

class VectorInterp : public PlatformTest {};

// Positions prove the parsing. From (100, 100) the first glyph record moves by 10 rows and 20
// columns, then draws at x 120, y 110. The second draws at that same place, then moves by 5 and 7,
// so the rectangle must land at x 127, y 115. A record read with the wrong length would shift or
// lose these commands.
TEST_F(VectorInterp, RecordsAreConsumedByTheirLength) {
    // After these, a rectangle at a known place: the records must not be
    // read into each other.
    const DLBytes dl = DL(DL_SetRopBrush, {0xCC, 0x81000000}) + Glyph(3, 8, 8) + At(100, 100) +
                       DL(DL_MoveDrawGlyph, {0, 3, 10, 20}) + DL(DL_DrawGlyphMove, {0, 5, 7}) +
                       DL(DL_SetHatchBrush, {0x85000001, 0, 0x00FFFFFF}) + DL(DL_SetRopBrush, {0xF0, 0x81000000}) +
                       DL(DL_FillRect, {4, 30});
    std::vector<std::string> dump;
    const std::vector<DecodedPage> pages = DecodePages(PrintDisplayLists({dl}, {}), &dump);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(Count(dump, "vector select glyph 3"), 2u);
    EXPECT_EQ(Count(dump, "vector rectangle (120, 110) 8 x 8"), 2u) << "moved, then drawn; drawn, then moved";
    EXPECT_EQ(Count(dump, "vector rectangle (127, 115) 30 x 4"), 1u);
    EXPECT_EQ(Count(dump, "vector define pattern 0x85000001"), 1u);
}

TEST_F(VectorInterp, GlyphsKeepOnePolarityForBothPaths) {
    // Defined on a vector page, drawn on a raster page of the same job.
    const DLBytes first = DL(DL_SetRopBrush, {0xCC, 0x81000000}) + Glyph(5, 16, 16) + At(50, 50) +
                          DL(DL_DrawGlyph, {5});
    // The glyph is not defined again here, so the raster page depends on what the first page left
    // in the cache. Inverted bits would make the two pages differ.
    const DLBytes second = DL(DL_SetRopBrush, {0xCC, 0x81000000}) + At(50, 50) + DL(DL_DrawGlyph, {5}) + Padding();
    std::vector<std::string> dump;
    const std::vector<DecodedPage> pages = DecodePages(PrintDisplayLists({first, second}, {}), &dump);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_GE(Count(dump, "vector define glyph 5"), 1u);
    EXPECT_GE(Count(dump, "TZPL band"), 1u) << "the second page went the raster way";
    EXPECT_TRUE(SamePage(pages[1], PageImage(pages[0])));
    // The glyph is 16 pixels wide, so 2 of the 4 stored bytes in each row are visible: 16 rows * 2
    // = 32 black pixels.
    EXPECT_EQ(PageImage(pages[0]).Black(), 16u * 2) << "one pixel in every byte of the glyph's rows";
}

TEST_F(VectorInterp, PatternsAreDefinedOncePerJobOrAtEverySelection) {
    // Each page selects the grey brush twice and the hatch twice, once through DL_SetHatchBrush
    // and once through DL_SetBrush. Over two pages that makes 4 selections of each, but 1
    // definition of the grey against 4 of the hatch.
    const DLBytes page = DL(DL_SetRopBrush, {0xF0, 0x81800000}) + At(10, 10) + DL(DL_FillRect, {10, 10}) +
                         DL(DL_SetRopBrush, {0xF0, 0x81800000}) + DL(DL_FillRect, {10, 10}) +
                         DL(DL_SetHatchBrush, {0x85000003, 0, 0x00FFFFFF}) + DL(DL_FillRect, {10, 10}) +
                         DL(DL_SetBrush, {0x85000003}) + DL(DL_FillRect, {10, 10});
    std::vector<std::string> dump;
    ASSERT_EQ(DecodePages(PrintDisplayLists({page, page}, {}), &dump).size(), 2u);
    EXPECT_EQ(Count(dump, "vector define pattern 0x81800000"), 1u) << "grey: once per job";
    EXPECT_EQ(Count(dump, "vector select pattern 0x81800000"), 4u);
    EXPECT_EQ(Count(dump, "vector define pattern 0x85000003"), 4u) << "hatch: at every selection";
    EXPECT_EQ(Count(dump, "vector define pattern 0x81000000"), 1u) << "the start brush of every page";
}

// Takes the raster page as reference, then prints the same list with the allocation failure set to
// a different point each time. Wherever it strikes, there must be exactly one page, equal to the
// reference, with no vector remains on it.
TEST_F(VectorInterp, FailedTranslationsFallBackToTheRasterPath) {
    const DLBytes dl = DL(DL_SetRopBrush, {0xCC, 0x81000000}) + Glyph(9, 40, 40) + At(30, 30) +
                       DL(DL_DrawGlyph, {9}) + DL(DL_SetRopBrush, {0xF0, 0x81800000}) + At(100, 100) +
                       DL(DL_FillRect, {50, 400}) + DL(DL_Line, {900, 700});
    const std::vector<DecodedPage> want = DecodePages(PrintDisplayLists({dl}, {1}));
    ASSERT_EQ(want.size(), 1u);
    int fellBack = 0;
    for (int n = 1; n <= 30; ++n) {
        SCOPED_TRACE(n);
        // The debug strings pile up over the whole test, so only growth during this job counts as
        // a sign of falling back.
        const size_t before = PkTestDebugStrings().size();
        std::vector<std::string> dump;
        const std::vector<DecodedPage> got = DecodePages(PrintDisplayLists({dl}, {.iFailAllocAtPageEnd = n}), &dump);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_TRUE(SamePage(got[0], PageImage(want[0])));
        fellBack += PkTestDebugStrings().size() > before;
    }
    // The page comparison would also pass if no failure ever struck, so this makes sure that
    // several of the 30 runs did take the fallback.
    EXPECT_GT(fellBack, 3);
}

}  // namespace
