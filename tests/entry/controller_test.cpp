// The job controller: the status-monitor message, sheets of N-up jobs, the
// memory a job holds after every way it can end, and stale handles.
#include <cstring>
#include <string>
#include <vector>

#include "core/frame_registry.h"
#include "entry/controller.h"
#include "tests/common/fixture.h"
#include "tests/common/jobs.h"
#include "tests/common/monitor_socket.h"

namespace {

class ControllerTest : public PlatformTest {
protected:
    HANDLE printer = nullptr;
    void SetUp() override {
        PlatformTest::SetUp();
        printer = OpenRecordingPrinter();
        ASSERT_NE(printer, nullptr);
#if PELK4_SPOOLER
        // The spooler starts the document the job writes into; without it
        // every write fails and the job reports its pages lost.
        DOC_INFO_1A doc{const_cast<char*>("doc"), nullptr, const_cast<char*>("RAW")};
        ASSERT_NE(StartDocPrinterA(printer, 1, &doc), 0u);
#endif
    }
    void TearDown() override {
        if (printer != nullptr) ClosePrinter(printer);
        PlatformTest::TearDown();
    }
    FRAME* StartJob(PINFO& p) { return DrvFBStartDoc(printer, 0, 0, 0, TXT("doc"), &p); }
    void ExpectNothingHeld() {
        EXPECT_EQ(PkTestLiveGlobalBlocks(), 0);
        EXPECT_EQ(PkTestReservedBytes(), 0u);
        EXPECT_EQ(PkTestCommittedBytes(), 0u);
    }
};

TEST_F(ControllerTest, StatusMonitorMessageByteForByte) {
    char path[256];
    ASSERT_GT(PkWindowSocketPath("Korvane LBP SM", path, sizeof(path)), 0u);
    MonitorSocket monitor(path);
    ASSERT_TRUE(monitor.bound());
    PINFO p = MakePInfo(4);
    const std::string longName(200, 'P');
    SetPInfoText(PInfoPrinterName(p), kPInfoNameChars, longName);
    SetPInfoText(PInfoPortName(p), kPInfoNameChars, "LPT1:");
#if !PELK4_SPOOLER
    // This edition opens the printer by the (cut) name of the block.
    PkTestRegisterRecordingPrinter(std::string(kPInfoNameChars - 1, 'P').c_str(), "LPT1:");
#endif
    FRAME* f = StartJob(p);
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> got = monitor.Receive();

    const size_t unit = sizeof(TCHAR);
    const size_t payload = 253 * unit;
    ASSERT_EQ(got.size(), 8 + payload);
    const uint8_t header[8] = {0, 0, 0, 0, static_cast<uint8_t>(payload & 0xFF),
                               static_cast<uint8_t>(payload >> 8), 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 8),
              std::vector<uint8_t>(header, header + 8));
    std::vector<uint8_t> want(payload, 0);
    for (size_t i = 0; i < 124; ++i) want[i * unit] = 'P';  // cut to its field, NUL-terminated
    const char* port = "LPT1:";
    for (size_t i = 0; port[i]; ++i) want[(125 + i) * unit] = static_cast<uint8_t>(port[i]);
    EXPECT_EQ(std::vector<uint8_t>(got.begin() + 8, got.end()), want);
    EXPECT_EQ(DrvFBEndDoc(f, 0, 0, 0, 0, 0), 1);
    ExpectNothingHeld();
}

TEST_F(ControllerTest, JobStartsWhenNoMonitorListens) {
    PINFO p = MakePInfo(4);
    FRAME* f = StartJob(p);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(DrvFBEndDoc(f, 0, 0, 0, 0, 0), 1);
    ExpectNothingHeld();
}

TEST_F(ControllerTest, JobWithoutPrinterIsRefused) {
    PINFO p = MakePInfo(4);
#if PELK4_SPOOLER
    // The spooler edition writes to the handle the spooler gives it.
    EXPECT_EQ(DrvFBStartDoc(nullptr, 0, 0, 0, TXT("doc"), &p), nullptr);
#else
    // The frame-buffer edition opens the printer named in the block.
    SetPInfoText(PInfoPrinterName(p), kPInfoNameChars, "No Such Printer");
    EXPECT_EQ(DrvFBStartDoc(nullptr, 0, 0, 0, TXT("doc"), &p), nullptr);
#endif
    ExpectNothingHeld();
}

