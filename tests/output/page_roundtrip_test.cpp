// Whole pages through the band senders of every emulation code, at every
// resolution, normal, rotated by 180 degrees and as poster tiles: the stream
// is decoded again and every decoded page equals the frame as the senders
// map it.
#include <random>
#include <string>

#include "core/paper.h"
#include "output/band_send.h"
#include "output/band_senders.h"
#include "output/job_framing.h"
#include "output/page_framing.h"
#include "tests/common/output_page.h"
#include "tests/common/page_compare.h"

namespace {

enum class Mode { Normal, Rotated, Poster, PosterOneRow };

struct Case {
    uint8_t emulation;
    uint16_t dpi;
    Mode mode;
    uint16_t paper;  // 15: custom
    uint16_t customWidth, customHeight;
};

std::string Name(const testing::TestParamInfo<Case>& info) {
    const Case& c = info.param;
    const char* modes[] = {"normal", "rotated", "poster", "posterrow"};
    return "emu" + std::to_string(c.emulation) + "_" + std::to_string(c.dpi) + "dpi_" + modes[int(c.mode)] +
           "_paper" + std::to_string(c.paper) + (c.paper == 15 ? "_" + std::to_string(c.customWidth) : "");
}

class PageRoundTrip : public OutputTest, public testing::WithParamInterface<Case> {
protected:
    // Rectangles, speckles and a pattern-like band; some bands untouched,
    // one committed and left white, one whose commit failed.
    // Every fifth band stays without drawing.
    void Mark(uint32_t x, uint32_t y, uint8_t plain) {
        if ((y / f->usBandHeight) % 5 != 4) Ink(x, y, plain);
    }
    void Draw(uint32_t seed) {
        std::mt19937 rng(seed);
        const uint32_t width = 8u * f->usFrameStride;
        const uint32_t height = f->ulFrameHeight;
        const uint32_t bands = (height + f->usBandHeight - 1) / f->usBandHeight;
        for (int i = 0; i < 12; ++i) {
            uint32_t x0 = rng() % width, y0 = rng() % height;
            uint32_t w = 1 + rng() % 300, h = 1 + rng() % 200;
            uint8_t plain = static_cast<uint8_t>(rng() % 2);
            for (uint32_t y = y0; y < std::min(height, y0 + h); ++y)
                for (uint32_t x = x0; x < std::min(width, x0 + w); ++x) Mark(x, y, plain);
        }
        for (int i = 0; i < 400; ++i) Mark(rng() % width, rng() % height, 1);
        // Corners of the page, which the rotated and poster mappings move.
        Ink(0, 0);
        Ink(width - 1, height - 1);
        // Rows that reach the ends of bands, next to bands without drawing.
        for (uint32_t y = 0; y < height; y += 7)
            for (uint32_t x = y % 97; x < width; x += 13) Mark(x, y, 1);
        // A halftone-like band, and a band committed but left white.
        if (bands > 4) {
            uint8_t* band = Band(static_cast<uint16_t>(bands / 2), 0);
            for (uint32_t i = 0; i < f->ulBandBytes; ++i) band[i] = static_cast<uint8_t>(i % 7 == 0 ? 0x55 : 0xAA >> (i % 3));
            Band(static_cast<uint16_t>(bands - 2), 1);
        }
        // A band whose commit failed: marked committed, no memory.
        if (bands > 6 && !f->abBandCommitted[3]) {
            f->abBandCommitted[3] = 1;
            f->alpBand[3] = nullptr;
        }
    }

    std::vector<uint8_t> SendJob() {
        lpFrame = f;
        if (f->ubEmulation == 4)
            WritePCLXLPJLHeaderData(lpFrame);
        else
            WritePJLHeaderData(lpFrame);
        if (f->usPosterSize != 0) {
            PostClippingFrameBuffer(lpFrame, static_cast<uint8_t>(f->usPosterSize));
        } else {
            WriteHeaderData(lpFrame);
            ClippingFrameBuffer(lpFrame);
            WriteTailerData(lpFrame);
        }
        WritePJLTailerData(lpFrame);
        return TakeOutput();
    }

