// The spooler edition's exports on a recording printer: chunk framing, the
// counters, the calls of the job controller, and the refusal of handles that
// are not live jobs.
#include <cstring>
#include <vector>

#include "core/frame_registry.h"
#include "entry/spljob.h"
#include "entry/spooler.h"
#include "support/text.h"
#include "tests/common/fixture.h"
#include "tests/common/jobs.h"

namespace {

class SpoolerEntryTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        printer = OpenRecordingPrinter();
        DOC_INFO_1A doc{const_cast<char*>("test"), nullptr, const_cast<char*>("RAW")};
        ASSERT_NE(StartDocPrinterA(printer, 1, &doc), 0u);
        calls = PkTestSpoolCalls().size();
    }
    void TearDown() override {
        ClosePrinter(printer);
        PlatformTest::TearDown();
    }

    SPLJOB* Start() {
        auto* job = static_cast<SPLJOB*>(DrvSplStartDoc(printer, 7));
        EXPECT_NE(job, nullptr);
        return job;
    }
    BOOL WriteBlock(SPLJOB* job, const PINFO_W& p, DWORD* written = nullptr) {
        DWORD dummy = 0;
        return DrvSplWritePrinter(job, const_cast<PINFO_W*>(&p), sizeof p, written ? written : &dummy);
    }
    // A data chunk: the size hint, then the bytes.
    static std::vector<uint8_t> Chunk(uint32_t hint, const std::vector<uint8_t>& data) {
        std::vector<uint8_t> c(4 + data.size());
        for (int i = 0; i < 4; ++i) c[i] = static_cast<uint8_t>(hint >> (8 * i));
        if (!data.empty()) std::memcpy(c.data() + 4, data.data(), data.size());
        return c;
    }
    BOOL WriteChunk(SPLJOB* job, std::vector<uint8_t> chunk, DWORD* written) {
        return DrvSplWritePrinter(job, chunk.data(), static_cast<DWORD>(chunk.size()), written);
    }
    // A started document with its first page begun.
    SPLJOB* StartWithPage() {
        SPLJOB* job = Start();
        EXPECT_TRUE(WriteBlock(job, MakePInfo(kPInfoStartDocBit)));
        EXPECT_TRUE(WriteBlock(job, MakePInfo(kPInfoStartPage)));
        return job;
    }
    size_t NewSpoolCalls() const { return PkTestSpoolCalls().size() - calls; }

    HANDLE printer = nullptr;
    size_t calls = 0;
};

TEST_F(SpoolerEntryTest, StartDocMakesAFreshHandle) {
    SPLJOB* job = Start();
    EXPECT_EQ(std::memcmp(&job->ulMagic, "GSRD", 4), 0);
    EXPECT_EQ(job->hPrinter, printer);
    EXPECT_EQ(job->ulJobId, 7u);
    EXPECT_EQ(job->ulState, 1u);
    EXPECT_EQ(job->ulWrites + job->ulStartPages + job->ulEndPages + job->ulPageNumber, 0u);
    EXPECT_EQ(job->hFrame, nullptr);
    EXPECT_EQ(DrvSplClose(job), FALSE);
}

TEST_F(SpoolerEntryTest, BlockWithoutKnownFlagsIsTakenAndIgnored) {
    for (uint32_t flags : {0u, 0x8001u, 0x100000u}) {
        SPLJOB* job = Start();
        DWORD written = 0;
        EXPECT_TRUE(WriteBlock(job, MakePInfo(flags), &written)) << flags;
        EXPECT_EQ(written, 3356u);
        EXPECT_EQ(job->hFrame, nullptr);
        EXPECT_EQ(job->ulWrites, 1u);
        EXPECT_EQ(DrvSplClose(job), FALSE);
    }
    EXPECT_EQ(NewSpoolCalls(), 0u);
    EXPECT_EQ(PkTestLiveGlobalBlocks(), 0);
}

TEST_F(SpoolerEntryTest, StartDocWithFailureBitStartsButReportsFalse) {
    SPLJOB* job = Start();
    DWORD written = 0;
    EXPECT_FALSE(WriteBlock(job, MakePInfo(kPInfoStartDocBit | kPInfoFailWriteBit), &written));
    EXPECT_EQ(written, 3356u);
    EXPECT_NE(job->hFrame, nullptr);
    EXPECT_TRUE(FrameIsLive(job->hFrame));
    EXPECT_TRUE(DrvSplEndDoc(job));
    EXPECT_EQ(DrvSplClose(job), FALSE);
    EXPECT_EQ(PkTestLiveGlobalBlocks(), 0);
}

