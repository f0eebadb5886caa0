// Print-order replay: which stored pages reach which sheet, in which order,
// at which origin, with overlay and watermark, and what a damaged store gives.
#include "features/page_store.h"
#include "tests/common/pipeline_recorder.h"
#include "tests/features/store_builder.h"

namespace {

using Sheets = std::vector<std::vector<int>>;

class PrintOrderTest : public FeatureTest {
protected:
    // The order is set before FillStore because creating the store depends on it. The recorder
    // must exist before this call, and it is cleared after the filling so that it holds only what
    // the replay itself sends.
    uint16_t Replay(const std::vector<StoredPage>& pages, uint16_t nup, uint16_t order,
                    PipelineRecorder& rec) {
        f->usReverseOrder = order;
        f->usPagesPerSheet = nup;
        FillStore(f, pages, false);
        rec.clear();
        return DrvEndDocPrintOrder();
    }
};

TEST_F(PrintOrderTest, SheetsByOrder) {
    struct Case {
        const char* name;
        int pages;
        uint16_t nup, order;
        // Sheets are formed in page order first and then chosen or reversed; pages within a sheet
        // stay ascending. Five pages 2-up give {1,2}, {3,4}, {5}, which order 1 replays from the
        // back. Orders 2 and 3 take every second sheet, not page: six pages 2-up give {1,2} and
        // {5,6} for order 2.
        Sheets sheets;
    } cases[] = {
        {"5 pages 2-up reverse", 5, 2, 1, {{5}, {3, 4}, {1, 2}}},
        {"5 pages odd sheets", 5, 1, 2, {{1}, {3}, {5}}},
        {"5 pages even sheets", 5, 1, 3, {{2}, {4}}},
        {"1 page even sheets", 1, 1, 3, {}},
        {"7 pages 4-up reverse", 7, 4, 1, {{5, 6, 7}, {1, 2, 3, 4}}},
        {"6 pages 2-up odd sheets", 6, 2, 2, {{1, 2}, {5, 6}}},
        {"6 pages 2-up even sheets", 6, 2, 3, {{3, 4}}},
        {"16 pages 16-up reverse", 16, 16, 1, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}}},
        {"no pages", 0, 1, 1, {}},
        {"unknown order", 3, 1, 9, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PipelineRecorder rec;
        const uint16_t result = Replay(NumberedPages(c.pages), c.nup, c.order, rec);
        EXPECT_EQ(SheetPages(rec.Sheets()), c.sheets);
        // A replay that prints no sheet returns 0, as for no pages or an unknown order, but the
        // store is discarded all the same.
        EXPECT_EQ(result, c.sheets.empty() ? 0 : 1);
        EXPECT_EQ(f->hOrderStore, nullptr);
        EXPECT_EQ(f->bSpoolJob, 0u);
    }
}

TEST_F(PrintOrderTest, ReplayedPagesKeepTheirOriginsAndSheetsAreFlushed) {
    PipelineRecorder rec;
    std::vector<StoredPage> pages = NumberedPages(3);
    // A second chunk for page 1, so that the replay must send both chunks at the same origin
    // before it ends the page.
    pages[0].chunks = {PageMark(1), "\x58\x01"};
    Replay(pages, 2, 1, rec);
    using K = PipelineCall;
    struct Step {
        K::Kind kind;
        int16_t y, x;
        uint8_t end;
    };
    // Three pages 2-up in reverse: the sheet with page 3 alone, then the one with pages 1 and 2.
    // Stored page n has origin y = n, x = 10n. Each page ends at its own origin with end 0; one
    // more EndPage at origin 0 with end 1 closes the sheet, and only then comes EndPrinterSheet.
    const std::vector<Step> expected = {
        {K::StartPrinterPage, 0, 0, 0}, {K::StartPage, 0, 0, 0},  {K::SaveData, 3, 30, 0},
        {K::EndPage, 3, 30, 0},         {K::EndPage, 0, 0, 1},    {K::EndPrinterSheet, 0, 0, 0},
        {K::StartPrinterPage, 0, 0, 0}, {K::StartPage, 0, 0, 0},  {K::SaveData, 1, 10, 0},
        {K::SaveData, 1, 10, 0},        {K::EndPage, 1, 10, 0},   {K::SaveData, 2, 20, 0},
        {K::EndPage, 2, 20, 0},         {K::EndPage, 0, 0, 1},    {K::EndPrinterSheet, 0, 0, 0},
    };
    // Must stop the test on a mismatch, as the loop indexes both lists with the same i.
    ASSERT_EQ(rec.calls().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const PipelineCall& c = rec.calls()[i];
        EXPECT_EQ(c.kind, expected[i].kind);
        EXPECT_EQ(c.originY, expected[i].y);
        EXPECT_EQ(c.originX, expected[i].x);
        EXPECT_EQ(c.endOfSheet, expected[i].end);
    }
    EXPECT_EQ(f->bJobHeaderPending, 1);
}

