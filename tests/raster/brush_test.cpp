// Brushes and halftones: grey patterns of the three screens, hatch patterns
// in their colours, user patterns, the screen choice and the tone curves.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "raster/brush.h"
#include "raster/rop.h"
#include "tests/common/raster_frame.h"

namespace {

// A pattern row is 12 bytes for 96 pixels, with the leftmost pixel in the top bit: (13, 2) is bit
// 2 of byte 2 * 12 + 1 = 25. Coordinates must stay in 0..95, as nothing wraps them here.
int Bit(const uint8_t* pattern, int x, int y) { return (pattern[y * 12 + x / 8] >> (7 - x % 8)) & 1; }

int CountBlack(const uint8_t* pattern) {
    int n = 0;
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x) n += Bit(pattern, x, y);
    return n;
}

class BrushTest : public RasterFrameTest {};

// Ties the brush id, the tone curve and the screen together: grey 0x80 is curved to 0xA0, and the
// pattern is filed under its darkness, 255 - 160 = 95. A pixel is black where its threshold
// exceeds 0xA0, which holds for 95 of the 256 cells.
TEST_F(BrushTest, GreyEightyIsTheTextScreenAboveA0) {
    OpenFrame();
    EXPECT_EQ(ChangeBrushId[0][0x80], 0xA0);
    Frame_prhMAPuid(lpFrame, 0x81800000);
    ASSERT_EQ(f->lpCurPattern, f->alpGreyPattern[95]);
    const uint8_t* p = f->lpCurPattern;
    int cells = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) cells += TextBlack_600[y][x] > 0xA0;
    EXPECT_EQ(cells, 95);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x) ASSERT_EQ(Bit(p, x, y), TextBlack_600[y % 16][x % 16] > 0xA0) << x << "," << y;
    // The 16 x 16 screen fits 6 x 6 times into the 96 x 96 pattern, hence 36 copies of the 95
    // black cells, 3420 pixels.
    EXPECT_EQ(CountBlack(p), 95 * 36);
}

TEST_F(BrushTest, LevelsZeroAndFullAreWhiteAndBlackWithEveryScreen) {
    struct Case {
        uint16_t dpi, mode;
    } cases[] = {{600, 0}, {600, 1}, {1200, 0}, {300, 0}};
    for (const Case& c : cases) {
        OpenFrame({.usResolution = c.dpi, .usHalftoneMode = c.mode});
        EXPECT_EQ(CountBlack(f->alpGreyPattern[0]), 0) << c.dpi << " " << c.mode;
        EXPECT_EQ(CountBlack(f->alpGreyPattern[255]), 96 * 96) << c.dpi << " " << c.mode;
        // A level in between follows its screen: the period shows in the pattern.
        const int period = c.dpi == 1200 ? 24 : c.mode ? 12 : 16;
        const uint8_t* mid = f->alpGreyPattern[128];
        for (int y = 0; y < 96; ++y)
            for (int x = 0; x + period < 96; ++x) ASSERT_EQ(Bit(mid, x, y), Bit(mid, x + period, y));
        // Closes this frame by hand so that the next case can open its own; gtest calls TearDown
        // once more after the body, so it must bear being repeated.
        TearDown();
    }
}

// Level 40 exists once the frame is open. Asking for it with another screen hands back the same
// pointer instead of rebuilding, and level 256, one past the last, yields null.
TEST_F(BrushTest, GreyPatternIsBuiltOnceAndKept) {
    OpenFrame();
    uint8_t* first = f->alpGreyPattern[40];
    EXPECT_EQ(GeneratePreDefinedBrush(lpFrame, 1, 40), first) << "the first call decides the screen";
    EXPECT_EQ(GeneratePreDefinedBrush(lpFrame, 0, 256), nullptr);
}

