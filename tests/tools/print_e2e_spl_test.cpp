// End to end through the host: page images printed with `pelk4 print` for
// every emulation code at 300, 600 and 1200 dpi, normal, rotated by 180
// degrees and as posters, rendered by the spooler edition's shared library
// and decoded again; every decoded page equals the frame the page was drawn
// into, as the senders map it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "core/frame.h"
#include "core/paper.h"
#include "pipeline/lifecycle.h"
#include "tests/common/page_compare.h"
#include "tests/common/scratch.h"
#include "tools/decode/stream_decode.h"
#include "source/image_file.h"
#include "tools/host/page_writers.h"

namespace {

enum class Mode { Normal, Rotated, Poster };

struct Case {
    uint8_t emulation;
    uint16_t dpi;
    Mode mode;
    uint16_t paper;       // 15: custom, the image's own size
    const char* corpus;   // a corpus page, or NULL for a generated one
    bool compact = false; // PCL5e rows in the compact choice
};

std::string Name(const testing::TestParamInfo<Case>& info) {
    const Case& c = info.param;
    const char* modes[] = {"normal", "rotated", "poster"};
    return "emu" + std::to_string(c.emulation) + "_" + std::to_string(c.dpi) + "dpi_" + modes[int(c.mode)] +
           (c.corpus ? "_corpus" : "_custom") + (c.compact ? "_compact" : "");
}

// A generated page: rectangles, speckles, a fine halftone patch and the two
// corners, with every sixth strip of 128 rows left empty.
PageImage MakePage(uint32_t width, uint32_t height, uint32_t seed) {
    PageImage p;
    p.Reset(width, height, PixelFormat::Bits1);
    auto set = [&](uint32_t x, uint32_t y) {
        if (x < width && y < height && (y / 128) % 6 != 5) p.Row(y)[x / 8] |= uint8_t(0x80 >> (x % 8));
    };
    std::mt19937 rng(seed);
    for (int i = 0; i < 10; ++i) {
        uint32_t x0 = rng() % width, y0 = rng() % height, w = 1 + rng() % 200, h = 1 + rng() % 150;
        for (uint32_t y = y0; y < y0 + h; ++y)
            for (uint32_t x = x0; x < x0 + w; ++x) set(x, y);
    }
    for (int i = 0; i < 300; ++i) set(rng() % width, rng() % height);
    for (uint32_t y = height / 3; y < height / 3 + 60; ++y)
        for (uint32_t x = 40; x < 240; ++x)
            if ((x + y) % 2) set(x, y);
    set(0, 0);
    set(width - 1, height - 1);
    return p;
}

PageImage Load(const std::string& path) {
    PageImage p;
    const SourceStatus st = ReadImageFile(path, path, &p);
    EXPECT_TRUE(st.ok()) << st.message;
    return p;
}

// The frame geometry the renderer computes for the job.
FRAME Geometry(const Case& c, uint32_t customWidth, uint32_t customHeight, uint32_t poster) {
    FRAME f{};
    f.usPaperSize = c.paper;
    f.usResolution = c.dpi;
    f.ubEmulation = c.emulation;
    f.usPosterSize = static_cast<uint16_t>(poster);
    f.usCustomWidth = static_cast<uint16_t>(c.dpi == 1200 ? customWidth / 2 : customWidth);
    f.usCustomHeight = static_cast<uint16_t>(c.dpi == 1200 ? customHeight / 2 : customHeight);
    FRAME* saved = lpFrame;
    lpFrame = &f;
    EXPECT_EQ(ComputeFrameGeometry(), 1);
    lpFrame = saved;
    return f;
}

class PrintEndToEnd : public testing::TestWithParam<Case> {
protected:
    ScratchFolder dir;

