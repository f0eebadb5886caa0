// Booklet: the imposition of the stored pages on the sides, the position of
// portrait pages in their half, and the end of the job.
#include "features/booklet.h"
#include "tests/common/pipeline_recorder.h"
#include "tests/features/store_builder.h"

namespace {

using Sides = std::vector<std::pair<uint32_t, uint32_t>>;

TEST(BookletImpositionTest, SidesOfTheBooklet) {
    // Each pair is the first and second page of a side, and 0 is a blank half. The page count is
    // rounded up to a multiple of four and halved to give the sides. Five pages take eight places
    // on four sides: 8 pairs with 1, 2 with 7, 6 with 3 and 4 with 5, and the places 6 to 8 turn
    // into 0.
    struct Case {
        uint32_t pages;
        Sides sides;
    } cases[] = {
        {8, {{8, 1}, {2, 7}, {6, 3}, {4, 5}}},
        {5, {{0, 1}, {2, 0}, {0, 3}, {4, 5}}},
        {9, {{0, 1}, {2, 0}, {0, 3}, {4, 9}, {8, 5}, {6, 7}}},
        {4, {{4, 1}, {2, 3}}},
        {1, {{0, 1}, {0, 0}}},
        {0, {}},
    };
    for (const Case& c : cases) {
        Sides got;
        for (uint32_t k = 0; k < BookletSideCount(c.pages); ++k) {
            uint32_t first, second;
            BookletSide(c.pages, k, &first, &second);
            got.emplace_back(first, second);
        }
        EXPECT_EQ(got, c.sides) << c.pages << " pages";
    }
}

class BookletTest : public FeatureTest {
protected:
    void SetUp() override {
        FeatureTest::SetUp();
        // The base set-up allocates f, so these settings can only follow it.
        f->usBooklet = 1;
        f->usPagesPerSheet = 2;
    }
    // The pipeline marks the job header written with the first sheet.
    static void HeaderWritten() { lpFrame->bJobHeaderWritten = 1; }
};

TEST_F(BookletTest, SidesCarryTheirPagesInOrder) {
    PipelineRecorder rec;
    rec.onEndOfSheet = HeaderWritten;
    FillStore(f, NumberedPages(5), true);
    EXPECT_EQ(DrvEndDocBooklet(), 1);
    // The sides are (0,1), (2,0), (0,3) and (4,5). Blank halves add no page to the lists.
    EXPECT_EQ(SheetPages(rec.Sheets()),
              (std::vector<std::vector<int>>{{1}, {2}, {3}, {4, 5}}));
    EXPECT_EQ(rec.calls().back().kind, PipelineCall::Tailer);
    // The hook set this flag at the end of each sheet, so 0 means that the end of the job cleared
    // it.
    EXPECT_EQ(f->bJobHeaderWritten, 0);
    EXPECT_EQ(f->hBookletStore, nullptr);
    EXPECT_EQ(f->bSpoolJob, 0u);
}

TEST_F(BookletTest, BlankBackSideIsStillSent) {
    PipelineRecorder rec;
    FillStore(f, NumberedPages(1), true);
    DrvEndDocBooklet();
    // One page gives the sides (0,1) and (0,0); the second appears as an empty list instead of
    // being dropped.
    EXPECT_EQ(SheetPages(rec.Sheets()), (std::vector<std::vector<int>>{{1}, {}}));
}

TEST_F(BookletTest, PortraitPagesMoveDownInTheirHalf) {
    // Letter at 600 dpi: frame 4928 x 6400, scale 62, shift 129 rows.
    PipelineRecorder rec;
    std::vector<StoredPage> pages = NumberedPages(2);
    // Page 2 gets the other orientation and serves as the control that must not move.
    pages[1].orientation = 1;
    FillStore(f, pages, true);
    DrvEndDocBooklet();
    std::vector<std::tuple<int, int, int>> ends;  // page data origin and end origin
    // Holds the origin of the latest page data until the page's own end arrives. Ends of sheet are
    // left out because they close a side, not a stored page.
    int16_t dataY = 0;
    for (const PipelineCall& c : rec.calls()) {
        if (c.kind == PipelineCall::SaveData) dataY = c.originY;
        if (c.kind == PipelineCall::EndPage && !c.endOfSheet) ends.emplace_back(dataY, c.originY, c.originX);
    }
    // Page 1 moves from row 1 to 130, in its data and its end alike, and keeps column 10. Page 2
    // stays at row 2, column 20.
    EXPECT_EQ(ends, (std::vector<std::tuple<int, int, int>>{{1 + 129, 1 + 129, 10}, {2, 2, 20}}));
}

TEST_F(BookletTest, NoPagesSendsNoSideAndNoTailer) {
    PipelineRecorder rec;
    FillStore(f, {}, true);
    // An empty store counts as success, and the store is still released.
    EXPECT_EQ(DrvEndDocBooklet(), 1);
    EXPECT_TRUE(rec.calls().empty());
    EXPECT_EQ(f->hBookletStore, nullptr);
}

TEST_F(BookletTest, OverlayAndFirstPageWatermark) {
    // Both files hold chunk records; only their payloads, without length and size hint, appear in
    // the recorded sheets.
    WriteBytes(Path("form.ovl"), ChunkRecord("OV"));
    WriteBytes(Path("pelk4.wmp"), ChunkRecord("WP"));
    TextCopy(f->wszOverlayName, 512, T(Path("form.ovl")).c_str());
    f->ulOverlayMode = 2;
    f->usWatermarkMode = 2;
    f->ulWatermarkFirstOnly = 1;
    PipelineRecorder rec;
    FillStore(f, NumberedPages(2), true);
    DrvEndDocBooklet();
    EXPECT_EQ(rec.Sheets(), (std::vector<std::vector<std::string>>{
                                {"OV" + PageMark(1) + "WP"}, {"OV" + PageMark(2)}}));
}

}  // namespace