TEST_F(BrushTest, HatchStylesInTheirColours) {
    OpenFrame();
    for (int style = 0; style < kHatchStyles; ++style) {
        Frame_prhMAPuid(lpFrame, 0x85000000 + style);
        ASSERT_NE(f->lpCurPattern, nullptr);
        ASSERT_EQ(f->lpCurPattern, f->lpHatchPattern);
        // Black on white realizes the hatch bits themselves.
        EXPECT_EQ(std::memcmp(f->lpCurPattern, PCR_Hatch600[style].aub, kPatternBytes), 0) << style;
    }
    // Style 0: rows 12..19, 44..51, 76..83 black.
    Frame_prhMAPuid(lpFrame, 0x85000000);
    for (int y = 0; y < 96; ++y) {
        const bool black = (y >= 12 && y < 20) || (y >= 44 && y < 52) || (y >= 76 && y < 84);
        for (int x = 0; x < 96; ++x) ASSERT_EQ(Bit(f->lpCurPattern, x, y), black) << x << "," << y;
    }
    // Both colours black: all black; the darkness bytes are written.
    std::memset(f->aubHatchBack, 0, 4);
    Frame_prhMAPuid(lpFrame, 0x85000000);
    EXPECT_EQ(CountBlack(f->lpCurPattern), 96 * 96);
    EXPECT_EQ(f->aubHatchBack[3], 255);
    // The null brush is all background: white on a white background.
    std::memset(f->aubHatchBack, 255, 3);
    // The memset above leaves the fourth byte at 255 from the black background. White comes out
    // here only if the selection works the darkness out afresh from the three colour bytes.
    Frame_prhMAPuid(lpFrame, 0x86000000);
    EXPECT_EQ(CountBlack(f->lpCurPattern), 0);
    // Diagonals from their formulas.
    const uint8_t* d = PCR_Hatch600[5].aub;
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x) {
            // C++ remainders of negative numbers are negative, so 32 is added before the second
            // modulo: at (0, 0), -23 becomes 9 and -2 becomes 30, which leaves that pixel white.
            // Both diagonals are 7 pixels wide in a period of 32.
            const int a = ((x + y - 23) % 32 + 32) % 32, b = ((x - y - 2) % 32 + 32) % 32;
            ASSERT_EQ(Bit(d, x, y), a < 7 || b < 7) << x << "," << y;
        }
}

TEST_F(BrushTest, HatchColoursAreHalftoned) {
    OpenFrame();
    const uint8_t grey[4] = {128, 128, 128, 0};  // intensity 128
    std::memcpy(f->aubHatchFore, grey, 4);
    Frame_prhMAPuid(lpFrame, 0x85000001);  // vertical bars, columns 12..19 of each 32
    // Equal components keep their value as intensity, (11 + 59 + 30) * 128 / 100 = 128. The curve
    // takes that to 0xA0, so the darkness is 95, and it lands in the colour's spare byte.
    const int darkness = 255 - ChangeBrushId[0][128];
    EXPECT_EQ(f->aubHatchFore[3], darkness);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x) {
            const bool bar = ((x - 12) % 32 + 32) % 32 < 8;
            ASSERT_EQ(Bit(f->lpCurPattern, x, y), bar && darkness > 255 - TextBlack_600[y % 16][x % 16]);
        }
}

TEST_F(BrushTest, HatchWorkBufferIsReusedAndReleased) {
    OpenFrame();
    const int blocks = PkTestLiveGlobalBlocks();
    for (int i = 0; i < 50; ++i) Frame_prhMAPuid(lpFrame, 0x85000000 + i % 6);
    EXPECT_EQ(PkTestLiveGlobalBlocks(), blocks + 1) << "one work buffer, whatever the number of selections";
    uint8_t* hatch = f->lpHatchPattern;
    Frame_prhMAPuid(lpFrame, 0x12345678);  // outside every class: pattern unchanged
    EXPECT_EQ(f->lpCurPattern, hatch);
    Frame_prhMAPuid(lpFrame, 0x81400000);  // a grey supersedes the hatch
    EXPECT_EQ(f->lpHatchPattern, nullptr);
    EXPECT_EQ(PkTestLiveGlobalBlocks(), blocks);
    Frame_prhMAPuid(lpFrame, 0x91000007);  // an undefined user slot
    EXPECT_EQ(f->lpCurPattern, nullptr);
    // A work buffer that cannot be allocated leaves no pattern.
    PkTestFailNth(PkFail::GlobalAlloc, 1);
    // The failure can strike because the grey selection released the work buffer: this hatch has
    // to allocate a new one. With a buffer still in place the armed failure would not be reached
    // here.
    Frame_prhMAPuid(lpFrame, 0x85000002);
    EXPECT_EQ(f->lpCurPattern, nullptr);
}

