// Whole jobs through the job controller: store-based print orders and
// booklets, overlay and watermark recording and use.
#include <algorithm>
#include <cstring>

#include "core/page_fault.h"
#include "entry/controller.h"
#include "pipeline/dlrecord.h"
#include "tests/common/dlbytes.h"
#include "tests/common/jobs.h"
#include "tests/common/settings.h"
#include "tests/common/pipeline_recorder.h"
#include "tests/features/store_builder.h"
#include "tools/decode/stream_decode.h"

namespace {

class JobFeaturesTest : public JobTest {
protected:
    // One page: start, its chunks, end.
    void Page(FRAME* job, uint32_t number, const std::vector<std::string>& chunks) {
        // The shared p is passed with each page, so a test that changes p between two calls of
        // Page gives the pages different settings.
        EXPECT_EQ(DrvFBStartPage(job, 0, 0, 0, 0, &p), 1);
        // Each chunk is one write, which matters where chunks become records. An empty list starts
        // and ends a page without writing.
        for (const std::string& c : chunks)
            EXPECT_EQ(DrvFBWritePrinter(job, uint32_t(c.size()), 0, 0, 0,
                                        reinterpret_cast<const uint8_t*>(c.data())),
                      1);
        EXPECT_EQ(DrvFBEndPage(job, number, 0, 0, 0, 0), 1);
    }
    void Pages(FRAME* job, int n) {
        for (int i = 1; i <= n; ++i) Page(job, uint32_t(i), {PageMark(i)});
    }
    // A store file is known by its name beginning with "sss"; the search from position 0 backwards
    // can match only at the very start. Zero after a job means that its store was removed.
    size_t FilesInDir() const {
        size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().filename().string().rfind("sss", 0) == 0) ++n;
        return n;
    }
};

