// Whole jobs through the job controller: store-based print orders and
// booklets, overlay and watermark recording and use.
#include <cstring>

#include "entry/controller.h"
#include "tests/common/jobs.h"
#include "tests/common/pipeline_recorder.h"
#include "tests/features/store_builder.h"

namespace {

class JobFeaturesTest : public JobTest {
protected:
    // One page: start, its chunks, end.
    void Page(FRAME* job, uint32_t number, const std::vector<std::string>& chunks) {
        EXPECT_EQ(DrvFBStartPage(job, 0, 0, 0, 0, &p), 1);
        for (const std::string& c : chunks)
            EXPECT_EQ(DrvFBWritePrinter(job, uint32_t(c.size()), 0, 0, 0,
                                        reinterpret_cast<const uint8_t*>(c.data())),
                      1);
        EXPECT_EQ(DrvFBEndPage(job, number, 0, 0, 0, 0), 1);
    }
    void Pages(FRAME* job, int n) {
        for (int i = 1; i <= n; ++i) Page(job, uint32_t(i), {PageMark(i)});
    }
    size_t FilesInDir() const {
        size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().filename().string().rfind("sss", 0) == 0) ++n;
        return n;
    }
};

TEST_F(JobFeaturesTest, ReverseOrderJobPrintsItsSheetsBackwards) {
    p.ulPagesPerSheet = 2;
    p.ulReverseOrder = 1;
    PipelineRecorder rec(true);
    FRAME* job = Start();
    ASSERT_NE(job, nullptr);
    const std::string store = TextToUtf8(job->wszSpoolFile);
    Pages(job, 5);
    EXPECT_EQ(DrvFBEndDoc(job, 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(SheetPages(rec.Sheets()), (std::vector<std::vector<int>>{{5}, {3, 4}, {1, 2}}));
    // Every page at its own 2-up cell (Letter: rows 64 and 3264, column 466).
    std::vector<std::pair<int, int>> cells;
    for (const PipelineCall& c : rec.calls())
        if (c.kind == PipelineCall::EndPage && !c.endOfSheet) cells.emplace_back(c.originY, c.originX);
    EXPECT_EQ(cells, (std::vector<std::pair<int, int>>{
                         {64, 466}, {64, 466}, {3264, 466}, {64, 466}, {3264, 466}}));
    EXPECT_EQ(PkTestDebugStrings(),
              (std::vector<std::string>{"[FB] Create OK " + store, "[FB] Delete " + store}));
    EXPECT_EQ(FilesInDir(), 0u);
}

TEST_F(JobFeaturesTest, ReplayedJobOfIdenticalPagesWritesThePrintedJobsStream) {
    auto run = [&](uint32_t order, uint32_t nup, int pages) {
        NextJob();
        p.ulReverseOrder = order;
        p.ulPagesPerSheet = nup;
        FRAME* job = Start();
        EXPECT_NE(job, nullptr);
        for (int i = 1; i <= pages; ++i) Page(job, uint32_t(i), {"\x60\x0A\x00\x54\x04\x00\x28\x00"});
        EXPECT_EQ(DrvFBEndDoc(job, 0, 0, 0, 0, 0), 1);
        return PkTestSpoolBytes();
    };
    const std::vector<uint8_t> direct = run(0, 2, 4);
    EXPECT_FALSE(direct.empty());
    EXPECT_EQ(run(1, 2, 4), direct);
    EXPECT_EQ(run(2, 2, 6), direct);  // sheets 1 and 3 of 3
}

TEST_F(JobFeaturesTest, BordersTravelWithTheStoredPages) {
    p.ulPagesPerSheet = 2;
    p.ulReverseOrder = 1;
    p.ulBorder = 1;
    PipelineRecorder rec(true);
    FRAME* job = Start();
    ASSERT_NE(job, nullptr);
    Pages(job, 2);
    DrvFBEndDoc(job, 0, 0, 0, 0, 0);
    const auto sheets = rec.Sheets();
    ASSERT_EQ(sheets.size(), 1u);
    ASSERT_EQ(sheets[0].size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const std::string& page = sheets[0][size_t(i)];
        EXPECT_EQ(page.substr(0, 3), PageMark(i + 1));
        EXPECT_EQ(page.size(), 3u + 6 + 8 * 11);  // the page, then its border
        EXPECT_EQ(uint8_t(page[3]), 0x75);
    }
}

TEST_F(JobFeaturesTest, JobWithoutItsStorePrintsInNormalOrder) {
    p.ulReverseOrder = 1;
    PkTestFailFrom(PkFail::FileCreate, 1);
    PipelineRecorder rec(true);
    FRAME* job = Start();
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(DrvFBStartPage(job, 0, 0, 0, 0, &p), 1);
    const std::string mark = PageMark(1);
    EXPECT_EQ(DrvFBWritePrinter(job, 3, 0, 0, 0, reinterpret_cast<const uint8_t*>(mark.data())), 1);
    // The page goes to the display list at once, not to a store.
    ASSERT_EQ(job->ulDLSize, 3u);
    EXPECT_EQ(std::memcmp(job->lpDLBase, mark.data(), 3), 0);
    EXPECT_EQ(DrvFBEndPage(job, 1, 0, 0, 0, 0), 1);
    // The pages print; the end of the job tells that they did not come in
    // the order asked for.
    EXPECT_EQ(DrvFBEndDoc(job, 0, 0, 0, 0, 0), 0);
    PAGEFAULT fault{};
    EXPECT_TRUE(DecodePageFault(GetLastError(), &fault));
    EXPECT_EQ(fault.usCause, kFaultStoreCreate);
    EXPECT_TRUE(rec.calls().empty());  // no replay
    EXPECT_TRUE(PkTestDebugStrings().empty());
}

TEST_F(JobFeaturesTest, ReverseOrderAndBookletPrintTheBooklet) {
    p.ulPagesPerSheet = 2;
    p.ulReverseOrder = 1;
    p.ulBooklet = 1;
    PipelineRecorder rec(true);
    FRAME* job = Start();
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->hOrderStore, nullptr);
    EXPECT_NE(job->hBookletStore, nullptr);
    Pages(job, 4);
    DrvFBEndDoc(job, 0, 0, 0, 0, 0);
    EXPECT_EQ(SheetPages(rec.Sheets()), (std::vector<std::vector<int>>{{4, 1}, {2, 3}}));
    ASSERT_FALSE(rec.calls().empty());
    EXPECT_EQ(rec.calls().back().kind, PipelineCall::Tailer);
    EXPECT_EQ(FilesInDir(), 0u);
}

TEST_F(JobFeaturesTest, RecordingAnOverlayWritesItsRecordsAndPrintsNothing) {
    const std::string overlay = Path("form.ovl");
    SetPInfoText(PInfoOverlayName(p), 512, overlay);
    p.ulOverlayMode = 1;
    FRAME* job = Start();
    ASSERT_NE(job, nullptr);
    Page(job, 1, {"\x58\x01", "\x58\x02\x58\x03"});
    Page(job, 2, {"\x58\x04"});
    EXPECT_EQ(DrvFBEndDoc(job, 0, 0, 0, 0, 0), 1);
    std::vector<uint8_t> expected;
    for (const char* c : {"\x58\x01", "\x58\x02\x58\x03", "\x58\x04"}) {
        const auto rec = ChunkRecord(c);
        expected.insert(expected.end(), rec.begin(), rec.end());
    }
    EXPECT_EQ(ReadBytes(overlay), expected);
    EXPECT_TRUE(NothingPrinted());
}

TEST_F(JobFeaturesTest, CancelledOverlayRecordsNothing) {
    const std::string overlay = Path("form.ovl");
    SetPInfoText(PInfoOverlayName(p), 512, overlay);
    p.ulOverlayMode = 1;
    setenv("PELK4_DIALOG", "cancel", 1);
    FRAME* job = Start();
    unsetenv("PELK4_DIALOG");
    ASSERT_NE(job, nullptr);
    Page(job, 1, {});
    EXPECT_EQ(DrvFBWritePrinter(job, 2, 0, 0, 0, reinterpret_cast<const uint8_t*>("\x58\x01")), 1);
    DrvFBEndDoc(job, 0, 0, 0, 0, 0);
    EXPECT_FALSE(std::filesystem::exists(overlay));
    EXPECT_TRUE(NothingPrinted());
}

TEST_F(JobFeaturesTest, UsedOverlayLiesUnderThePage) {
    const std::string overlay = Path("form.ovl");
    WriteBytes(overlay, ChunkRecord("\x58\x0A"));
    SetPInfoText(PInfoOverlayName(p), 512, overlay);
    p.ulOverlayMode = 0;  // an existing overlay is used whatever was asked
    FRAME* job = Start();
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->ulOverlayMode, 2u);
    EXPECT_EQ(DrvFBStartPage(job, 0, 0, 0, 0, &p), 1);
    const std::string mark = PageMark(1);
    DrvFBWritePrinter(job, 3, 0, 0, 0, reinterpret_cast<const uint8_t*>(mark.data()));
    ASSERT_EQ(job->ulDLSize, 5u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(job->lpDLBase), 5), "\x58\x0A" + mark);
    DrvFBEndPage(job, 1, 0, 0, 0, 0);
    DrvFBEndDoc(job, 0, 0, 0, 0, 0);
}