TEST_F(BrushTest, UserPatternOfTwoColoursHalftonesToItsBits) {
    OpenFrame();
    std::vector<uint8_t> data(136);
    const uint8_t white[4] = {255, 255, 255, 0}, black[4] = {0, 0, 0, 0};
    std::memcpy(&data[0], white, 4);
    std::memcpy(&data[4], black, 4);
    for (size_t i = 8; i < data.size(); ++i) data[i] = uint8_t(i * 37 + 11);
    // Copied before the call, since StretchBrush writes into its input: the fourth byte of both
    // colours becomes the darkness, 0 for white and 255 for black.
    const std::vector<uint8_t> bits(data.begin() + 8, data.end());
    std::vector<uint8_t> out(kPatternBytes);
    StretchBrush(lpFrame, data.data(), out.data(), 1, 8);
    EXPECT_EQ(data[3], 0);
    EXPECT_EQ(data[7], 255) << "spare bytes hold the darkness";
    // The 32 x 32 pattern repeats three times both ways. A set bit picks the second colour, black,
    // and darkness 0 or 255 gives the same result at any threshold, so the output equals the input
    // bits.
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x)
            ASSERT_EQ(Bit(out.data(), x, y), (bits[(y % 32) * 4 + (x % 32) / 8] >> (7 - x % 8)) & 1);
}

TEST_F(BrushTest, UserPatternOfDarknessBytesIsScreened) {
    OpenFrame({.usHalftoneMode = 1});
    std::vector<uint8_t> data(1024);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) data[32 * y + x] = uint8_t(8 * x);
    std::vector<uint8_t> map(9216);
    // SaveExtSrc returns the side of the widened map: 96, the smallest size that both the 32-pixel
    // pattern and the 12-pixel screen divide. The map takes 96 * 96 = 9216 bytes.
    EXPECT_EQ(SaveExtSrc(map.data(), data.data(), 2), 96);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x) ASSERT_EQ(map[96 * y + x], 8 * (x % 32));
    std::vector<uint8_t> out(kPatternBytes);
    StretchBrush(lpFrame, data.data(), out.data(), 2, 0);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x)
            ASSERT_EQ(Bit(out.data(), x, y), 8 * (x % 32) > 255 - PhotoBlack_600[y % 12][x % 12]);
}

TEST_F(BrushTest, ScreenChoiceAndSizes) {
    // The sizes follow from the cell side: for 12, the matrix holds 12 * 12 = 144 thresholds, the
    // common multiple with 32 is 96 pixels, and that makes 12 bytes or 3 words of 32 bits.
    struct Case {
        uint16_t dpi, mode;
        uint8_t cell;
        uint16_t matrix, lcm, lcmBytes, lcmWords;
        const uint8_t* screen;
    } cases[] = {
        {300, 0, 16, 256, 32, 4, 1, &TextBlack_600[0][0]},
        {600, 0, 16, 256, 32, 4, 1, &TextBlack_600[0][0]},
        {1200, 0, 24, 576, 96, 12, 3, &TextBlack_1200[0][0]},
        {600, 1, 12, 144, 96, 12, 3, &PhotoBlack_600[0][0]},
        {1200, 1, 12, 144, 96, 12, 3, &PhotoBlack_600[0][0]},
    };
    for (const Case& c : cases) {
        OpenFrame({.usResolution = c.dpi, .usHalftoneMode = c.mode});
        uint8_t w = 0, h = 0;
        uint16_t matrix = 0, lcm = 0, lcmBytes = 0, lcmWords = 0;
        EXPECT_EQ(GetHalftoneInfo(lpFrame, &w, &h, &matrix, &lcm, &lcmBytes, &lcmWords), c.screen);
        EXPECT_EQ(w, c.cell);
        EXPECT_EQ(h, c.cell);
        EXPECT_EQ(matrix, c.matrix);
        EXPECT_EQ(lcm, c.lcm);
        EXPECT_EQ(lcmBytes, c.lcmBytes);
        EXPECT_EQ(lcmWords, c.lcmWords);
        // The tone curve is chosen apart from the screen: at 1200 dpi row 2 is used in both modes,
        // though mode 1 takes the photo screen there.
        EXPECT_EQ(RemapRow(lpFrame), c.dpi == 1200 ? 2 : c.mode);
        TearDown();
    }
    EXPECT_EQ(GetLCM32andX(16), 32);
    EXPECT_EQ(GetLCM32andX(12), 96);
    EXPECT_EQ(GetLCM32andX(24), 96);
    EXPECT_EQ(GetLCM32andX(64), 64);
}