TEST_F(ControllerTest, FourUpDocumentOfSixPages) {
    PINFO doc = MakePInfo(4);
    doc.ulPagesPerSheet = 4;
    FRAME* f = StartJob(doc);
    ASSERT_NE(f, nullptr);
    const uint16_t countAfter[] = {1, 2, 3, 0, 1, 2};
    for (uint32_t page = 1; page <= 6; ++page) {
        PINFO start = MakePInfo(0x8000);
        start.ulPagesPerSheet = 4;
        ASSERT_EQ(DrvFBStartPage(f, 0, 0, 0, 0, &start), 1) << page;
        EXPECT_NE(f->lpFrameBuffer, nullptr) << page;
        ASSERT_EQ(DrvFBEndPage(f, page, 0, 0, 0, 0), 1) << page;
        EXPECT_EQ(f->usSheetPageCount, countAfter[page - 1]) << page;
        // A complete sheet is output and its memory released.
        EXPECT_EQ(f->lpFrameBuffer == nullptr, page == 4) << page;
    }
    EXPECT_EQ(DrvFBEndDoc(f, 0, 0, 0, 0, 0), 1);
    ExpectNothingHeld();
}

TEST_F(ControllerTest, DocumentWithoutPagesWritesNothing) {
    PINFO p = MakePInfo(4);
    FRAME* f = StartJob(p);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->bJobHeaderPending, 1);
    EXPECT_EQ(DrvFBEndDoc(f, 0, 0, 0, 0, 0), 1);
    EXPECT_TRUE(PkTestSpoolBytes().empty());
}

// Every allocation of the start of document can fail: each failure refuses
// the document and leaves nothing behind.
TEST_F(ControllerTest, StartOfDocumentFailuresLeaveNothing) {
    int failures = 0;
    for (int n = 1; n < 400; ++n) {
        PkTestFailNth(PkFail::GlobalAlloc, n);
        PINFO p = MakePInfo(4);
        FRAME* f = StartJob(p);
        PkTestFailNth(PkFail::GlobalAlloc, 0);
        if (f != nullptr) {
            // Past the allocations that matter: the job starts and ends cleanly.
            EXPECT_EQ(DrvFBEndDoc(f, 0, 0, 0, 0, 0), 1);
            ExpectNothingHeld();
            break;
        }
        ++failures;
        ExpectNothingHeld();
    }
    EXPECT_GE(failures, 3) << "frame, PINFO copy and display-list buffer can each fail";
}

TEST_F(ControllerTest, AbortedPageStartReleasesTheJobAndItsHandle) {
    PINFO p = MakePInfo(4);
    FRAME* f = StartJob(p);
    ASSERT_NE(f, nullptr);
    PkTestFailNth(PkFail::Reserve, 1);
    PINFO start = MakePInfo(0x8000);
    EXPECT_EQ(DrvFBStartPage(f, 0, 0, 0, 0, &start), 0);
    ExpectNothingHeld();
    // The handle now names no job: every operation refuses it.
    uint8_t data[8] = {};
    EXPECT_EQ(DrvFBStartPage(f, 0, 0, 0, 0, &start), 0);
    EXPECT_EQ(DrvFBWritePrinter(f, 4, 0, 0, 0, data), 0);
    EXPECT_EQ(DrvFBEndPage(f, 1, 0, 0, 0, 0), 0);
    EXPECT_EQ(DrvFBEndDoc(f, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(lpFrame, nullptr);
}

TEST_F(ControllerTest, PageWithAPaperCodeOutsideTheTableIsRefused) {
    PINFO p = MakePInfo(4);
    FRAME* f = StartJob(p);
    ASSERT_NE(f, nullptr);
    PINFO start = MakePInfo(0x8000);
    start.ulPaperSize = 0x0110;  // page starts read 16 bits of the paper code
    EXPECT_EQ(DrvFBStartPage(f, 0, 0, 0, 0, &start), 0);
    ExpectNothingHeld();
}

TEST_F(ControllerTest, DocumentWithPaperCodeOutsideTheTableIsRefused) {
    PINFO p = MakePInfo(4);
    p.ulPaperSize = 16;
    EXPECT_EQ(StartJob(p), nullptr);
    ExpectNothingHeld();
}

TEST_F(ControllerTest, NullHandleAndNullBlock) {
    PINFO p = MakePInfo(0x8000);
    uint8_t data[4] = {};
    EXPECT_EQ(DrvFBStartDoc(printer, 0, 0, 0, TXT("doc"), nullptr), nullptr);
    EXPECT_EQ(DrvFBStartPage(nullptr, 0, 0, 0, 0, &p), 0);
    EXPECT_EQ(DrvFBWritePrinter(nullptr, 4, 0, 0, 0, data), 0);
    EXPECT_EQ(DrvFBEndPage(nullptr, 1, 0, 0, 0, 0), 0);
    EXPECT_EQ(DrvFBEndDoc(nullptr, 0, 0, 0, 0, 0), 0);
    // A pointer that never was a job is refused the same way.
    FRAME bogus{};
    EXPECT_EQ(DrvFBEndDoc(&bogus, 0, 0, 0, 0, 0), 0);
}

}  // namespace
