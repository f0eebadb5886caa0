// A platform call that fails while a page is drawn, stored, replayed or sent
// is reported: the call that finds it and the end of the document return 0,
// the last error names the page and the cause, and the job's memory and
// files are released as for a job that printed.
#include <algorithm>
#include <cstring>

#include "core/dl_opcodes.h"
#include "core/page_fault.h"
#include "entry/controller.h"
#include "tests/common/dlbytes.h"
#include "tests/common/jobs.h"
#include "tests/common/settings.h"
#include "tests/features/feature_fixture.h"

namespace {

// A black rectangle drawn with a pattern copy; with `hatch` under a hatch
// brush, whose pattern block is allocated when it is selected.
std::string Rect(bool hatch) {
    const char brush = hatch ? char(0x85) : char(0x81);
    return std::string{char(0x75), char(0xF0), 0, 0, 0, brush, char(0x60), char(200), 0, char(0x62), char(200), 0,
                       char(0x54), char(10), 0, char(40), 0};
}

// Where the failure is armed: before the start of page n, before its data,
// before its end, or before the end of the document.
enum class At { StartPage, Data, EndPage, EndDoc };

struct Case {
    const char* name;
    uint32_t reverse;  // ulReverseOrder
    bool hatch;        // the pages select a hatch brush
    PkFail kind;
    int nth;     // the nth call from the arming fails; 0: every call from then on
    int page;    // page before which it is armed (At::EndDoc: ignored)
    At at;
    uint16_t cause;
    uint32_t faultPage;
};

class PageFailureTest : public JobTest {
protected:
    // Two pages drawing `rect`, every call taken.
    void PrintTwoPages(FRAME* job, const std::string& rect) {
        for (int page = 1; page <= 2; ++page) {
            PINFO start = p;
            start.ulFlags = 0x8000;
            EXPECT_EQ(DrvFBStartPage(job, 0, 0, 0, 0, &start), 1);
            EXPECT_EQ(DrvFBWritePrinter(job, uint32_t(rect.size()), 0, 0, 0,
                                        reinterpret_cast<const uint8_t*>(rect.data())),
                      1);
            EXPECT_EQ(DrvFBEndPage(job, uint32_t(page), 0, 0, 0, 0), 1);
        }
    }
};

TEST_F(PageFailureTest, FailureIsReportedWithItsPageAndCause) {
    const Case cases[] = {
        // At the end of the first page: the job header's text block, the
        // page header's record, then the band sender's buffers.
        {"job header", 0, false, PkFail::GlobalAlloc, 1, 1, At::EndPage, kFaultFraming, 1},
        {"band sender work buffers", 0, false, PkFail::GlobalAlloc, 3, 1, At::EndPage, kFaultBandWork, 1},
        {"band memory commit", 0, false, PkFail::Commit, 0, 2, At::EndPage, kFaultBandCommit, 2},
        {"hatch brush block", 0, true, PkFail::GlobalAlloc, 1, 2, At::EndPage, kFaultDrawing, 2},
        {"port write", 0, false, PkFail::WritePrinter, 1, 1, At::EndPage, kFaultPortWrite, 1},
        {"page-store write", 1, false, PkFail::FileWrite, 1, 2, At::Data, kFaultStoreWrite, 2},
        {"page index of the replay", 1, false, PkFail::GlobalAlloc, 1, 0, At::EndDoc, kFaultPageIndex, 1},
        // Reverse order: the second sheet replayed is page 1's; the first
        // kept the reservation of the pages' start.
        {"replayed sheet reservation", 1, false, PkFail::Reserve, 1, 0, At::EndDoc, kFaultSheetReserve, 1},
#if !PELK4_SPOOLER
        {"StartPagePrinter", 0, false, PkFail::StartPagePrinter, 1, 2, At::StartPage, kFaultStartPage, 2},
        {"EndPagePrinter", 0, false, PkFail::EndPagePrinter, 1, 1, At::EndPage, kFaultEndPage, 1},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NextJob();
        p.ulReverseOrder = c.reverse;
        auto arm = [&](At at, int page) {
            if (at != c.at || (at != At::EndDoc && page != c.page)) return;
            if (c.nth != 0)
                PkTestFailNth(c.kind, c.nth);
            else
                PkTestFailFrom(c.kind, 1);
        };
        // Store creation fails at the start of the document.
        if (c.at == At::StartPage && c.page == 0) arm(At::StartPage, 0);
        FRAME* job = Start();
        ASSERT_NE(job, nullptr);
        bool refused = false;
        const std::string rect = Rect(c.hatch);
        for (int page = 1; page <= 2 && !refused; ++page) {
            PINFO start = p;
            start.ulFlags = 0x8000;
            arm(At::StartPage, page);
            refused = DrvFBStartPage(job, 0, 0, 0, 0, &start) == 0;
            arm(At::Data, page);
            refused = DrvFBWritePrinter(job, uint32_t(rect.size()), 0, 0, 0,
                                        reinterpret_cast<const uint8_t*>(rect.data())) == 0 || refused;
            arm(At::EndPage, page);
            refused = DrvFBEndPage(job, uint32_t(page), 0, 0, 0, 0) == 0 || refused;
            if (refused) {
                PAGEFAULT fault{};
                ASSERT_TRUE(DecodePageFault(GetLastError(), &fault)) << GetLastError();
                EXPECT_EQ(fault.usCause, c.cause);
                EXPECT_EQ(fault.ulPage, c.faultPage);
            }
        }
        arm(At::EndDoc, 0);
        EXPECT_EQ(DrvFBEndDoc(job, 0, 0, 0, 0, 0), 0u);
        PAGEFAULT fault{};
        ASSERT_TRUE(DecodePageFault(GetLastError(), &fault)) << GetLastError();
        EXPECT_EQ(fault.usCause, c.cause) << PageFaultText(fault.usCause);
        EXPECT_EQ(fault.ulPage, c.faultPage);
        EXPECT_EQ(PkTestLiveGlobalBlocks(), 0);
        EXPECT_EQ(PkTestOpenFiles(), 0);
        EXPECT_EQ(PkTestReservedBytes(), 0u);
    }
}

// A record longer than the whole display-list buffer, sent over many
// chunks, can never be drawn: the chunk that shows it is refused and the
// page and the job report the cause, and nothing of the job is held.
TEST_F(PageFailureTest, RecordLongerThanTheBufferIsRefused) {
    // One bitmap of 4,800 x 7,200 pixels: 4.3 MB of data after its fields.
    const DLBytes record = DL(DL_Bitmap, {0, 0, 0, 0, 7200, 4800, 0}, DLBytes(size_t{7200} * 600, 0x5A));
    ASSERT_GT(record.size(), size_t{0x400000});
    FRAME* job = Start();
    ASSERT_NE(job, nullptr);
    PINFO start = p;
    start.ulFlags = 0x8000;
    ASSERT_EQ(DrvFBStartPage(job, 0, 0, 0, 0, &start), 1);
    const std::string rect = Rect(false);
    ASSERT_EQ(DrvFBWritePrinter(job, uint32_t(rect.size()), 0, 0, 0, reinterpret_cast<const uint8_t*>(rect.data())),
              1);
    size_t sent = 0;
    uint16_t taken = 1;
    while (sent < record.size() && taken == 1) {
        const uint32_t n = uint32_t(std::min<size_t>(0xFFFF, record.size() - sent));
        taken = DrvFBWritePrinter(job, n, 0, 0, 0, record.data() + sent);
        sent += n;
    }
    EXPECT_EQ(taken, 0) << "every chunk of the record was taken";
    // Refused once the buffer is full of it, not before.
    EXPECT_GT(sent, size_t{0x3FE000});
    EXPECT_LT(sent, record.size());
    PAGEFAULT fault{};
    ASSERT_TRUE(DecodePageFault(GetLastError(), &fault)) << GetLastError();
    EXPECT_EQ(fault.usCause, kFaultLongRecord) << PageFaultText(fault.usCause);
    EXPECT_EQ(fault.ulPage, 1u);
    DrvFBEndPage(job, 1, 0, 0, 0, 0);
    EXPECT_EQ(DrvFBEndDoc(job, 0, 0, 0, 0, 0), 0u);
    ASSERT_TRUE(DecodePageFault(GetLastError(), &fault)) << GetLastError();
    EXPECT_EQ(fault.usCause, kFaultLongRecord) << PageFaultText(fault.usCause);
    EXPECT_EQ(fault.ulPage, 1u);
    EXPECT_EQ(PkTestLiveGlobalBlocks(), 0);
    EXPECT_EQ(PkTestOpenFiles(), 0);
    EXPECT_EQ(PkTestReservedBytes(), 0u);
}

// A page printed whole in another order or form than asked for: the page
// calls succeed, the end of the document reports it.
TEST_F(PageFailureTest, DegradedJobIsToldAtItsEnd) {
    p.ulReverseOrder = 1;
    PkTestFailFrom(PkFail::FileCreate, 1);
    FRAME* job = Start();
    ASSERT_NE(job, nullptr);
    PrintTwoPages(job, Rect(false));
    const size_t printed = PkTestSpoolBytes().size();
    EXPECT_GT(printed, 0u);  // in the order given
    EXPECT_EQ(DrvFBEndDoc(job, 0, 0, 0, 0, 0), 0u);
    PAGEFAULT fault{};
    ASSERT_TRUE(DecodePageFault(GetLastError(), &fault));
    EXPECT_EQ(fault.usCause, kFaultStoreCreate);
    EXPECT_EQ(fault.ulPage, 1u);
}

TEST_F(PageFailureTest, WholeJobEndsWithSuccess) {
    for (uint32_t reverse : {0u, 1u}) {
        NextJob();
        p.ulReverseOrder = reverse;
        FRAME* job = Start();
        ASSERT_NE(job, nullptr);
        PrintTwoPages(job, Rect(true));
        EXPECT_EQ(DrvFBEndDoc(job, 0, 0, 0, 0, 0), 1) << reverse;
        EXPECT_FALSE(PkTestSpoolBytes().empty());
    }
}

// The custom paper size of `width` x `height` pixels.
void Custom(PINFO& i, uint32_t width, uint32_t height) {
    i.ulPaperSize = 15;
    i.ulCustomWidth = width;
    i.ulCustomHeight = height;
}

// A setting outside its range refuses the document (the record names page
// 0) or, given at a page start, that page and the job; either way the cause
// is the last error of the refused call and nothing of the job is held.
TEST_F(PageFailureTest, RefusedSettingsLeaveTheirCause) {
    struct Refusal {
        const char* name;
        void (*set)(PINFO&);
        const char* emulation;  // the settings' Emulation entry
        bool atPageStart;
        uint16_t cause;
    };
    const auto none = [](PINFO&) {};
    const Refusal cases[] = {
        {"resolution 2400", [](PINFO& i) { i.ulResolution = 2400; }, "1", false, kFaultResolution},
        {"resolution 0", [](PINFO& i) { i.ulResolution = 0; }, "1", false, kFaultResolution},
        {"PCL5e at 1200 dpi", [](PINFO& i) { i.ulResolution = 1200; }, "3", false, kFault1200Pcl5e},
        {"paper code 16", [](PINFO& i) { i.ulPaperSize = 16; }, "1", false, kFaultPaperCode},
        {"row of 65536 pixels", [](PINFO& i) { Custom(i, 65505, 100); }, "5", false, kFaultRowWidth},
        {"custom page of no rows", [](PINFO& i) { Custom(i, 100, 0); }, "1", false, kFaultGeometry},
        {"poster of 7 tiles", [](PINFO& i) { i.ulPoster = 7; }, "1", false, kFaultPosterTiles},
        {"emulation 99", none, "99", false, kFaultEmulation},
        {"emulation 0xFFFFFFFF", none, "0xFFFFFFFF", false, kFaultEmulation},
        {"resolution 2400 at a page start", [](PINFO& i) { i.ulResolution = 2400; }, "1", true, kFaultResolution},
        {"paper code 16 at a page start", [](PINFO& i) { i.ulPaperSize = 16; }, "1", true, kFaultPaperCode},
    };
    const PINFO plain = p;
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        NextJob();
        p = plain;
        SetRendererPath(EditionLibDir() + "/libpelk4um.so");  // the platform's reset forgot it
        TestSettings settings(std::string("[Driver Data]\nEmulation=") + c.emulation + "\n");
        PINFO start = p;
        start.ulFlags = 0x8000;
        c.set(c.atPageStart ? start : p);
        FRAME* job = Start();
        if (!c.atPageStart) {
            EXPECT_EQ(job, nullptr);
        } else {
            ASSERT_NE(job, nullptr);
            EXPECT_EQ(DrvFBStartPage(job, 0, 0, 0, 0, &start), 0);
        }
        PAGEFAULT fault{};
        ASSERT_TRUE(DecodePageFault(GetLastError(), &fault)) << GetLastError();
        EXPECT_EQ(fault.usCause, c.cause) << PageFaultText(fault.usCause);
        EXPECT_EQ(fault.ulPage, c.atPageStart ? 1u : 0u);
        EXPECT_TRUE(PageFaultRefusal(fault.usCause));
        EXPECT_EQ(PkTestLiveGlobalBlocks(), 0);
        EXPECT_EQ(PkTestOpenFiles(), 0);
        EXPECT_EQ(PkTestReservedBytes(), 0u);
    }
}

TEST(PageFaultCode, CarriesPageAndCauseAndIsNoPlatformCode) {
    for (uint16_t cause = kFaultNone + 1; cause < kFaultCount; ++cause)
        for (uint32_t page : {1u, 2u, 1000u, 0xFFFFEu}) {
            PAGEFAULT out{};
            ASSERT_TRUE(DecodePageFault(PageFaultCode({page, cause}), &out));
            EXPECT_EQ(out.usCause, cause);
            EXPECT_EQ(out.ulPage, page);
        }
    PAGEFAULT out{};
    for (uint32_t code : {0u, uint32_t(ERROR_NOT_ENOUGH_MEMORY), 0x20000000u | 28u, 0x28000001u})
        EXPECT_FALSE(DecodePageFault(code, &out)) << code;
}

}  // namespace
