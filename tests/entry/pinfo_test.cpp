// The print information block: exact layouts, flags word, overlay-mode
// rewrite, and the field rules of frame initialisation and page start.
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <string>
#include <tuple>

#include "core/frame_registry.h"
#include "core/pinfo.h"
#include "entry/pinfo_rules.h"
#include "pipeline/job_settings.h"
#include "pipeline/lifecycle.h"
#include "tests/common/fixture.h"
#include "tests/common/jobs.h"
#include "tests/common/scratch.h"

namespace {

// The two kinds exclude each other. 0x8004 carries both the document bit and the page bit and
// counts as a document start only, 0x8001 has the page bit beside another low bit and is neither,
// and 0x100004 shows that a high bit does not hide a document start.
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
    // Sizes up to 100 pass through unchanged. Above that the expected code is 100 plus the number
    // of hundreds, rounded up: 101 gives 100 + 2 = 102, 250 gives 100 + 3 = 103 and 700 gives 107.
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
        PkTestSetSystemDir(scratch.path());  // where overlays live
        existing = scratch.file("overlay_exists.bin");
        FILE* f = std::fopen(existing.c_str(), "wb");
        // A fatal failure here leaves SetUp before the null stream is used, and the test body is
        // then skipped.
        ASSERT_NE(f, nullptr);
        std::fputs("overlay", f);
        std::fclose(f);
    }
};

TEST_F(PInfoFileTest, OverlayModeRewrite) {
    ScratchFolder outside;
    // This file has the same name as the fixture's and differs only in its folder. The temporary
    // stream closes at the end of the statement, so the file is complete before any case looks for
    // it.
    std::ofstream(outside.file("overlay_exists.bin")) << "overlay";
    const std::string missing = scratch.file("no_such_overlay.bin");
    // The name decides first. An empty name clears the mode, a usable file gives 2 even when 0 was
    // asked for, and a missing file gives 1 if some mode was asked for and 0 if none was.
    struct Case {
        std::string name;
        uint32_t mode;
        uint32_t expected;
    } cases[] = {
        {"", 2, 0},      {"", 1, 0},      {existing, 0, 2}, {existing, 1, 2},
        {missing, 2, 1}, {missing, 1, 1}, {missing, 0, 0},
        // A file outside the system directory is never used: as if missing.
        {outside.file("overlay_exists.bin"), 0, 0}, {outside.file("overlay_exists.bin"), 2, 1},
        {"overlay_exists.bin", 0, 2},  // a bare name is looked up in the system directory
    };
    for (const Case& c : cases) {
        // The rewrite changes the block in place, so each case starts from a new one.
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
    // The loop fills all 512 characters and leaves no terminator, so a reader that looked for one
    // would run on into whatever follows the name.
    for (int i = 0; i < 512; ++i) name[i] = 'a';
    p.ulOverlayMode = 2;
    RewriteOverlayMode(&p);  // a missing file of 512 'a's: create mode
    EXPECT_EQ(p.ulOverlayMode, 1u);
}

// Job settings at frame initialisation: halftone choice, 300-dpi forcing,
// booklet duplex, paper code from the low byte.
TEST_F(PlatformTest, SettingsCopiedAtInitialisation) {
    // The first five values go into the block and the other four are expected in the frame. At 600
    // dpi mode 2 selects halftone 1, at 300 dpi the same mode is stored as 0 with halftone 0. A
    // booklet turns duplex 0 into 2, and paper 0x0105 keeps only its low byte, 5.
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
        // InitializeFrameBuffer is given the block alone and fills the frame allocated here, so
        // the allocation has to come first.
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
    // Every pass closes the buffer and then frees its frame; a block left behind by any of them
    // would show in this count.
    EXPECT_EQ(PkTestLiveGlobalBlocks(), 0);
}

TEST_F(PlatformTest, FieldsOutsideTheirRangesTakeTheirDefaults) {
    // Neighbouring values pin the limits: 3 is kept for print order and duplex, while 4 becomes 0
    // in both. Copies are cut to 16 bits before the zero rule applies, so 65536 becomes 0 and then
    // 1. The booklet rule overrides the duplex range check and stores 2.
    struct Case {
        const char* name;
        uint32_t copies, reverse, duplex, booklet;
        uint16_t storedCopies, storedReverse;
        uint32_t storedDuplex;
    } cases[] = {
        {"in range", 7, 3, 3, 0, 7, 3, 3},
        {"no copies print one", 0, 0, 0, 0, 1, 0, 0},
        {"65536 copies: the low 16 bits are 0", 65536, 0, 0, 0, 1, 0, 0},
        {"the most copies", 65535, 0, 0, 0, 65535, 0, 0},
        {"print order 4 prints in order", 1, 4, 0, 0, 1, 0, 0},
        {"print order 65535 prints in order", 1, 65535, 0, 0, 1, 0, 0},
        {"duplex code 4 is the printer's default", 1, 0, 4, 0, 1, 0, 0},
        {"duplex code 2^32-1 is the printer's default", 1, 0, 0xFFFFFFFF, 0, 1, 0, 0},
        {"a booklet is printed short-edge whatever the code", 1, 0, 0xFFFFFFFF, 1, 1, 0, 2},
    };
    for (const Case& c : cases) {
        PINFO p = MakePInfo(4);
        // Both tuples must list the fields in the same order. The inputs all have one type, so a
        // swapped pair would still compile and feed the wrong setting.
        std::tie(p.ulCopies, p.ulReverseOrder, p.ulDuplexMode, p.ulBooklet) =
            std::tie(c.copies, c.reverse, c.duplex, c.booklet);
        FRAME f{};
        CopyJobSettings(&f, &p);
        EXPECT_EQ(f.usCopies, c.storedCopies) << c.name;
        EXPECT_EQ(f.usReverseOrder, c.storedReverse) << c.name;
        EXPECT_EQ(f.ulDuplexMode, c.storedDuplex) << c.name;
        // Copies are read again at every page start, by the same rule.
        f.usCopies = 0;
        RefreshPageSettings(&f, &p);
        EXPECT_EQ(f.usCopies, c.storedCopies) << c.name;
        // Cleared again so that the second refresh has to store the count itself; no case expects
        // 0, so an untouched field would fail.
        f.usCopies = 0;
        RefreshPageFrameSettings(&f, &p);
        EXPECT_EQ(f.usCopies, c.storedCopies) << c.name;
    }
}

TEST_F(PlatformTest, FirstPageSourceOnPagesOneAndTwo) {
    FRAME* f = AllocateFrame();
    ASSERT_NE(f, nullptr);
    PINFO p = MakePInfo(0x8000);
    // The two sources differ, 4 for the first page and 2 for the others, so the stored value shows
    // which one was taken.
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
    // The block now asks for another size and type. The 3 and 5 still found in the frame
    // afterwards prove that neither was copied.
    p.ulPaperSize = 7;
    p.ulPaperType = 1;
    RefreshPageSettings(f, &p);
    EXPECT_EQ(f->usPaperSource, 2);
    EXPECT_EQ(f->usPaperSize, 3) << "paper code is not refreshed from page 2 on";
    EXPECT_EQ(f->usPaperType, 5);
    FreeFrame(f);
}

}  // namespace