TEST_F(JobFeaturesTest, RecordingAWatermarkPicksTheFirstPagesOrientation) {
    p.ulWatermarkMode = 1;
    p.ulOrientation = 1;
    FRAME* job = Start();
    ASSERT_NE(job, nullptr);
    Page(job, 1, {"\x58\x07"});
    DrvFBEndDoc(job, 0, 0, 0, 0, 0);
    EXPECT_EQ(ReadBytes(Path("pelk4.wml")), ChunkRecord("\x58\x07"));
    EXPECT_FALSE(std::filesystem::exists(Path("pelk4.wmp")));
    EXPECT_TRUE(NothingPrinted());
}

TEST_F(JobFeaturesTest, WatermarkOnEveryPageOrTheFirstOnly) {
    WriteBytes(Path("pelk4.wmp"), ChunkRecord("WP"));
    for (uint32_t firstOnly : {0u, 1u}) {
        SCOPED_TRACE(firstOnly);
        p.ulWatermarkMode = 2;
        p.ulWatermarkFirstOnly = firstOnly;
        PipelineRecorder rec(true);
        FRAME* job = Start();
        ASSERT_NE(job, nullptr);
        Pages(job, 3);
        DrvFBEndDoc(job, 0, 0, 0, 0, 0);
        size_t marks = 0;
        for (const PipelineCall& c : rec.calls())
            if (c.kind == PipelineCall::SaveData && c.data == std::vector<uint8_t>{'W', 'P'}) ++marks;
        EXPECT_EQ(marks, firstOnly ? 1u : 3u);
    }
}

}  // namespace