TEST_F(SpoolerEntryTest, StartDocTakesThePrinterAndPortNamesFromTheSpooler) {
    SPLJOB* job = Start();
    ASSERT_TRUE(WriteBlock(job, MakePInfo(kPInfoStartDocBit)));
    const PINFO_W& copy = *job->hFrame->lpPInfo;
    EXPECT_EQ(TextToUtf8(copy.wszPrinterName), "Test Printer");
    EXPECT_EQ(TextToUtf8(copy.wszPortName), "FILE:");
    EXPECT_EQ(TextToUtf8(copy.wszSpoolPort), "FILE:");
    DrvSplEndDoc(job);
    DrvSplClose(job);
}

TEST_F(SpoolerEntryTest, WithoutPrinterInformationTheNamesStayAsWritten) {
    // A handle the spooler does not know gives no printer information.
    int other = 0;
    auto* job = static_cast<SPLJOB*>(DrvSplStartDoc(&other, 1));
    PINFO_W p = MakePInfo(kPInfoStartDocBit);
    SetPInfoText(p.wszPrinterName, 260, "Driver's Printer");
    ASSERT_TRUE(WriteBlock(job, p));
    EXPECT_EQ(TextToUtf8(job->hFrame->lpPInfo->wszPrinterName), "Driver's Printer");
    DrvSplEndDoc(job);
    DrvSplClose(job);
}

TEST_F(SpoolerEntryTest, ShortDataChunkForwardsItsSizeHint) {
    // A 4-byte chunk is a zero-length data block with its size hint; a hint
    // that reaches the display-list limit makes the buffer be interpreted now.
    for (uint32_t hint : {0u, 0x3FE000u}) {
        SPLJOB* job = StartWithPage();
        DWORD written = 0;
        EXPECT_TRUE(WriteChunk(job, Chunk(hint, {}), &written));
        EXPECT_EQ(written, 4u);
        EXPECT_EQ(job->hFrame->ulDLSize, 0u);
        EXPECT_EQ(job->hFrame->bDLOverflow, hint != 0 ? 1 : 0) << hint;
        DrvSplEndDoc(job);
        DrvSplClose(job);
    }
}

TEST_F(SpoolerEntryTest, DataChunksReachTheDisplayList) {
    struct Case {
        size_t bytes;
    } cases[] = {{1}, {3351}, {3353}, {65535}, {65536}, {200000}};
    for (const Case& c : cases) {
        SPLJOB* job = StartWithPage();
        std::vector<uint8_t> data(c.bytes);
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
        DWORD written = 0;
        // More than 65535 bytes are carried whole, never cut.
        EXPECT_TRUE(WriteChunk(job, Chunk(0, data), &written)) << c.bytes;
        EXPECT_EQ(written, c.bytes + 4);
        ASSERT_EQ(job->hFrame->ulDLSize, c.bytes);
        EXPECT_EQ(std::memcmp(job->hFrame->lpDLBase, data.data(), data.size()), 0);
        DrvSplEndDoc(job);
        DrvSplClose(job);
    }
}

TEST_F(SpoolerEntryTest, RefusedDataChunkLeavesTheCountAlone) {
    // Before any start of document there is no frame: the controller refuses.
    SPLJOB* job = Start();
    DWORD written = 99;
    EXPECT_FALSE(WriteChunk(job, Chunk(0, {1, 2, 3}), &written));
    EXPECT_EQ(written, 99u);
    // A chunk too short for its size hint is refused without a look at it.
    for (DWORD n : {0u, 1u, 3u}) {
        uint8_t bytes[3] = {};
        EXPECT_FALSE(DrvSplWritePrinter(job, bytes, n, &written));
        EXPECT_EQ(written, 99u);
    }
    EXPECT_EQ(job->ulWrites, 4u);
    DrvSplClose(job);
}

