// The frame-buffer edition's exports: the spooler document it runs itself,
// abort with and without the tailer, and new print information mid-job.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/frame.h"
#include "entry/fb_exports.h"
#include "tests/common/fixture.h"
#include "tests/common/jobs.h"
#include "tests/common/scratch.h"

namespace {

// Fixture for jobs that open their printer themselves. The tests drive the exports through an
// opaque job pointer and judge the outcome by the recorded spooler calls and bytes.
class FBEntryTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        // Registered before any job starts, since Start passes no printer handle and the job has
        // to find its printer by name.
        PkTestRegisterRecordingPrinter("Test Printer", "FILE:");
    }
    void* Start(PINFO& p) { return DrvFBStartDoc(0, 0, 0, 0, "document", &p); }
    // One printed page: start of page, a small rectangle, end of page.
    void PrintPage(void* job, uint32_t number, PINFO page = MakePInfo(0x8000)) {
        // Fatal assertions in a helper leave only the helper, so the test itself carries on after
        // a failed page.
        ASSERT_EQ(DrvFBStartPage(job, 0, 0, 0, 0, &page), 1u);
        const uint8_t rect[] = {0x60, 10, 0, 0x62, 10, 0, 0x54, 4, 0, 40, 0};
        ASSERT_EQ(DrvFBWritePrinter(job, sizeof(rect), 0, 0, 0, rect), 1u);
        ASSERT_EQ(DrvFBEndPage(job, number, 0, 0, 0, 0), 1u);
    }
    std::vector<std::string> Calls() {
        std::vector<std::string> calls;
        // Runs of writes collapse into one entry, so the expected lists do not depend on how the
        // output is cut into chunks: Write, Write, EndPage becomes Write, EndPage.
        for (const auto& c : PkTestSpoolCalls())
            if (calls.empty() || c.call != "Write" || calls.back() != "Write") calls.push_back(c.call);
        return calls;
    }
    static size_t Count(const std::string& text, const std::string& what) {
        size_t n = 0;
        // The search resumes one character after each match, so overlapping matches count too:
        // "aa" occurs twice in "aaa".
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
    std::string Stream() {
        std::vector<uint8_t> b = PkTestSpoolBytes();
        return std::string(b.begin(), b.end());
    }
    // What was sent and what waits in the job's output buffer.
    std::string Written(void* job) {
        // Reads the frame behind the handle, so the job must still be alive. The first ulOutCount
        // bytes of the buffer are the ones not yet sent.
        const FRAME* f = static_cast<const FRAME*>(job);
        return Stream() + std::string(f->aubOutBuffer, f->aubOutBuffer + f->ulOutCount);
    }
};

// Each page should get its own StartPage and EndPage pair inside a single document, and the
// printer should be closed last.
TEST_F(FBEntryTest, DocumentAndPagesOnTheSpooler) {
    PINFO p = MakePInfo(4);
    void* job = Start(p);
    ASSERT_NE(job, nullptr);
    PrintPage(job, 1);
    PrintPage(job, 2);
    ASSERT_EQ(DrvFBEndDoc(job, 0, 0, 0, 0, 0), 1u);
    // The job tailer leaves after the last sheet's page, before the document ends.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"StartDoc", "StartPage", "Write", "EndPage",
                                                 "StartPage", "Write", "EndPage", "Write",
                                                 "EndDoc", "Close"}));
    EXPECT_EQ(PkTestLiveGlobalBlocks(), 0);
}

// After an abort the job is gone: its data is refused and the pages it
// stored (reverse order) are never printed, with or without the tailer.
TEST_F(FBEntryTest, AbortedJobRefusesDataAndPrintsNothingStored) {
    ScratchFolder temp, runtime;
    for (uint32_t count : {0u, 2u}) {
        // Each round begins from a reset platform, so the printer and the folders have to be set
        // up again before the job starts.
        PkTestReset();
        PkTestRegisterRecordingPrinter("Test Printer", "FILE:");
        PkTestSetTempDir(temp.path());
        // Keeping the sockets out of temp lets the emptiness check at the end of the round speak
        // for the job's page files alone.
        PkTestSetRuntimeDir(runtime.path());  // the monitor's sockets elsewhere
        PINFO p = MakePInfo(4);
        p.ulReverseOrder = 1;
        void* job = Start(p);
        ASSERT_NE(job, nullptr);
        PrintPage(job, 1);
        PrintPage(job, 2);
        // Taken while both pages are stored, so the count of the escape sequence below is relative
        // to what the job had already sent.
        const std::string before = Stream();
        EXPECT_EQ(DrvFBAbort(job, count, 0, 0, 0, 0), 1u) << count;
        const uint8_t rect[] = {0x60, 10, 0, 0x62, 10, 0, 0x54, 4, 0, 40, 0};
        // The stale handle is tried on three operations, and each must return 0 without reviving
        // the job.
        EXPECT_EQ(DrvFBWritePrinter(job, sizeof(rect), 0, 0, 0, rect), 0u) << count;
        EXPECT_EQ(DrvFBEndPage(job, 3, 0, 0, 0, 0), 0u) << count;
        EXPECT_EQ(DrvFBEndDoc(job, 0, 0, 0, 0, 0), 0u) << count;
        // No band of a stored page went out: at most the job's tailer.
        EXPECT_EQ(Count(Stream(), "\x1B%-12345X"), Count(before, "\x1B%-12345X") + (count > 1 ? 1u : 0u))
            << count;
        EXPECT_EQ(PkTestLiveGlobalBlocks(), 0) << count;
        EXPECT_EQ(PkTestOpenFiles(), 0) << count;
        // The files of the stored pages must be deleted by the abort, not just closed.
        EXPECT_TRUE(std::filesystem::is_empty(temp.path())) << count;
    }
}

