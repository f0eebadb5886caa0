// The corpus text pages recorded as a driver records text (glyphs, and span
// runs for rules) print the same page through the vector path and through
// the raster path, and that page is the input page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/paper.h"
#include "tests/common/corpus.h"
#include "tests/common/fixture.h"
#include "tests/common/glyph_page.h"
#include "tests/common/vector_job.h"

namespace {

class VectorCorpus : public PlatformTest {};

// Both results are compared with the input image rather than with each other, so an error common
// to the two paths is caught too.
TEST_F(VectorCorpus, TextPagesPrintTheirImageOnBothPaths) {
    struct Case {
        const char* file;
        uint32_t dpi, paper;
    } cases[] = {
        {"text_bash_p27_L.pbm.gz", 600, 1},
        {"text_ssh_p8_A4.pbm.gz", 600, 5},
        {"table_systemdexec_p40_A4.pbm.gz", 600, 5},
        {"table_annots_p1_L.pbm.gz", 600, 1},
        {"text_bash_p27_L_300dpi.pbm.gz", 300, 1},
    };
    int printed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CorpusPage page;
        // A page that cannot be loaded is passed over, and the test goes on with the rest.
        if (!LoadCorpusPage(std::string(PELK4_CORPUS_DIR) + "/pages/" + c.file, page)) continue;
        // The table holds sizes at 600 dpi, so a 300 dpi page gets half of each.
        const uint32_t w = PaperTable[c.paper].ulWidth * c.dpi / 600, h = PaperTable[c.paper].ulHeight * c.dpi / 600;
        // Centres the paper area within the corpus page. The page must be at least as large as
        // that area, since the differences are unsigned.
        const GlyphPage g = BuildGlyphPage(page, uint32_t(page.width - w) / 2, uint32_t(page.height - h) / 2, w, h);
        // Larger lists go the raster way, and the first job would then no longer test the vector
        // path.
        ASSERT_LT(g.dl.size(), 0x80000u) << "small enough for the vector path";
        BitImage want(g.width, g.height);
        want.bits = g.image;
        ASSERT_GT(want.Black(), 10000u);
        std::vector<std::string> dump;
        const std::vector<DecodedPage> v = DecodePages(PrintDisplayLists({g.dl}, {0, c.dpi, c.paper}), &dump);
        const std::vector<DecodedPage> r = DecodePages(PrintDisplayLists({g.dl}, {1, c.dpi, c.paper}));
        ASSERT_EQ(v.size(), 1u);
        ASSERT_EQ(r.size(), 1u);
        // Evidence in the decoded commands that the page was really drawn as vectors.
        EXPECT_GT(std::count_if(dump.begin(), dump.end(),
                                [](const std::string& l) { return l.find("vector rectangle") != std::string::npos; }),
                  100);
        EXPECT_TRUE(SamePage(v[0], want));
        EXPECT_TRUE(SamePage(r[0], want));
        ++printed;
    }
    // Skips only when no page at all was loaded, so an absent corpus is not reported as a pass.
    if (printed == 0) GTEST_SKIP() << "no corpus pages in " << PELK4_CORPUS_DIR;
}

}  // namespace
