// The print information block: exact layouts, flags word, overlay-mode
// rewrite, and the field rules of frame initialisation and page start.
#include <cstddef>
#include <cstdio>
#include <string>

#include "core/frame_registry.h"
#include "core/pinfo.h"
#include "entry/pinfo_rules.h"
#include "pipeline/job_settings.h"
#include "pipeline/lifecycle.h"
#include "tests/common/fixture.h"
#include "tests/common/jobs.h"
#include "tests/common/scratch.h"

namespace {

TEST(PInfoLayout, FieldOffsetsOfBothLayouts) {
    struct Offset {
        const char* field;
        size_t wide, ansi, wantWide, wantAnsi;
    } offsets[] = {
        {"ulResolution", offsetof(PINFO_W, ulResolution), offsetof(PINFO_A, ulResolution), 0, 0},
        {"ulFlags", offsetof(PINFO_W, ulFlags), offsetof(PINFO_A, ulFlags), 104, 104},
        {"overlay name", offsetof(PINFO_W, wszOverlayName), offsetof(PINFO_A, szOverlayName), 108, 108},
        {"ulOverlayMode", offsetof(PINFO_W, ulOverlayMode), offsetof(PINFO_A, ulOverlayMode), 1132, 620},
        {"ulWatermarkMode", offsetof(PINFO_W, ulWatermarkMode), offsetof(PINFO_A, ulWatermarkMode), 1140, 628},
        {"ulBooklet", offsetof(PINFO_W, ulBooklet), offsetof(PINFO_A, ulBooklet), 1148, 636},
        {"ulPoster", offsetof(PINFO_W, ulPoster), offsetof(PINFO_A, ulPoster), 1152, 640},
        {"ulFirstPageSource", offsetof(PINFO_W, ulFirstPageSource), offsetof(PINFO_A, ulFirstPageSource), 1172, 660},
        {"ulFirstSource", offsetof(PINFO_W, ulFirstSource), offsetof(PINFO_A, ulFirstSource), 1180, 668},
        {"ulReverseOrder", offsetof(PINFO_W, ulReverseOrder), offsetof(PINFO_A, ulReverseOrder), 1188, 676},
        {"usPageParam1206", offsetof(PINFO_W, usPageParam1206), offsetof(PINFO_A, usPageParam1206), 1206, 694},
        {"ulBorder", offsetof(PINFO_W, ulBorder), offsetof(PINFO_A, ulBorder), 1240, 728},
        {"ulRotate180", offsetof(PINFO_W, ulRotate180), offsetof(PINFO_A, ulRotate180), 1260, 748},
        {"ulNupOrder", offsetof(PINFO_W, ulNupOrder), offsetof(PINFO_A, ulNupOrder), 1264, 752},
        {"printer name", offsetof(PINFO_W, wszPrinterName), offsetof(PINFO_A, szPrinterName), 1796, 892},
        {"spool port", offsetof(PINFO_W, wszSpoolPort), offsetof(PINFO_A, szSpoolPort), 2316, 1020},
        {"port name", offsetof(PINFO_W, wszPortName), offsetof(PINFO_A, szPortName), 2836, 1148},
    };
    for (const Offset& o : offsets) {
        EXPECT_EQ(o.wide, o.wantWide) << o.field;
        EXPECT_EQ(o.ansi, o.wantAnsi) << o.field;
    }
    EXPECT_EQ(sizeof(PINFO_W), 3356u);
    EXPECT_EQ(sizeof(PINFO_A), 1276u);
    EXPECT_EQ(offsetof(PINFO_W, wszDocName), 1276u);
}

TEST(PInfoFlags, KindOfBlock) {
    struct Case {
        uint32_t flags;
        bool startDoc;
        bool startPage;
    } cases[] = {
        {0x0004, true, false}, {0x8004, true, false},  {0x8000, false, true},
        {0x8001, false, false}, {0x0000, false, false}, {0x100004, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PInfoIsStartDoc(c.flags), c.startDoc) << std::hex << c.flags;
        EXPECT_EQ(PInfoIsStartPage(c.flags), c.startPage) << std::hex << c.flags;
    }
}

TEST(PInfoRules, PosterEncoding) {
    const uint32_t in[] = {0, 3, 100, 101, 250, 700};
    const uint16_t out[] = {0, 3, 100, 102, 103, 107};
    for (size_t i = 0; i < std::size(in); ++i) EXPECT_EQ(EncodePosterSize(in[i]), out[i]) << in[i];
}

class PInfoFileTest : public PlatformTest {
protected:
    ScratchFolder scratch;
    std::string existing;
    void SetUp() override {
        PlatformTest::SetUp();
        existing = scratch.file("overlay_exists.bin");
        FILE* f = std::fopen(existing.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("overlay", f);
        std::fclose(f);
    }
};

TEST_F(PInfoFileTest, OverlayModeRewrite) {
    const std::string missing = scratch.file("no_such_overlay.bin");
    struct Case {
        std::string name;
        uint32_t mode;
        uint32_t expected;
    } cases[] = {
        {"", 2, 0},      {"", 1, 0},      {existing, 0, 2}, {existing, 1, 2},
        {missing, 2, 1}, {missing, 1, 1}, {missing, 0, 0},
    };
    for (const Case& c : cases) {
        PINFO p = MakePInfo(4);
        SetPInfoText(PInfoOverlayName(p), 512, c.name);
        p.ulOverlayMode = c.mode;
        RewriteOverlayMode(&p);
        EXPECT_EQ(p.ulOverlayMode, c.expected) << c.name << " mode " << c.mode;
    }
}

TEST_F(PlatformTest, OverlayNameWithoutTerminatorIsReadWithinItsField) {
    PINFO p = MakePInfo(4);
    TCHAR* name = PInfoOverlayName(p);
    for (int i = 0; i < 512; ++i) name[i] = 'a';
    p.ulOverlayMode = 2;
    RewriteOverlayMode(&p);  // a missing file of 512 'a's: create mode
    EXPECT_EQ(p.ulOverlayMode, 1u);
}

// Job settings at frame initialisation: halftone choice, 300-dpi forcing,
// booklet duplex, paper code from the low byte.
TEST_F(PlatformTest, SettingsCopiedAtInitialisation) {
    struct Case {
        uint32_t dpi, retMode, booklet, duplex, paper;
        uint16_t halftone, storedRet;
        uint32_t storedDuplex;
        uint16_t paperCode;
    } cases[] = {
        {600, 2, 0, 1, 0x0105, 1, 2, 1, 5},
        {300, 2, 0, 0, 5, 0, 0, 0, 5},
        {600, 1, 1, 0, 3, 0, 1, 2, 3},
        {1200, 0, 0, 3, 0, 0, 0, 3, 0},
    };
    for (const Case& c : cases) {
        PINFO p = MakePInfo(4);
        p.ulResolution = c.dpi;
        p.ulRetMode = c.retMode;
        p.ulBooklet = c.booklet;
        p.ulDuplexMode = c.duplex;
        p.ulPaperSize = c.paper;
        FRAME* f = AllocateFrame();
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(InitializeFrameBuffer(&p), 1);
        EXPECT_EQ(f->usHalftoneMode, c.halftone) << c.dpi;
        EXPECT_EQ(f->usRetMode, c.storedRet) << c.dpi;
        EXPECT_EQ(f->ulDuplexMode, c.storedDuplex);
        EXPECT_EQ(f->usPaperSize, c.paperCode);
        CloseFrameBuffer();
        FreeFrame(f);
    }
    EXPECT_EQ(PkTestLiveGlobalBlocks(), 0);
}

TEST_F(PlatformTest, FirstPageSourceOnPagesOneAndTwo) {
    FRAME* f = AllocateFrame();
    ASSERT_NE(f, nullptr);
    PINFO p = MakePInfo(0x8000);
    p.ulFirstPageSource = 1;
    p.ulFirstSource = 4;
    p.ulPaperSource = 2;
    p.ulPaperSize = 3;
    p.ulPaperType = 5;
    f->bJobHeaderPending = 1;  // page 1: no job header yet
    RefreshPageSettings(f, &p);
    EXPECT_EQ(f->usPaperSource, 4);
    EXPECT_EQ(f->usPaperSize, 3);
    EXPECT_EQ(f->usPaperType, 5);
    f->bJobHeaderPending = 0;  // page 2: the header went out with page 1
    p.ulPaperSize = 7;
    p.ulPaperType = 1;
    RefreshPageSettings(f, &p);
    EXPECT_EQ(f->usPaperSource, 2);
    EXPECT_EQ(f->usPaperSize, 3) << "paper code is not refreshed from page 2 on";
    EXPECT_EQ(f->usPaperType, 5);
    FreeFrame(f);
}

}  // namespace
