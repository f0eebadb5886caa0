// Fixture of the job-feature tests: a frame context of its own (Letter at
// 600 dpi unless a test changes it), a fresh folder used as the temporary
// folder and as the system directory, and helpers for display-list bytes.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/frame.h"
#include "core/frame_registry.h"
#include "core/memory.h"
#include "entry/controller.h"
#include "pipeline/lifecycle.h"
#include "support/text.h"
#include "tests/common/fixture.h"
#include "tests/common/jobs.h"

class FeatureTest : public PlatformTest {
protected:
    FRAME* f = nullptr;
    std::string dir;

    void SetUp() override {
        PlatformTest::SetUp();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        dir = ::testing::TempDir() + "pelk4_" + name + "_" + std::to_string(getpid());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        PkTestSetTempDir(dir);
        PkTestSetSystemDir(dir);
        f = AllocateFrame();
        ASSERT_NE(f, nullptr);
        f->lpPInfo = static_cast<PINFO*>(FbGlobalAllocPtr(GHND, kPInfoSize));
        SetPaper(1, 600);
        f->usPagesPerSheet = 1;
    }
    void TearDown() override {
        if (f != nullptr && FrameIsLive(f)) {
            lpFrame = f;
            for (HANDLE* h : {&f->hOrderStore, &f->hBookletStore, &f->hOverlayFile,
                              &f->hWatermarkFile}) {
                if (*h != nullptr) CloseHandle(*h);
                *h = nullptr;
            }
            FreeFrame(f);
        }
        EXPECT_EQ(PkTestOpenFiles(), 0);
        EXPECT_EQ(PkTestLiveGlobalBlocks(), 0);
        std::filesystem::remove_all(dir);
        PlatformTest::TearDown();
    }

    // Paper code and resolution with the frame size of the paper table.
    void SetPaper(uint16_t code, uint16_t dpi) {
        f->usPaperSize = code;
        f->usResolution = dpi;
        ComputeFrameGeometry();
    }

    std::string Path(const std::string& name) const { return dir + "/" + name; }
    static std::vector<uint8_t> ReadBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // A path in the edition's characters.
    static std::basic_string<TCHAR> T(const std::string& utf8) {
#if PELK4_SPOOLER
        return TextFromUtf8(utf8);
#else
        return utf8;
#endif
    }
};

// Whole jobs through the job controller: no frame of the fixture's own (the
// jobs make theirs), a recording printer with, in the spooler edition, the
// document the spooler opens for the job, and a Letter job at 600 dpi.
class JobTest : public FeatureTest {
protected:
    HANDLE printer = nullptr;
    PINFO p = MakePInfo(4);

    void SetUp() override {
        FeatureTest::SetUp();
        FreeFrame(f);
        f = nullptr;
        PkTestSetRuntimeDir(dir);
        OpenPrinter();
        p.ulPaperSize = 1;
    }
    void TearDown() override {
        if (printer != nullptr) ClosePrinter(printer);
        EXPECT_EQ(PkTestReservedBytes(), 0u);
        FeatureTest::TearDown();
    }
    FRAME* Start() { return DrvFBStartDoc(printer, 0, 0, 0, TXT("doc"), &p); }
    // No byte and no page reached the printer (the test itself opened the
    // spooler edition's document).
    static bool NothingPrinted() {
        for (const PkTestSpoolCall& c : PkTestSpoolCalls())
            if (c.call != "StartDoc") return false;
        return true;
    }
    // A clean platform for the next job: nothing captured, the test's
    // folders, a fresh printer.
    void NextJob() {
        if (printer != nullptr) ClosePrinter(printer);
        PkTestReset();
        PkTestSetTempDir(dir);
        PkTestSetSystemDir(dir);
        PkTestSetRuntimeDir(dir);
        OpenPrinter();
    }

private:
    void OpenPrinter() {
        printer = OpenRecordingPrinter();
        ASSERT_NE(printer, nullptr);
#if PELK4_SPOOLER
        DOC_INFO_1A doc{const_cast<char*>("test"), nullptr, const_cast<char*>("RAW")};
        ASSERT_NE(StartDocPrinterA(printer, 1, &doc), 0u);
#endif
    }
};

// One chunk record: length, size hint, payload.
inline std::vector<uint8_t> ChunkRecord(const std::string& payload, uint32_t hint = 0) {
    std::vector<uint8_t> v;
    AppendLE(v, uint32_t(payload.size()), 4);
    AppendLE(v, hint, 4);
    v.insert(v.end(), payload.begin(), payload.end());
    return v;
}
// A harmless display-list record that names a page: DL_SetY with the number.
inline std::string PageMark(int page) {
    return std::string{char(0x60), char(page & 0xFF), char((page >> 8) & 0xFF)};
}