TEST_F(FBEntryTest, AbortWritesTheTailerOnlyAboveCountOne) {
    // 1 is the boundary: 0 and 1 must add no bytes to the stream, 2 must.
    for (uint32_t count : {0u, 1u, 2u}) {
        PkTestReset();
        PkTestRegisterRecordingPrinter("Test Printer", "FILE:");
        PINFO p = MakePInfo(4);
        void* job = Start(p);
        ASSERT_NE(job, nullptr);
        PrintPage(job, 1);
        PINFO page = MakePInfo(0x8000);
        // A second page is left open, so the abort also has to end a page that is under way.
        ASSERT_EQ(DrvFBStartPage(job, 0, 0, 0, 0, &page), 1u);
        const std::string before = Stream();
        EXPECT_EQ(DrvFBAbort(job, count, 0, 0, 0, 0), 1u) << count;
        const std::string after = Stream();
        // Any growth of the stream counts as the tailer; its content is not compared.
        EXPECT_EQ(after.size() > before.size(), count > 1) << count;
        const std::vector<std::string> calls = Calls();
        // Guards the iterator arithmetic below, which needs at least three entries.
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
                  (std::vector<std::string>{"EndPage", "EndDoc", "Close"}))
            << count;
        EXPECT_EQ(PkTestLiveGlobalBlocks(), 0);
        EXPECT_EQ(DrvFBEndDoc(job, 0, 0, 0, 0, 0), 0u) << "the handle is gone";
    }
}

// Changing the orientation between pages must reach the frame at once but leave the PJL job open,
// so the language switch appears once for both pages.
TEST_F(FBEntryTest, NewOrientationKeepsTheJob) {
    PINFO p = MakePInfo(4);
    void* job = Start(p);
    ASSERT_NE(job, nullptr);
    PrintPage(job, 1);
    PINFO update = MakePInfo(0);
    update.ulOrientation = 1;
    ASSERT_EQ(DrvFBUpdatePInfo(job, 0, 0, 0, 0, &update), 1u);
    EXPECT_EQ(static_cast<FRAME*>(job)->usOrientation, 1);
    PINFO page = MakePInfo(0x8000);
    // The page's own block carries the new orientation too, matching the update.
    page.ulOrientation = 1;
    PrintPage(job, 2, page);
    ASSERT_EQ(DrvFBEndDoc(job, 0, 0, 0, 0, 0), 1u);
    const std::string stream = Stream();
    EXPECT_EQ(Count(stream, "@PJL ENTER LANGUAGE"), 1u) << "one PJL job";
}

// A new paper size, unlike a new orientation, closes the current PJL job and opens another within
// the same document.
TEST_F(FBEntryTest, NewPaperStartsANewPjlJob) {
    PINFO p = MakePInfo(4);
    void* job = Start(p);
    ASSERT_NE(job, nullptr);
    PrintPage(job, 1);
    const size_t oneJob = Count(Stream(), "@PJL ENTER LANGUAGE");
    ASSERT_EQ(oneJob, 1u);
    PINFO update = MakePInfo(0);
    update.ulPaperSize = 5;
    // Compared through Written and not Stream, because the tailer may still be waiting in the
    // output buffer when the update returns.
    const std::string before = Written(job);
    ASSERT_EQ(DrvFBUpdatePInfo(job, 0, 0, 0, 0, &update), 1u);
    EXPECT_GT(Written(job).size(), before.size()) << "the tailer is written now";
    // The pending flag shows that the second header is not out yet; it comes with the next page,
    // which brings the count to 2.
    EXPECT_EQ(static_cast<FRAME*>(job)->bJobHeaderPending, 1);
    PINFO page = MakePInfo(0x8000);
    page.ulPaperSize = 5;
    PrintPage(job, 2, page);
    ASSERT_EQ(DrvFBEndDoc(job, 0, 0, 0, 0, 0), 1u);
    EXPECT_EQ(Count(Stream(), "@PJL ENTER LANGUAGE"), 2u);
    EXPECT_EQ(PkTestLiveGlobalBlocks(), 0);
}

// An overlay job goes through the same page calls as a printed one, but its result is a file and
// the spooler record must stay empty.
TEST_F(FBEntryTest, RecordingAnOverlayMakesNoSpoolerCall) {
    ScratchFolder scratch;
    PINFO p = MakePInfo(4);
    PkTestSetSystemDir(scratch.path());  // where overlays live
    SetPInfoText(PInfoOverlayName(p), 512, scratch.file("new_overlay.ovl"));
    p.ulOverlayMode = 1;
    // Queued before Start so that the answer is ready whenever the job asks.
    PkTestQueueDialogAnswers({IDOK});  // create it
    void* job = Start(p);
    ASSERT_NE(job, nullptr);
    PrintPage(job, 1);
    ASSERT_EQ(DrvFBEndDoc(job, 0, 0, 0, 0, 0), 1u);
    EXPECT_TRUE(PkTestSpoolCalls().empty());
    EXPECT_TRUE(std::filesystem::exists(scratch.file("new_overlay.ovl")));
}

// Operations on a null job return 0, while a start of document without a block returns a null
// pointer.
TEST_F(FBEntryTest, NullAndStaleJobs) {
    PINFO p = MakePInfo(0x8000);
    EXPECT_EQ(DrvFBAbort(nullptr, 2, 0, 0, 0, 0), 0u);
    EXPECT_EQ(DrvFBUpdatePInfo(nullptr, 0, 0, 0, 0, &p), 0u);
    EXPECT_EQ(DrvFBStartPage(nullptr, 0, 0, 0, 0, &p), 0u);
    EXPECT_EQ(DrvFBStartDoc(0, 0, 0, 0, "document", nullptr), nullptr);
}

}  // namespace