// Five pages at two a sheet make the sheets 1-2, 3-4 and 5. Reverse order turns the sheets round
// but not the pages on a sheet, so 3 still comes before 4, and page 5 alone takes the first cell
// of its sheet, row 64.
TEST_F(JobFeaturesTest, ReverseOrderJobPrintsItsSheetsBackwards) {
    p.ulPagesPerSheet = 2;
    p.ulReverseOrder = 1;
    PipelineRecorder rec(true);
    FRAME* job = Start();
    ASSERT_NE(job, nullptr);
    // The name is copied while the job is open, because the debug lines are compared with it only
    // after DrvFBEndDoc, when the job is no longer touched.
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

// With equal pages the order of the sheets cannot be seen in the bytes, so the streams may be
// compared directly. What could still differ is what a replay puts around the pages, such as sheet
// breaks or the start and end of the job.
TEST_F(JobFeaturesTest, ReplayedJobOfIdenticalPagesWritesThePrintedJobsStream) {
    auto run = [&](uint32_t order, uint32_t nup, int pages) {
        NextJob();
        p.ulReverseOrder = order;
        p.ulPagesPerSheet = nup;
        FRAME* job = Start();
        EXPECT_NE(job, nullptr);
        // The length is given because the data contains zero bytes; without it the string would
        // end at the first of them, after two bytes.
        for (int i = 1; i <= pages; ++i) Page(job, uint32_t(i), {std::string("\x60\x0A\x00\x54\x04\x00\x28\x00", 8)});
        EXPECT_EQ(DrvFBEndDoc(job, 0, 0, 0, 0, 0), 1);
        return PkTestSpoolBytes();
    };
    // Four pages at two a sheet are two sheets. The runs compared with it also print two: four
    // pages reversed, or the odd sheets of six pages.
    const std::vector<uint8_t> direct = run(0, 2, 4);
    EXPECT_FALSE(direct.empty());
    EXPECT_EQ(run(1, 2, 4), direct);
    EXPECT_EQ(run(2, 2, 6), direct);  // sheets 1 and 3 of 3
}

TEST_F(JobFeaturesTest, ReplayedSheetsTakeTheirOwnPagesOrientationAndCopies) {
    // Mixed orientations and copy counts, each page drawn where it can be
    // told apart; the last page's values differ from every earlier sheet's.
    struct PageValues {
        uint32_t orientation, copies;
    };
    // Were the replay to use the values left by the last stored page, each sheet of the first job
    // would come out with 4 copies and orientation 1, and each sheet of the second with 3 copies
    // and orientation 0.
    const std::vector<std::vector<PageValues>> jobs = {
        {{0, 2}, {0, 2}, {1, 3}, {1, 3}, {0, 1}, {1, 4}},  // 2-up, sheets of one orientation
        {{1, 1}, {0, 1}, {0, 5}, {1, 2}, {0, 3}},          // 2-up, orientations mixed on a sheet
    };
    for (const auto& pages : jobs) {
        auto run = [&](uint32_t order) {
            NextJob();
            p.ulReverseOrder = order;
            p.ulPagesPerSheet = 2;
            // The job starts with the first page's values, as a printed job would; the loop then
            // sets p again before each page, and Page hands it on.
            p.ulOrientation = pages[0].orientation;
            p.ulCopies = pages[0].copies;
            FRAME* job = Start();
            EXPECT_NE(job, nullptr);
            for (size_t i = 0; i < pages.size(); ++i) {
                p.ulOrientation = pages[i].orientation;
                p.ulCopies = pages[i].copies;
                // Place and size both grow with the page: page 0 has a 40 by 120 mark at row 300,
                // column 200, and page 5 an 80 by 270 mark at row 750, column 500. A page drawn in
                // another's cell therefore changes the bitmap.
                const int n = int(i);
                // Landscape cells lie above their origin: a second mark far
                // down the page is seen on the sheet in either orientation.
                const DLBytes d = Cat({DL(DL_SetRopBrush, {0xF0, 0x81000000}), DL(DL_SetY, {300 + 90 * n}), DL(DL_SetX, {200 + 60 * n}),
                                       DL(DL_FillRect, {40 + 8 * n, 120 + 30 * n}), DL(DL_SetY, {3800 + 90 * n}),
                                       DL(DL_FillRect, {40 + 8 * n, 120 + 30 * n})});
                Page(job, uint32_t(i + 1), {std::string(d.begin(), d.end())});
            }
            EXPECT_EQ(DrvFBEndDoc(job, 0, 0, 0, 0, 0), 1);
            const std::vector<uint8_t> stream = PkTestSpoolBytes();
            // The sheets come in opposite order in the two streams, so the bytes cannot be
            // compared as they are. Decoding gives one bitmap with its size and copy count for
            // each sheet, and these can be paired.
            StreamDecodeResult r = DecodePrinterStream(stream, false);
            EXPECT_TRUE(r.ok) << r.error << " at byte " << r.offset;
            return r.pages;
        };
        const std::vector<DecodedPage> direct = run(0);
        std::vector<DecodedPage> reverse = run(1);
        // Rounded up, since a last page without a partner still takes a sheet: six pages and five
        // pages both give three. The two size checks also guard the indexing below.
        ASSERT_EQ(direct.size(), (pages.size() + 1) / 2);
        ASSERT_EQ(reverse.size(), direct.size());
        // After this, index s means the same sheet in both lists.
        std::reverse(reverse.begin(), reverse.end());
        for (size_t s = 0; s < direct.size(); ++s) {
            // A page lost in both runs would leave two equal blank sheets, and the comparison of
            // bits below would pass.
            EXPECT_TRUE(std::any_of(direct[s].bits.begin(), direct[s].bits.end(), [](uint8_t b) { return b != 0; }))
                << "sheet " << s + 1 << " is blank";
            EXPECT_EQ(reverse[s].copies, direct[s].copies) << "sheet " << s + 1;
            EXPECT_EQ(reverse[s].width, direct[s].width) << "sheet " << s + 1;
            EXPECT_EQ(reverse[s].height, direct[s].height) << "sheet " << s + 1;
            // Compared as a truth value, so that a mismatch does not print two whole bitmaps.
            EXPECT_TRUE(reverse[s].bits == direct[s].bits) << "sheet " << s + 1;
        }
    }
}

TEST_F(JobFeaturesTest, RecordCutBetweenChunksIsCarriedOverOrThePageFails) {
    // A page of whole records, and where its bytes are cut into chunks.
    const DLBytes page = Cat({DL(DL_SetRopBrush, {0xF0, 0x81000000}), DL(DL_SetY, {400}), DL(DL_SetX, {300}),
                              DL(DL_FillRect, {60, 900}), DL(DL_SetY, {700}), DL(DL_FillRect, {30, 500})});
    // The brush record takes 6 bytes and the row and column records 3 each, so the rectangle
    // begins at byte 12 and the cut falls at byte 14. The whole page is 25 bytes long.
    const size_t inRect = 6 + 3 + 3 + 2;  // two bytes into the first rectangle
    // The bytes from `from` up to but not including `to`, sent as one write with this size hint.
    struct Chunk {
        size_t from, to;
        uint32_t hint;
    };
    struct Case {
        const char* name;
        uint8_t emulation;
        std::vector<Chunk> chunks;
        bool whole;  // the page's bytes all arrive: its stream is the reference
    };
    const uint32_t kOverflow = 0x3FE000;  // a hint that has the buffer interpreted first
    // In the case of two overflows the middle chunk is the single byte 13, so the rectangle is
    // carried over first with one byte and then with two. In the last raster case the first cut
    // lies inside the brush record, which the second chunk completes before it ends inside the
    // rectangle.
    const Case cases[] = {
        {"cut, no overflow", 1, {{0, inRect, 0}, {inRect, page.size(), 0}}, true},
        {"cut at an overflow, carried over", 1, {{0, inRect, 0}, {inRect, page.size(), kOverflow}}, true},
        {"cut at two overflows", 1,
         {{0, inRect - 1, 0}, {inRect - 1, inRect, kOverflow}, {inRect, page.size(), kOverflow}}, true},
        {"page ends inside a record", 1, {{0, inRect, 0}}, false},
        {"page ends inside a record after an overflow", 1, {{0, 3, 0}, {3, inRect, kOverflow}}, false},
        {"vector page ends inside a record", 0, {{0, inRect, 0}}, false},
    };
    // The result of the page goes back through endPage for the caller to judge, while the result
    // of the document is checked here, after the page has ended.
    auto run = [&](const Case& c, uint32_t* endPage) {
        SCOPED_TRACE(c.name);
        NextJob();
        SetRendererPath(EditionLibDir() + "/libpelk4um.so");  // the platform's reset forgot it
        // The settings object lives until the lambda returns, so the emulation holds for the whole
        // job, from Start to DrvFBEndDoc.
        TestSettings settings("[Driver Data]\nEmulation=" + std::to_string(c.emulation) + "\n");
        FRAME* job = Start();
        EXPECT_NE(job, nullptr) << c.name;
        EXPECT_EQ(DrvFBStartPage(job, 0, 0, 0, 0, &p), 1) << c.name;
        for (const Chunk& k : c.chunks)
            EXPECT_EQ(DrvFBWritePrinter(job, uint32_t(k.to - k.from), k.hint, 0, 0, page.data() + k.from), 1)
                << c.name;
        *endPage = DrvFBEndPage(job, 1, 0, 0, 0, 0);
        // A page that is not whole fails its document too.
        EXPECT_EQ(DrvFBEndDoc(job, 0, 0, 0, 0, 0), c.whole ? 1u : 0u) << c.name;
        return PkTestSpoolBytes();
    };
    // Each emulation gets its own reference, the page sent in one write without a hint, and the
    // cases are compared only with the reference of their own emulation.
    for (const uint8_t emulation : {0, 1}) {
        uint32_t endPage = 0;
        const std::vector<uint8_t> reference = run({"whole", emulation, {{0, page.size(), 0}}, true}, &endPage);
        ASSERT_EQ(endPage, 1u);
        for (const Case& c : cases) {
            if (c.emulation != emulation) continue;
            const std::vector<uint8_t> got = run(c, &endPage);
            EXPECT_EQ(endPage, c.whole ? 1u : 0u) << c.name;
            // For a page cut short only the failed results count; no claim is made about the bytes
            // that reached the spooler before.
            if (c.whole) {
                EXPECT_TRUE(got == reference) << c.name;
            }
        }
    }
}

TEST_F(JobFeaturesTest, RecordLongerThanTheDisplayListBufferRefusesItsWrite) {
    // A bitmap of 65535 x 65535 pixels: its data can never lie in the buffer
    // whole, however it is carried over.
    const DLBytes header = Cat({DL(DL_SetY, {10}), Hex("05 00 00 00 00 FF FF FF FF 00 00 00 00")});
    FRAME* job = Start();
    ASSERT_NE(job, nullptr);
    ASSERT_EQ(DrvFBStartPage(job, 0, 0, 0, 0, &p), 1);
    ASSERT_EQ(DrvFBWritePrinter(job, uint32_t(header.size()), 0, 0, 0, header.data()), 1);
    const std::vector<uint8_t> data(0xFFFF, 0);
    // The header is 16 bytes: a row record of 3, which is complete, and 13 that begin the bitmap
    // and have to be carried over. With these 13 bytes, 64 chunks of 65535 fit into 4194304 bytes
    // and the 65th does not. The limit of 100 ends the loop should no write be refused.
    uint32_t accepted = 0;
    while (DrvFBWritePrinter(job, 0xFFFF, 0x3FE000, 0, 0, data.data()) == 1 && accepted < 100) ++accepted;
    // Carried over until the buffer of 4 MiB could not hold it with the next chunk.
    EXPECT_EQ(accepted, (0x400000u - 13) / 0xFFFF);
    // The refused write leaves nothing behind in the display list, neither the carried bytes nor
    // the new chunk.
    EXPECT_EQ(job->ulDLSize, 0u);
    // The page has already failed, so the results are not looked at; the calls are there to close
    // the job.
    DrvFBEndPage(job, 1, 0, 0, 0, 0);
    DrvFBEndDoc(job, 0, 0, 0, 0, 0);
}

// Each stored page must bring its own border when it is replayed: 3 bytes of page mark and 94 of
// border, 97 in all. A border added only once for the sheet would leave one of the two pages at 3
// bytes.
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
    // Set before Start, because the store is created there. File creation fails from the first
    // attempt on, so the job has no store to fall back on.
    PkTestFailFrom(PkFail::FileCreate, 1);
    PipelineRecorder rec(true);
    FRAME* job = Start();
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(DrvFBStartPage(job, 0, 0, 0, 0, &p), 1);
    const std::string mark = PageMark(1);
    EXPECT_EQ(DrvFBWritePrinter(job, 3, 0, 0, 0, reinterpret_cast<const uint8_t*>(mark.data())), 1);
    // The page goes to the display list at once, not to a store.
    ASSERT_EQ(job->ulDLSize, 3u);
    // The size check above ends the test unless three bytes are there to compare.
    EXPECT_EQ(std::memcmp(job->lpDLBase, mark.data(), 3), 0);
    EXPECT_EQ(DrvFBEndPage(job, 1, 0, 0, 0, 0), 1);
    // The pages print; the end of the job tells that they did not come in
    // the order asked for.
    EXPECT_EQ(DrvFBEndDoc(job, 0, 0, 0, 0, 0), 0);
    // The cause is packed into the thread's last error, so it is read directly after DrvFBEndDoc,
    // before another call can replace it.
    PAGEFAULT fault{};
    EXPECT_TRUE(DecodePageFault(GetLastError(), &fault));
    EXPECT_EQ(fault.usCause, kFaultStoreCreate);
    EXPECT_TRUE(rec.calls().empty());  // no replay
    EXPECT_TRUE(PkTestDebugStrings().empty());
}

