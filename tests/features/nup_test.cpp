// N-up placement: the cell origin of every logical page for each layout,
// page order and orientation, and the 2-up scale.
#include <set>
#include <utility>

#include "features/nup.h"
#include "tests/features/feature_fixture.h"

namespace {

class NupTest : public FeatureTest {
protected:
    // Sets all the inputs anew on each call, because GetNupValues writes to the frame too: a page
    // count it does not know is replaced by 1. k counts from 0, the pages already on the sheet.
    // The result is row first, then column, like the last two numbers of the table.
    std::pair<int, int> Origin(uint16_t n, uint32_t order, uint16_t sheetOrient, uint16_t orient,
                               uint16_t k) {
        f->usPagesPerSheet = n;
        f->ulNupOrder = order;
        f->usSheetOrientation = sheetOrient;
        f->usOrientation = orient;
        f->usSheetPageCount = k;
        GetNupValues(f);
        return {f->usOriginY, f->usOriginX};
    }
};

TEST_F(NupTest, CellOriginsByLayoutOrderAndOrientation) {
    // An origin is the margin plus whole cells. At 4-up on Letter a cell is 2464 x 3200, so the
    // second column is at 56 + 2464 = 2520 and the second row at 70 + 3200 = 3270. Landscape rows
    // are negative: -56 - 3200 = -3256. At 9-up the last column is at 33 + 2 * 1642 = 3317, and at
    // 16-up the last row at 62 + 3 * 1600 = 4862. The second half of A4 lies 3407 below the first,
    // half of 6814.
    struct Case {
        const char* name;
        uint16_t paper, dpi, n;
        uint32_t order;
        uint16_t sheetOrient, orient, k;
        int y, x;
    } cases[] = {
        // Letter at 600 dpi: frame 4928 x 6400; 4-up margins 56, 70.
        {"4-up first page", 1, 600, 4, 0, 0, 0, 0, 70, 56},
        {"4-up second page, right", 1, 600, 4, 0, 0, 0, 1, 70, 2520},
        {"4-up third page, below", 1, 600, 4, 0, 0, 0, 2, 3270, 56},
        {"4-up fourth page", 1, 600, 4, 0, 0, 0, 3, 3270, 2520},
        {"4-up order 1 goes down first", 1, 600, 4, 1, 0, 0, 1, 3270, 56},
        {"4-up order 2 starts top right", 1, 600, 4, 2, 0, 0, 0, 70, 2520},
        {"4-up order 2 then top left", 1, 600, 4, 2, 0, 0, 1, 70, 56},
        {"4-up order 3 goes down the right", 1, 600, 4, 3, 0, 0, 1, 3270, 2520},
        {"4-up order outside 0..3 as order 0", 1, 600, 4, 7, 0, 0, 1, 70, 2520},
        {"4-up at 300 dpi halves the margins", 1, 300, 4, 0, 0, 0, 0, 35, 28},
        {"4-up at 300 dpi last cell", 1, 300, 4, 0, 0, 0, 3, 1635, 1260},
        {"4-up landscape first", 1, 600, 4, 0, 1, 1, 0, -56, 46},
        {"4-up landscape second", 1, 600, 4, 0, 1, 1, 1, -3256, 46},
        {"4-up landscape third", 1, 600, 4, 0, 1, 1, 2, -56, 2510},
        {"4-up landscape at 300 dpi", 1, 300, 4, 0, 1, 1, 0, -28, 23},
        {"4-up landscape page on portrait sheet", 1, 600, 4, 0, 0, 1, 1, -3256, 2510},
        {"4-up portrait page on landscape sheet", 1, 600, 4, 0, 1, 0, 1, 70, 56},
        // 9-up: margins 33, 42 (landscape 32, -42); cells 1642 x 2133.
        {"9-up centre", 1, 600, 9, 0, 0, 0, 4, 2175, 1675},
        {"9-up order 1", 1, 600, 9, 1, 0, 0, 1, 2175, 33},
        {"9-up order 2", 1, 600, 9, 2, 0, 0, 0, 42, 3317},
        {"9-up order 3 last", 1, 600, 9, 3, 0, 0, 8, 4308, 33},
        {"9-up landscape", 1, 600, 9, 0, 1, 1, 1, -2175, 32},
        {"9-up landscape page on portrait sheet", 1, 600, 9, 0, 0, 1, 0, -4308, 32},
        // 16-up: margins 48, 62; cells 1232 x 1600.
        {"16-up last", 1, 600, 16, 0, 0, 0, 15, 4862, 3744},
        {"16-up order 1", 1, 600, 16, 1, 0, 0, 1, 1662, 48},
        {"16-up order 2", 1, 600, 16, 2, 0, 0, 0, 62, 3744},
        {"16-up order 3", 1, 600, 16, 3, 0, 0, 12, 62, 48},
        {"16-up landscape", 1, 600, 16, 0, 1, 1, 5, -1662, 1280},
        {"16-up portrait page on landscape sheet", 1, 600, 16, 0, 1, 0, 1, 3262, 48},
        // 2-up: A4 scale 67, offsets 109 and 64; Letter offsets 64 and 466.
        {"2-up A4 first half", 5, 600, 2, 0, 0, 0, 0, 109, 64},
        {"2-up A4 second half", 5, 600, 2, 0, 0, 0, 1, 3516, 64},
        {"2-up A4 order 2", 5, 600, 2, 2, 0, 0, 0, 3516, 64},
        {"2-up A4 landscape", 5, 600, 2, 0, 1, 1, 0, -109, 64},
        {"2-up A4 landscape second", 5, 600, 2, 0, 1, 1, 1, -3516, 64},
        {"2-up landscape page on portrait sheet", 5, 600, 2, 0, 0, 1, 1, -109, 64},
        {"2-up Letter", 1, 600, 2, 0, 0, 0, 1, 3264, 466},
        {"1-up", 1, 600, 1, 0, 0, 0, 0, 0, 0},
        {"1-up landscape", 1, 600, 1, 3, 0, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Paper and resolution change between cases, and the origins are computed from them, so
        // they are set before Origin.
        SetPaper(c.paper, c.dpi);
        EXPECT_EQ(Origin(c.n, c.order, c.sheetOrient, c.orient, c.k), std::make_pair(c.y, c.x));
    }
}

TEST_F(NupTest, EveryOrderPlacesTheSheetsPagesInDistinctCells) {
    for (uint16_t n : {2, 4, 9, 16}) {
        for (uint32_t order = 0; order < 4; ++order) {
            for (uint16_t orient : {0, 1}) {
                SCOPED_TRACE(testing::Message() << n << "-up order " << order << " orient "
                                                << orient);
                // A set drops duplicates, so it reaches n entries only if no two pages share a
                // cell. This finds collisions in orders and positions that the table above does
                // not list.
                std::set<std::pair<int, int>> cells;
                for (uint16_t k = 0; k < n; ++k) cells.insert(Origin(n, order, 0, orient, k));
                EXPECT_EQ(cells.size(), n);
            }
        }
    }
}

TEST_F(NupTest, InvalidCountBecomesOnePage) {
    SetPaper(1, 600);
    for (uint16_t n : {0, 3, 5, 17}) {
        // The index 1 would be a second cell in a layout with several pages; the origin of zero
        // shows that no cell was chosen.
        EXPECT_EQ(Origin(n, 0, 0, 0, 1), std::make_pair(0, 0));
        EXPECT_EQ(f->usPagesPerSheet, 1);
    }
}

TEST_F(NupTest, BookletAlternatesSecondAndFirstHalf) {
    SetPaper(5, 600);
    f->usBooklet = 1;
    // Without its store the booklet is off and the job prints one page a sheet.
    EXPECT_EQ(Origin(1, 0, 0, 0, 0), std::make_pair(0, 0));
    // The placement asks only whether a store is there, so a made-up handle is enough as long as
    // nothing reads from it.
    f->hBookletStore = reinterpret_cast<HANDLE>(1);
    // The half depends on whether k is even or odd, not on the page count: with 1, 2 or 4 pages a
    // sheet, an even k gives row 3516 and an odd one row 109.
    EXPECT_EQ(Origin(1, 0, 0, 0, 0), std::make_pair(3516, 64));
    EXPECT_EQ(Origin(1, 0, 0, 0, 1), std::make_pair(109, 64));
    EXPECT_EQ(Origin(2, 0, 0, 0, 2), std::make_pair(3516, 64));
    EXPECT_EQ(Origin(4, 0, 0, 0, 3), std::make_pair(109, 64));
    // The made-up handle must not be left in the frame, where later code could take it for a real
    // one.
    f->hBookletStore = nullptr;
}

TEST(NupScaleTest, TwoUpScaleAndOffsets) {
    // The scale is in percent, rounded down; offL lies along the long side and offS along the
    // short one. The side that limits the scale gets the margin and the other is centred. For
    // Letter, 62 percent of 6400 is 3968, and (4900 - 3968) / 2 = 466. For A4, 67 percent of 4760
    // is 3189, and (3407 - 3189) / 2 = 109.
    struct Case {
        uint16_t a, b, dpi, scale, offL, offS;
    } cases[] = {
        {6814, 4760, 600, 67, 109, 64},   // A4
        {4760, 6814, 600, 67, 109, 64},   // either order of the sides
        {6400, 4900, 600, 62, 64, 466},   // Letter
        {3407, 2380, 300, 67, 54, 32},    // A4 at 300 dpi: margin 32
        {12800, 9800, 1200, 62, 128, 932},  // Letter at 1200 dpi: margin 128
        {0, 0, 600, 0, 0, 0},             // no paper: no layout
    };
    for (const auto& c : cases) {
        // Filled with a value that no case expects, so that the zeros for missing paper prove the
        // offsets were written.
        uint16_t offL = 0xFFFF, offS = 0xFFFF;
        EXPECT_EQ(MCGet2NUP_SCALE(c.a, c.b, &offL, &offS, c.dpi), c.scale) << c.a << "x" << c.b;
        EXPECT_EQ(offL, c.offL);
        EXPECT_EQ(offS, c.offS);
    }
    // A caller that wants only the scale may pass null for both offsets.
    EXPECT_EQ(MCGet2NUP_SCALE(6814, 4760, nullptr, nullptr, 600), 67);
    EXPECT_EQ(Get2NUP_SCALE(4928, 6400), 62);
    EXPECT_EQ(Get2NUP_SCALE(6400, 4928), 62);
    // One side of zero is enough for there to be no layout.
    EXPECT_EQ(Get2NUP_SCALE(0, 6400), 0);
}

}  // namespace