TEST_F(PrintOrderTest, EmptyPageGivesAnEmptyCell) {
    PipelineRecorder rec;
    std::vector<StoredPage> pages = NumberedPages(3);
    pages[1].chunks.clear();
    Replay(pages, 1, 1, rec);
    // The 0 stands for a cell without a page mark. The empty page still gets its sheet, so the
    // pages around it keep their places.
    EXPECT_EQ(SheetPages(rec.Sheets()), (Sheets{{3}, {0}, {1}}));
}

TEST_F(PrintOrderTest, OnlyPagesWithASlotArePrinted) {
    PipelineRecorder rec;
    // The three pages beyond the last slot are dropped without failing the job. In reverse order
    // the first sheet is therefore page kPageOriginSlots, not the last page stored.
    const int pages = kPageOriginSlots + 3;
    EXPECT_EQ(Replay(NumberedPages(pages), 1, 1, rec), 1);
    const Sheets sheets = SheetPages(rec.Sheets());
    ASSERT_EQ(sheets.size(), size_t(kPageOriginSlots));
    EXPECT_EQ(sheets.front(), std::vector<int>{kPageOriginSlots});
    EXPECT_EQ(sheets.back(), std::vector<int>{1});
}

TEST_F(PrintOrderTest, CreateAndDeleteReportedAroundTheJob) {
    PipelineRecorder rec;
    f->usReverseOrder = 1;
    FillStore(f, NumberedPages(2), false);
    // Fetched before the replay, which deletes the file.
    const std::string path = TextToUtf8(f->wszSpoolFile);
    DrvEndDocPrintOrder();
    EXPECT_EQ(PkTestDebugStrings(),
              (std::vector<std::string>{"[FB] Create OK " + path, "[FB] Delete " + path}));
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(PrintOrderTest, DamagedStoreEndsTheReplayCleanly) {
    // Three pages of one chunk each ("\x60 n 0": 11 bytes a record, page
    // records of 15 bytes at 0, 15 and 30).
    struct Case {
        const char* name;
        // The patches hit the size word of page 2 at 15 or the first chunk's length word at 4,
        // just after page 1's size word.
        size_t at;            // where to patch (SIZE_MAX: truncate to `value`)
        uint32_t value;
        // A bad page size ends the list of pages, because page 3 is found through the size of page
        // 2. A bad chunk length only blanks its own page, shown as 0, and page 3 still prints. In
        // 0x10003 the low 16 bits are 3, the true length, so a check of those bits alone would
        // miss it. The cut at 40 falls inside the chunk header of page 3, which begins at 30.
        Sheets sheets;        // odd sheets, 1-up
    } cases[] = {
        {"second page size past the end", 15, 0xFFFFFFF0u, {{1}}},
        {"second page size below its own size word", 15, 2, {{1}}},
        {"chunk longer than its page", 4, 100, {{0}, {3}}},
        {"chunk length above 16 bits", 4, 0x10003, {{0}, {3}}},
        {"file cut inside the last page", SIZE_MAX, 40, {{1}, {0}}},
        {"file cut inside a size word", SIZE_MAX, 17, {{1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PipelineRecorder rec;
        f->usReverseOrder = 2;
        FillStore(f, NumberedPages(3), false);
        const std::string path = TextToUtf8(f->wszSpoolFile);
        if (c.at == SIZE_MAX) {
            // Cut before the replay measures the last page from the file's end.
            std::filesystem::resize_file(path, c.value);
        } else {
            // The last page's size is only written by the replay: write it now
            // (a page boundary), so that the patch is not undone.
            ASSERT_EQ(DrvWritePrintOrder(), 1);
            // Three records of 15 bytes make 45; the cut drops what the extra boundary put behind
            // them.
            std::filesystem::resize_file(path, 45);
            std::vector<uint8_t> bytes = ReadBytes(path);
            // Low byte first, as the store keeps its words: 0x10003 becomes 03 00 01 00.
            for (int i = 0; i < 4; ++i) bytes[c.at + i] = uint8_t(c.value >> (8 * i));
            WriteBytes(path, bytes);
        }
        rec.clear();
        DrvEndDocPrintOrder();
        EXPECT_EQ(SheetPages(rec.Sheets()), c.sheets);
    }
}

TEST_F(PrintOrderTest, ChunkLengthAboveSixteenBitsIsRefusedEvenWhenThePageHoldsIt) {
    std::vector<StoredPage> pages = NumberedPages(2);
    // Page 1 takes 4 + 2 * 40008 = 80020 bytes, so the patched length of 65539 still fits inside
    // it and a check against the page's end alone would accept it. Each chunk by itself is within
    // 16 bits.
    pages[0].chunks = {std::string(40000, '\x58'), std::string(40000, '\x58')};
    f->usReverseOrder = 1;
    FillStore(f, pages, false);
    ASSERT_EQ(DrvWritePrintOrder(), 1);
    const std::string path = TextToUtf8(f->wszSpoolFile);
    std::vector<uint8_t> bytes = ReadBytes(path);
    for (int i = 0; i < 4; ++i) bytes[4 + i] = uint8_t(0x10003u >> (8 * i));
    WriteBytes(path, bytes);
    PipelineRecorder rec;
    DrvEndDocPrintOrder();
    // Reverse order: page 2 prints whole, then page 1 comes out as an empty cell, without its
    // second chunk either.
    EXPECT_EQ(SheetPages(rec.Sheets()), (Sheets{{2}, {0}}));
}

TEST_F(PrintOrderTest, OverlayUnderAndWatermarkOverEveryStoredPage) {
    WriteBytes(Path("form.ovl"), ChunkRecord("OV"));
    WriteBytes(Path("pelk4.wmp"), ChunkRecord("WP"));
    WriteBytes(Path("pelk4.wml"), ChunkRecord("WL"));
    TextCopy(f->wszOverlayName, 512, T(Path("form.ovl")).c_str());
    f->ulOverlayMode = 2;
    f->usWatermarkMode = 2;
    f->usOrientation = 0;
    std::vector<StoredPage> pages = NumberedPages(2);
    // The two stored pages differ in orientation, and the watermark file follows the page, not the
    // job: page 2 takes the .wml file and page 1 the .wmp file.
    pages[1].orientation = 1;
    PipelineRecorder rec;
    Replay(pages, 1, 1, rec);
    const auto sheets = rec.Sheets();
    // Within a sheet the overlay comes before the page's data and the watermark after it, so the
    // order of the strings is the order of drawing.
    EXPECT_EQ(sheets, (std::vector<std::vector<std::string>>{{"OV" + PageMark(2) + "WL"},
                                                             {"OV" + PageMark(1) + "WP"}}));
    EXPECT_EQ(f->usOrientation, 0);
    // The readers draw at the stored page's own origin.
    for (const PipelineCall& c : rec.calls())
        if (c.kind == PipelineCall::SaveData && c.data[0] != 0x60) {
            // Page marks start with 0x60 and are passed over, which leaves overlay and watermark
            // chunks. The check for a nonzero y is needed because the sheet's origin 0, 0 would
            // also satisfy x = 10 * y.
            EXPECT_NE(c.originY, 0);
            EXPECT_EQ(c.originX, 10 * c.originY);
        }
}

TEST_F(PrintOrderTest, WatermarkOnTheFirstPageOnlyIsPrintedLast) {
    WriteBytes(Path("pelk4.wmp"), ChunkRecord("WP"));
    f->usWatermarkMode = 2;
    // First means page 1 of the document, not the first sheet out; in reverse order that page
    // comes last.
    f->ulWatermarkFirstOnly = 1;
    PipelineRecorder rec;
    Replay(NumberedPages(3), 1, 1, rec);
    EXPECT_EQ(rec.Sheets(), (std::vector<std::vector<std::string>>{
                                {PageMark(3)}, {PageMark(2)}, {PageMark(1) + "WP"}}));
}

TEST_F(PrintOrderTest, FailedSheetStartEndsTheReplay) {
    PipelineRecorder rec;
    f->usReverseOrder = 1;
    FillStore(f, NumberedPages(2), false);
    // Makes the recorded StartPage fail. Nothing may follow it, neither page data nor an end of
    // the sheet, and the second sheet is not tried, but the store must still be discarded.
    rec.startResult = 0;
    EXPECT_EQ(DrvEndDocPrintOrder(), 0);
    EXPECT_EQ(rec.calls().size(), 2u);  // the printer page and the start that failed
    EXPECT_EQ(f->hOrderStore, nullptr);
}

}  // namespace