TEST_F(SpoolerEntryTest, CountersAndPageNumbers) {
    // Pages are numbered from 1 by the ends of page. The controller records
    // a page's orientation in the slot of its number while an overlay is
    // being recorded, which shows the number it was given.
    SPLJOB* job = Start();
    PINFO_W p = MakePInfo(kPInfoStartDocBit);
    SetPInfoText(p.wszOverlayName, 512, "/nonexistent/pelk4-overlay-test.ovl");
    p.ulOverlayMode = 1;
    ASSERT_TRUE(WriteBlock(job, p));
    for (uint32_t page = 1; page <= 3; ++page) {
        PINFO_W start = MakePInfo(kPInfoStartPage);
        start.ulOrientation = page == 3 ? 1 : 0;
        WriteBlock(job, start);
        EXPECT_TRUE(DrvSplStartPage(job));
        EXPECT_TRUE(DrvSplStartPage(job));
        EXPECT_TRUE(DrvSplEndPage(job));
        EXPECT_EQ(job->ulPageNumber, page);
    }
    EXPECT_EQ(job->ulStartPages, 6u);
    EXPECT_EQ(job->ulEndPages, 3u);
    EXPECT_EQ(job->ulWrites, 4u);
    EXPECT_EQ(job->hFrame->ausPageOrientation[2], 1);
    EXPECT_EQ(job->hFrame->ausPageOrientation[1] + job->hFrame->ausPageOrientation[3], 0);
    EXPECT_TRUE(DrvSplAbort(job));
    EXPECT_EQ(job->ulState, 1u | 4u);
    EXPECT_EQ(job->hFrame, nullptr);  // the abort released the job's frame
    EXPECT_FALSE(DrvSplEndDoc(job));
    EXPECT_EQ(job->ulState, 1u | 4u);
    EXPECT_EQ(DrvSplClose(job), FALSE);
}

// After an abort nothing more is taken, and the close sends nothing of what
// the job stored: a reverse-order job's pages, a direct page still open.
TEST_F(SpoolerEntryTest, AbortedJobRefusesDataAndPrintsNothingStored) {
    const std::vector<uint8_t> rect = {0x60, 10, 0, 0x62, 10, 0, 0x54, 2, 0, 8, 0};
    for (uint32_t reverse : {1u, 0u}) {
        SPLJOB* job = Start();
        PINFO_W doc = MakePInfo(kPInfoStartDocBit);
        doc.ulReverseOrder = reverse;
        ASSERT_TRUE(WriteBlock(job, doc));
        DWORD written = 0;
        for (int page = 0; page < 2; ++page) {
            ASSERT_TRUE(WriteBlock(job, MakePInfo(kPInfoStartPage)));
            ASSERT_TRUE(WriteChunk(job, Chunk(0, rect), &written));
            if (page == 0 || reverse) ASSERT_TRUE(DrvSplEndPage(job));
        }
        const size_t before = PkTestSpoolCalls().size();
        EXPECT_TRUE(DrvSplAbort(job)) << reverse;
        EXPECT_FALSE(WriteChunk(job, Chunk(0, rect), &written)) << reverse;
        EXPECT_FALSE(WriteBlock(job, MakePInfo(kPInfoStartPage))) << reverse;
        EXPECT_FALSE(DrvSplStartPage(job)) << reverse;
        EXPECT_FALSE(DrvSplEndPage(job)) << reverse;
        EXPECT_FALSE(DrvSplEndDoc(job)) << reverse;
        EXPECT_EQ(DrvSplClose(job), FALSE);
        EXPECT_EQ(PkTestSpoolCalls().size(), before) << reverse;
        EXPECT_EQ(PkTestLiveGlobalBlocks(), 0) << reverse;
        EXPECT_EQ(PkTestOpenFiles(), 0) << reverse;
    }
}

TEST_F(SpoolerEntryTest, AfterEndDocTheFrameIsNotUsedAgain) {
    SPLJOB* job = StartWithPage();
    FRAME* frame = job->hFrame;
    EXPECT_TRUE(DrvSplEndDoc(job));
    EXPECT_FALSE(FrameIsLive(frame));
    EXPECT_EQ(job->hFrame, nullptr);
    DWORD written = 0;
    EXPECT_FALSE(WriteChunk(job, Chunk(0, {0x55}), &written));
    EXPECT_FALSE(DrvSplEndPage(job));
    EXPECT_FALSE(DrvSplEndDoc(job));
    // A job holds one document: no second one after the end, nor while one is open.
    EXPECT_FALSE(WriteBlock(job, MakePInfo(kPInfoStartDocBit)));
    EXPECT_EQ(job->hFrame, nullptr);
    DrvSplClose(job);

    job = StartWithPage();
    frame = job->hFrame;
    EXPECT_FALSE(WriteBlock(job, MakePInfo(kPInfoStartDocBit)));
    EXPECT_EQ(job->hFrame, frame);
    DrvSplEndDoc(job);
    DrvSplClose(job);
    EXPECT_EQ(PkTestLiveGlobalBlocks(), 0);
}