TEST_F(BrushTest, MaskHalfToneAndColourIntensity) {
    OpenFrame();
    // Grey 0x80 remaps to 0xA0: white where the screen value is at most 0xA0.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(MaskHalfTone(lpFrame, uint16_t(y), uint16_t(x), 0x80), 0xA0 >= TextBlack_600[y % 16][x % 16]);
    // 0 stays 0 on the curve and no threshold is below 1, so 0 >= threshold fails at every cell;
    // 255 stays 255 and passes everywhere.
    EXPECT_EQ(MaskHalfTone(lpFrame, 3, 4, 0), 0) << "black is inked everywhere";
    EXPECT_EQ(MaskHalfTone(lpFrame, 3, 4, 255), 1);
    EXPECT_EQ(MaskHalfTone(lpFrame, 3, 4, 1000), 1) << "beyond the curve counts as white";
    const uint8_t bgr[3] = {10, 200, 30};
    EXPECT_EQ(ColorIntensity(bgr), (11 * 10 + 59 * 200 + 30 * 30) / 100);
}

TEST(ToneCurves, EveryRowRisesFromBlackToWhite) {
    for (int row = 0; row < kRemapRows; ++row) {
        EXPECT_EQ(ChangeBrushId[row][0], 0) << row;
        EXPECT_EQ(ChangeBrushId[row][255], 255) << row;
        for (int g = 1; g < 256; ++g) ASSERT_GE(ChangeBrushId[row][g], ChangeBrushId[row][g - 1]) << row << " " << g;
    }
}

// The 1200-dpi curve gives every grey the ink coverage it has at 600 dpi in
// text mode (within two cells of the 576 of the 1200-dpi screen).
TEST(ToneCurves, TwelveHundredDpiKeepsTheCoverageOfTextMode) {
    for (int g = 0; g < 256; ++g) {
        int inked600 = 0, inked1200 = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) inked600 += ChangeBrushId[0][g] < TextBlack_600[y][x];
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x) inked1200 += ChangeBrushId[2][g] < TextBlack_1200[y][x];
        // For grey 0x80, 95 of 256 cells are inked at 600 dpi, which is 213.75 of 576, so 212 to
        // 215 inked cells pass at 1200 dpi.
        EXPECT_NEAR(inked1200 / 576.0, inked600 / 256.0, 2.0 / 576) << g;
    }
}

// A threshold of 0 would stay white even at grey 0, since ink needs the curved grey below the
// threshold. The upper end needs no check: a uint8_t cannot exceed 255.
TEST(Screens, ThresholdsLieBetweenOneAndFull) {
    for (const auto& row : TextBlack_600)
        for (uint8_t v : row) EXPECT_GE(v, 1);
    for (const auto& row : PhotoBlack_600)
        for (uint8_t v : row) EXPECT_GE(v, 1);
    for (const auto& row : TextBlack_1200)
        for (uint8_t v : row) EXPECT_GE(v, 1);
}

}  // namespace