    bool Tzpl() const { return f->ubEmulation <= 2; }
    uint32_t SentWidth(uint32_t width) const {
        if (!Tzpl()) return width;
        const uint32_t ext = f->usResolution == 300 ? 308 : f->usResolution == 600 ? 620 : 1240;
        return std::min(width, 8 * ext);
    }
    // The width the rotation mirrors: the paper's width at the resolution.
    uint32_t PaperWidth() const {
        uint32_t w = f->usPaperSize == 15 ? f->usCustomWidth * (f->usResolution == 1200 ? 2u : 1u)
                                          : PaperTable[f->usPaperSize].ulWidth * f->usResolution / 600;
        return std::min<uint32_t>(w, 8u * f->usFrameStride);
    }
};

TEST_P(PageRoundTrip, DecodedPagesEqualTheFrame) {
    const Case& c = GetParam();
    f->ubEmulation = c.emulation;
    f->usResolution = c.dpi;
    f->usPaperSize = c.paper;
    f->usCustomWidth = c.customWidth;
    f->usCustomHeight = c.customHeight;
    f->ulRotate180 = c.mode == Mode::Rotated;
    f->usPosterSize = c.mode == Mode::Poster ? 2 : c.mode == Mode::PosterOneRow ? 103 : 0;
    f->usPosterOverlap = c.mode == Mode::Poster ? 40 : 0;
    OpenPage();
    Draw(c.emulation * 1000u + c.dpi + unsigned(c.mode));
    const BitImage frame = FrameImage(*f);
    ASSERT_GT(frame.Black(), 0u);

    std::vector<uint8_t> stream = SendJob();
    StreamDecodeResult r = DecodePrinterStream(stream, false);
    ASSERT_TRUE(r.ok) << "offset " << r.offset << ": " << r.error;

    if (c.mode == Mode::Normal || c.mode == Mode::Rotated) {
        ASSERT_EQ(r.pages.size(), 1u);
        BitImage want;
        if (c.mode == Mode::Normal) {
            want = Crop(frame, SentWidth(frame.width), frame.height);
        } else {
            const uint32_t w = PaperWidth();
            want = Crop(Rotated(Crop(frame, w, frame.height), w), SentWidth(w), frame.height);
        }
        EXPECT_TRUE(SamePage(r.pages[0], want));
        return;
    }
    const uint32_t n = f->usPosterSize > 100 ? f->usPosterSize - 100u : f->usPosterSize;
    const uint32_t tileRows = f->usPosterSize > 100 ? 1 : n;
    ASSERT_EQ(r.pages.size(), size_t{tileRows * n});
    const uint32_t tileHeight = f->ulFrameHeight / n;
    const uint32_t tileBytes = f->usFrameStride / n;
    const uint32_t v = f->usPosterOverlap;
    for (uint32_t a = 0; a < tileRows; ++a) {
        for (uint32_t k = 0; k < n; ++k) {
            const int64_t firstRow = std::max<int64_t>(0, (int64_t(tileHeight) - v) * a);
            const int64_t startByte = int64_t(k) * tileBytes - 4 * int64_t(k) * ((v + 31) / 32);
            BitImage tile = Cut(frame, 8 * startByte - v % 32, firstRow, 8 * tileBytes, tileHeight);
            EXPECT_TRUE(SamePage(r.pages[a * n + k], Crop(tile, SentWidth(tile.width), tile.height)))
                << "tile " << a << ", " << k;
        }
    }
}

std::vector<Case> AllCases() {
    std::vector<Case> cases;
    for (uint8_t e = 0; e <= 5; ++e) {
        for (uint16_t dpi : {300, 600, 1200}) {
            if (e == 3 && dpi == 1200) continue;  // PCL5e pages at 1200 dpi are refused
            for (Mode m : {Mode::Normal, Mode::Rotated, Mode::Poster}) cases.push_back({e, dpi, m, 15, 1400, 900});
        }
        // Real paper at 600 dpi, a custom page wider than the TZPL row, and
        // a one-row poster.
        cases.push_back({e, 600, Mode::Normal, 5, 0, 0});
        cases.push_back({e, 600, Mode::Rotated, 5, 0, 0});
        cases.push_back({e, 600, Mode::Normal, 15, 5200, 700});
        cases.push_back({e, 600, Mode::Rotated, 15, 5200, 700});
        cases.push_back({e, 300, Mode::PosterOneRow, 8, 0, 0});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AllEmulations, PageRoundTrip, testing::ValuesIn(AllCases()), Name);

}  // namespace