    std::vector<uint8_t> ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

TEST_P(PrintEndToEnd, DecodedPagesEqualTheFrames) {
    const Case& c = GetParam();
    PageImage page;
    std::string input;
    if (c.corpus != nullptr) {
        input = std::string(PELK4_CORPUS_DIR) + "/pages/" + c.corpus;
        if (!std::ifstream(input)) GTEST_SKIP() << "no corpus page " << input;
        page = Load(input);
    } else {
        page = MakePage(c.dpi == 300 ? 700 : c.dpi == 600 ? 1400 : 2000, c.dpi == 300 ? 600 : c.dpi == 600 ? 1100 : 1500,
                        c.emulation * 7u + c.dpi);
        input = dir.file("page.pbm");
        WritePbmFile(input, page.width, page.height, page.pixels);
    }
    const uint32_t poster = c.mode == Mode::Poster ? 2 : 0;
    std::string cmd = std::string(PELK4_BINARY_DIR) + "/bin/pelk4 print " + input + " -o " + dir.file("out.prn") +
                      " --emulation " + std::to_string(c.emulation) + " --resolution " + std::to_string(c.dpi) +
                      " --paper " + std::to_string(c.paper) + (c.mode == Mode::Rotated ? " --rotate180" : "") +
                      (poster ? " --poster 2 --poster-overlap 48" : "") + (c.compact ? " --pcl-rows compact" : "");
    if (c.emulation == 3 && c.dpi == 1200) {
        // PCL5e raster has no 1200-dpi mode: the job is refused, not sent blank.
        const int status = std::system((cmd + " 2>/dev/null").c_str());
        ASSERT_TRUE(WIFEXITED(status)) << cmd;
        EXPECT_EQ(WEXITSTATUS(status), 1) << cmd;
        EXPECT_TRUE(ReadFile(dir.file("out.prn")).empty());
        return;
    }
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    StreamDecodeResult r = DecodePrinterStream(ReadFile(dir.file("out.prn")), false);
    ASSERT_TRUE(r.ok) << "byte " << r.offset << ": " << r.error;

    // The frame as the page was drawn into it: the printable area of the
    // paper, centred on the image, every pixel enlarged for a poster.
    const FRAME f = Geometry(c, page.width, page.height, poster);
    const uint32_t printW = c.paper == 15 ? page.width : PaperTable[c.paper].ulWidth * c.dpi / 600;
    const uint32_t printH = c.paper == 15 ? page.height : PaperTable[c.paper].ulHeight * c.dpi / 600;
    const int64_t left = (int64_t(page.width) - printW) / 2, top = (int64_t(page.height) - printH) / 2;
    const uint32_t scale = poster ? poster : 1;
    BitImage frame(8u * f.usFrameStride, f.ulFrameHeight);
    for (uint32_t y = 0; y < printH * scale && y < frame.height; ++y)
        for (uint32_t x = 0; x < printW * scale && x < frame.width; ++x) {
            int64_t ix = left + x / scale, iy = top + y / scale;
            if (ix >= 0 && iy >= 0 && ix < page.width && iy < page.height &&
                (page.Row(uint32_t(iy))[ix / 8] & (0x80 >> (ix % 8))))
                frame.Set(x, y);
        }
    ASSERT_GT(frame.Black(), 0u);

    const bool tzpl = c.emulation <= 2;
    const uint32_t ext = c.dpi == 300 ? 308 : c.dpi == 600 ? 620 : 1240;
    auto sent = [&](BitImage img) { return tzpl ? Crop(img, std::min(img.width, 8 * ext), img.height) : img; };

    if (c.mode != Mode::Poster) {
        ASSERT_EQ(r.pages.size(), 1u);
        BitImage want = c.mode == Mode::Normal ? frame : Rotated(Crop(frame, printW, frame.height), printW);
        EXPECT_TRUE(SamePage(r.pages[0], sent(want)));
        return;
    }
    ASSERT_EQ(r.pages.size(), 4u);
    const uint32_t tileHeight = f.ulFrameHeight / 2, tileBytes = f.usFrameStride / 2, v = 48;
    for (uint32_t a = 0; a < 2; ++a)
        for (uint32_t k = 0; k < 2; ++k) {
            const int64_t firstRow = (int64_t(tileHeight) - v) * a;
            const int64_t startByte = int64_t(k) * tileBytes - 4 * int64_t(k) * ((v + 31) / 32);
            BitImage tile = Cut(frame, 8 * startByte - v % 32, firstRow, 8 * tileBytes, tileHeight);
            EXPECT_TRUE(SamePage(r.pages[a * 2 + k], sent(tile))) << "tile " << a << ", " << k;
        }
}

std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (uint8_t e = 0; e <= 5; ++e) {
        for (uint16_t dpi : {300, 600, 1200}) {
            // A small custom page of emulation code 0 takes the vector path.
            cases.push_back({e, dpi, Mode::Normal, 15, nullptr});
            cases.push_back({e, dpi, Mode::Rotated, 15, nullptr});
            cases.push_back({e, dpi, Mode::Poster, 15, nullptr});
        }
        // Real pages on their paper: Letter at every resolution, A4 rotated.
        cases.push_back({e, 600, Mode::Normal, 1, "text_bash_p27_L.pbm.gz"});
        cases.push_back({e, 300, Mode::Normal, 1, "text_bash_p27_L_300dpi.pbm.gz"});
        cases.push_back({e, 600, Mode::Rotated, 5, "table_systemdexec_p40_A4.pbm.gz"});
    }
    // PCL5e rows in the compact choice.
    for (Mode m : {Mode::Normal, Mode::Rotated, Mode::Poster})
        for (uint16_t dpi : {300, 600}) cases.push_back({3, dpi, m, 15, nullptr, true});
    cases.push_back({3, 600, Mode::Normal, 1, "halftone_tiger_L.pbm.gz", true});
    cases.push_back({3, 300, Mode::Normal, 1, "text_bash_p27_L_300dpi.pbm.gz", true});
    cases.push_back({1, 1200, Mode::Normal, 1, "text_bash_p27_L_1200dpi.pbm.gz"});
    cases.push_back({0, 1200, Mode::Normal, 1, "text_bash_p27_L_1200dpi.pbm.gz"});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Host, PrintEndToEnd, testing::ValuesIn(Cases()), Name);

}  // namespace

namespace {

// Images that fit no paper, or not the paper asked for, are refused with a
// message that names the sizes.
TEST(PrintRefusals, PagesThatFitNoPaper) {
    ScratchFolder dir;
    struct Case {
        uint32_t width, height;
        const char* args;
        const char* words;
    } cases[] = {
        {5200, 8500, "", "fits no paper"},
        {5100, 7000, "--paper 5", "does not fit A4"},
        {600, 400, "--resolution 450", "use 300, 600 or 1200"},
    };
    for (const Case& c : cases) {
        PageImage p;
        p.Reset(c.width, c.height, PixelFormat::Bits1);
        WritePbmFile(dir.file("big.pbm"), p.width, p.height, p.pixels);
        std::string cmd = std::string(PELK4_BINARY_DIR) + "/bin/pelk4 print " + dir.file("big.pbm") + " -o " +
                          dir.file("out.prn") + " " + c.args + " 2> " + dir.file("err.txt");
        int rc = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(rc));
        EXPECT_EQ(WEXITSTATUS(rc), 2) << c.args;
        std::ifstream err(dir.file("err.txt"));
        std::string text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find(c.words), std::string::npos) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << "one line: " << text;
    }
}

}  // namespace
