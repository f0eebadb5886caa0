// Replaying a spool file as it is read: a file that goes wrong part way is
// replayed up to the fault and no further, the open job is aborted and
// closed, and the renderer keeps nothing.
#include <gtest/gtest.h>

#include <sstream>

#include "entry/spooler.h"
#include "platform/platform.h"
#include "tests/common/fixture.h"
#include "tests/common/jobs.h"
#include "tools/host/jobscript.h"
#include "tools/host/replay.h"

namespace {

class ReplayStreamTest : public PlatformTest {};

const SplExports kExports{DrvSplStartDoc, DrvSplWritePrinter, DrvSplStartPage, DrvSplEndPage,
                          DrvSplEndDoc,   DrvSplAbort,        DrvSplClose};

std::string TwoPageJob() {
    std::istringstream script(
        "job 1\npinfo start-doc\n"
        "startpage\npinfo start-page\nDL_SetY 100\nDL_SetX 100\nDL_FillRect 20 400\nendpage\n"
        "startpage\npinfo start-page\nDL_SetY 200\nDL_SetX 100\nDL_FillRect 20 400\nendpage\n"
        "enddoc\nclose\n");
    std::vector<uint8_t> bytes = CompileJobScript(script);
    return std::string(bytes.begin(), bytes.end());
}

// Replays the bytes read from a stream of unknown length; the calls made.
std::vector<std::string> Replay(const std::string& bytes, uint64_t* faultAt) {
    std::istringstream in(bytes);
    SpoolReader reader(in);
    HANDLE printer = OpenRecordingPrinter();
    DOC_INFO_1A doc{const_cast<char*>("replay"), nullptr, const_cast<char*>("RAW")};
    StartDocPrinterA(printer, 1, &doc);
    std::vector<std::string> calls;
    auto trace = [&calls](const std::string& line) {
        if (line[0] != ' ') calls.push_back(line.substr(0, line.find(' ')));
    };
    try {
        ReplaySpooler(RecordsOf(reader), kExports, printer, trace, [](const std::string&) {});
    } catch (const SpoolFormatError& e) {
        *faultAt = e.offset;
    }
    EndDocPrinter(printer);
    ClosePrinter(printer);
    return calls;
}

TEST_F(ReplayStreamTest, AFaultStopsTheReplayAndAbortsTheJob) {
    const std::string job = TwoPageJob();
    uint64_t fault = 0;
    const std::vector<std::string> whole = Replay(job, &fault);
    EXPECT_EQ(fault, 0u);
    const std::vector<uint8_t> wholeStream = PkTestSpoolBytes();
    ASSERT_FALSE(wholeStream.empty());

    // Cut inside the second page's print information block: the first page
    // is printed, nothing of the second, and the job is aborted and closed.
    size_t secondPage = 0;
    int pages = 0;
    for (const SpoolRecord& r : ParseSpoolFile(std::vector<uint8_t>(job.begin(), job.end())))
        if (r.kind == SpoolKind::StartPage && ++pages == 2) secondPage = r.offset;
    ASSERT_NE(secondPage, 0u);
    PkTestReset();
    const std::vector<std::string> cut = Replay(job.substr(0, secondPage + 5 + 100), &fault);
    EXPECT_EQ(fault, secondPage + 5);
    ASSERT_GE(cut.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(cut.begin(), cut.end()),
              std::vector<std::string>(whole.begin(), whole.begin() + static_cast<long>(cut.size())))
        << "the records before the fault are replayed as they would be whole";
    EXPECT_EQ(cut.back(), "DrvSplStartPage");
    EXPECT_EQ(PkTestLiveGlobalBlocks(), 0);
    EXPECT_EQ(PkTestReservedBytes(), 0u);
    EXPECT_EQ(PkTestOpenFiles(), 0);
    EXPECT_LT(PkTestSpoolBytes().size(), wholeStream.size());
}

}  // namespace