TEST_F(SpoolerEntryTest, CloseWithTheDocumentOpenReleasesIt) {
    SPLJOB* job = StartWithPage();
    FRAME* frame = job->hFrame;
    EXPECT_EQ(DrvSplClose(job), FALSE);
    EXPECT_FALSE(FrameIsLive(frame));
    EXPECT_EQ(PkTestLiveGlobalBlocks(), 0);
}

TEST_F(SpoolerEntryTest, HandlesThatAreNotLiveJobsAreRefused) {
    SPLJOB fake{};
    fake.ulMagic = kSplJobMagic;
    SPLJOB* closed = Start();
    DrvSplClose(closed);
    SPLJOB* bent = Start();
    bent->ulMagic = 0x44525348;  // "HSRD"
    for (HANDLE h : {static_cast<HANDLE>(nullptr), static_cast<HANDLE>(&fake),
                     static_cast<HANDLE>(closed), static_cast<HANDLE>(bent)}) {
        uint8_t chunk[8] = {};
        DWORD written = 5;
        EXPECT_FALSE(DrvSplWritePrinter(h, chunk, sizeof chunk, &written));
        EXPECT_EQ(written, 5u);
        EXPECT_FALSE(DrvSplStartPage(h));
        EXPECT_FALSE(DrvSplEndPage(h));
        EXPECT_FALSE(DrvSplEndDoc(h));
        EXPECT_FALSE(DrvSplAbort(h));
        EXPECT_NE(DrvSplClose(h), FALSE);  // nothing was freed
    }
    EXPECT_EQ(fake.ulWrites + fake.ulStartPages + fake.ulEndPages, 0u);
    bent->ulMagic = kSplJobMagic;
    EXPECT_EQ(bent->ulWrites, 0u);
    EXPECT_EQ(DrvSplClose(bent), FALSE);
}

TEST_F(SpoolerEntryTest, AllocationFailures) {
    PkTestFailNth(PkFail::GlobalAlloc, 1);
    EXPECT_EQ(DrvSplStartDoc(printer, 1), nullptr);

    SPLJOB* job = Start();
    PkTestFailNth(PkFail::GlobalAlloc, 1);  // the block's copy
    DWORD written = 0;
    EXPECT_FALSE(WriteBlock(job, MakePInfo(kPInfoStartDocBit), &written));
    EXPECT_EQ(written, 3356u);
    EXPECT_EQ(job->hFrame, nullptr);
    EXPECT_EQ(DrvSplClose(job), FALSE);
    EXPECT_EQ(PkTestLiveGlobalBlocks(), 0);
}

TEST_F(SpoolerEntryTest, JobTableHasRoomForManyJobs) {
    std::vector<HANDLE> jobs;
    for (int i = 0; i < kSplMaxLiveJobs; ++i) jobs.push_back(DrvSplStartDoc(printer, i));
    for (HANDLE h : jobs) ASSERT_NE(h, nullptr);
    EXPECT_EQ(DrvSplStartDoc(printer, 999), nullptr);
    for (HANDLE h : jobs) EXPECT_EQ(DrvSplClose(h), FALSE);
    EXPECT_NE(DrvSplStartDoc(printer, 1000), nullptr);
}

TEST_F(SpoolerEntryTest, WholeJobReachesTheRecordingSink) {
    SPLJOB* job = StartWithPage();
    DWORD written = 0;
    // Two rows of a rectangle: set Y, X, the rectangle.
    EXPECT_TRUE(WriteChunk(job, Chunk(0, {0x60, 10, 0, 0x62, 10, 0, 0x54, 2, 0, 8, 0}), &written));
    EXPECT_TRUE(DrvSplEndPage(job));
    EXPECT_TRUE(DrvSplEndDoc(job));
    EXPECT_EQ(DrvSplClose(job), FALSE);
    // The printer stream goes out through WritePrinter on the job's printer
    // and nothing else reaches the sink: a PJL job, framed by the universal exit.
    std::vector<uint8_t> stream;
    for (size_t i = calls; i < PkTestSpoolCalls().size(); ++i) {
        const PkTestSpoolCall& c = PkTestSpoolCalls()[i];
        EXPECT_EQ(c.call, "Write");
        stream.insert(stream.end(), c.bytes.begin(), c.bytes.end());
    }
    const std::string uel = "\x1B%-12345X";
    ASSERT_GE(stream.size(), 2 * uel.size());
    EXPECT_EQ(std::string(stream.begin(), stream.begin() + uel.size()), uel);
    EXPECT_EQ(std::string(stream.end() - uel.size(), stream.end()), uel);
    EXPECT_EQ(PkTestLiveGlobalBlocks(), 0);
}

}  // namespace