// When both are asked for, the booklet wins and only its store is opened. Four pages give one side
// with 4 beside 1 and one with 2 beside 3, which read 1 to 4 once the sheet is folded; reversing
// the sheets as well would spoil that.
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
    setenv("PELK4_DIALOG", "ok", 1);  // the box is answered when the job starts
    FRAME* job = Start();
    ASSERT_NE(job, nullptr);
    Page(job, 1, {"\x58\x01", "\x58\x02\x58\x03"});
    Page(job, 2, {"\x58\x04"});
    EXPECT_EQ(DrvFBEndDoc(job, 0, 0, 0, 0, 0), 1);
    unsetenv("PELK4_DIALOG");
    std::vector<uint8_t> expected;
    // The file holds one record for each write and nothing for the page boundary: two pages sent
    // in three chunks give three records in the order of writing.
    for (const char* c : {"\x58\x01", "\x58\x02\x58\x03", "\x58\x04"}) {
        const auto rec = ChunkRecord(c);
        expected.insert(expected.end(), rec.begin(), rec.end());
    }
    EXPECT_EQ(ReadBytes(overlay), expected);
    EXPECT_TRUE(NothingPrinted());
}

// A creation nobody agreed to, and a name outside the system directory,
// record nothing anywhere and print nothing.
TEST_F(JobFeaturesTest, UnansweredOrEscapingOverlayCreatesNoFile) {
    // A neighbour of the system directory whose path begins with the same text, so a test of the
    // bare prefix would let it through. It does not lie under dir and is therefore removed at the
    // end of this test.
    const std::string outside = dir + "_outside";
    std::filesystem::create_directories(outside);
    // The name is what the job asks for, and file is where that name would lead. The last case
    // starts inside the system directory and climbs out of it, so it has to be resolved, not just
    // compared, to be refused.
    struct Case {
        std::string name;
        const char* answer;  // nullptr = nobody answers
        std::string file;
    } cases[] = {
        {Path("form.ovl"), nullptr, Path("form.ovl")},
        {"form.ovl", nullptr, Path("form.ovl")},
        {outside + "/form.ovl", "ok", outside + "/form.ovl"},
        {Path("../" + std::filesystem::path(outside).filename().string() + "/form.ovl"), "ok",
         outside + "/form.ovl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetPInfoText(PInfoOverlayName(p), 512, c.name);
        p.ulOverlayMode = 1;
        if (c.answer != nullptr) setenv("PELK4_DIALOG", c.answer, 1);
        FRAME* job = Start();
        ASSERT_NE(job, nullptr);
        // Unanswered, the question is cancelled and the job prints as if no
        // overlay were asked for; a name outside the system folder is refused
        // even when answered, and the job is told it could not be recorded.
        const uint32_t kept = c.answer == nullptr ? 1u : 0u;
        EXPECT_EQ(DrvFBStartPage(job, 0, 0, 0, 0, &p), 1u);
        EXPECT_EQ(DrvFBWritePrinter(job, 2, 0, 0, 0, reinterpret_cast<const uint8_t*>("\x58\x01")), kept);
        DrvFBEndPage(job, 1, 0, 0, 0, 0);
        EXPECT_EQ(DrvFBEndDoc(job, 0, 0, 0, 0, 0), kept);
        // Only the refusal sets a fault. A question that nobody answers counts as the user's
        // choice, so that job ends with success.
        if (kept == 0u) {
            PAGEFAULT fault{};
            ASSERT_TRUE(DecodePageFault(GetLastError(), &fault));
            EXPECT_EQ(fault.usCause, kFaultRecordFile);
        }
        unsetenv("PELK4_DIALOG");
        EXPECT_FALSE(std::filesystem::exists(c.file));
        EXPECT_TRUE(NothingPrinted());
    }
    std::filesystem::remove_all(outside);
}

TEST_F(JobFeaturesTest, CancelledOverlayRecordsNothing) {
    const std::string overlay = Path("form.ovl");
    SetPInfoText(PInfoOverlayName(p), 512, overlay);
    p.ulOverlayMode = 1;
    setenv("PELK4_DIALOG", "cancel", 1);
    FRAME* job = Start();
    // The question was asked and answered during Start, so the answer is not needed any longer.
    unsetenv("PELK4_DIALOG");
    ASSERT_NE(job, nullptr);
    Page(job, 1, {});
    // The page has already ended here, and the write is still accepted.
    EXPECT_EQ(DrvFBWritePrinter(job, 2, 0, 0, 0, reinterpret_cast<const uint8_t*>("\x58\x01")), 1);
    DrvFBEndDoc(job, 0, 0, 0, 0, 0);
    EXPECT_FALSE(std::filesystem::exists(overlay));
    EXPECT_TRUE(NothingPrinted());
}

// The overlay's two bytes stand in the display list before the three of the page mark, five in
// all. What comes first is drawn first, so the page lies on top.
TEST_F(JobFeaturesTest, UsedOverlayLiesUnderThePage) {
    const std::string overlay = Path("form.ovl");
    WriteBytes(overlay, ChunkRecord("\x58\x0A"));
    SetPInfoText(PInfoOverlayName(p), 512, overlay);
    p.ulOverlayMode = 0;  // an existing overlay is used whatever was asked
    FRAME* job = Start();
    ASSERT_NE(job, nullptr);
    // Mode 0 was passed in; Start found the file and changed the mode to 2, the one that uses an
    // overlay.
    EXPECT_EQ(job->ulOverlayMode, 2u);
    EXPECT_EQ(DrvFBStartPage(job, 0, 0, 0, 0, &p), 1);
    const std::string mark = PageMark(1);
    DrvFBWritePrinter(job, 3, 0, 0, 0, reinterpret_cast<const uint8_t*>(mark.data()));
    ASSERT_EQ(job->ulDLSize, 5u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(job->lpDLBase), 5), "\x58\x0A" + mark);
    DrvFBEndPage(job, 1, 0, 0, 0, 0);
    DrvFBEndDoc(job, 0, 0, 0, 0, 0);
}

// Orientation 1 selects the .wml file. The .wmp file for portrait must not appear, not even empty.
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
    WriteBytes(Path("pelk4.wmp"), ChunkRecord("WW"));  // two whole records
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
        // Only a call whose data is exactly the two watermark bytes is counted, so the marks of
        // the three pages do not add to the number.
        for (const PipelineCall& c : rec.calls())
            if (c.kind == PipelineCall::SaveData && c.data == std::vector<uint8_t>{'W', 'W'}) ++marks;
        EXPECT_EQ(marks, firstOnly ? 1u : 3u);
    }
}

}  // namespace
