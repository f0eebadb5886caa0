// Store-based jobs of the frame-buffer edition, which runs the spooler
// document itself: a replayed job is framed exactly like a printed one.
#include <string>
#include <vector>

#include "entry/fb_exports.h"
#include "tests/common/jobs.h"
#include "tests/features/feature_fixture.h"

namespace {

class StoredJobFBTest : public JobTest {
protected:
    struct Output {
        std::vector<std::string> calls;  // runs of writes counted once
        std::vector<uint8_t> bytes;
    };
    // A job of `pages` identical pages with the given print order.
    Output Run(uint32_t order, int pages) {
        // Run is called more than once in a test and its results are compared whole, so each run
        // has to begin with a new job and not add to the output of the last.
        NextJob();
        PINFO p = MakePInfo(4);
        p.ulReverseOrder = order;
        void* job = DrvFBStartDoc(0, 0, 0, 0, "document", &p);
        EXPECT_NE(job, nullptr);
        for (int i = 1; i <= pages; ++i) {
            PINFO page = MakePInfo(0x8000);
            EXPECT_EQ(DrvFBStartPage(job, 0, 0, 0, 0, &page), 1u);
            // The same bytes go to each page, so a stream shows how many pages were printed but
            // not which. That lets a reordered or filtered job equal a plain one.
            const uint8_t rect[] = {0x60, 10, 0, 0x62, 10, 0, 0x54, 4, 0, 40, 0};
            EXPECT_EQ(DrvFBWritePrinter(job, sizeof(rect), 0, 0, 0, rect), 1u);
            EXPECT_EQ(DrvFBEndPage(job, uint32_t(i), 0, 0, 0, 0), 1u);
        }
        EXPECT_EQ(DrvFBEndDoc(job, 0, 0, 0, 0, 0), 1u);
        Output out;
        // Write, Write, EndPage is kept as Write, EndPage: a replay may cut the same bytes into
        // other pieces, and only the framing calls around them have to agree.
        for (const auto& c : PkTestSpoolCalls())
            if (out.calls.empty() || c.call != "Write" || out.calls.back() != "Write")
                out.calls.push_back(c.call);
        out.bytes = PkTestSpoolBytes();
        EXPECT_EQ(PkTestLiveGlobalBlocks(), 0);
        return out;
    }
};

TEST_F(StoredJobFBTest, ReplayedJobIsFramedLikeAPrintedOne) {
    // Of three sheets, the odd ones are 1 and 3, so two are printed, and the even one is sheet 2
    // alone.
    struct Case {
        const char* name;
        uint32_t order;
        int pages, printed;
    } cases[] = {
        {"reverse", 1, 3, 3},
        {"odd sheets", 2, 3, 2},
        {"even sheets", 3, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Output direct = Run(0, c.printed);
        const Output stored = Run(c.order, c.pages);
        EXPECT_EQ(stored.calls, direct.calls);
        EXPECT_EQ(stored.bytes, direct.bytes);
        // Two empty streams would compare equal above.
        EXPECT_FALSE(direct.bytes.empty());
    }
}

// Sheet 1 is the only sheet and it is odd. The page framing still reaches the spooler, but without
// a Write between.
TEST_F(StoredJobFBTest, EvenSheetsOfAOnePageJobPrintNothing) {
    const Output out = Run(3, 1);
    EXPECT_EQ(out.calls, (std::vector<std::string>{"StartDoc", "StartPage", "EndPage", "EndDoc",
                                                   "Close"}));
    EXPECT_TRUE(out.bytes.empty());
}

}  // namespace
