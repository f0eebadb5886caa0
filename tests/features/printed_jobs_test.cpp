// Jobs with job features printed whole: the printer stream decoded back into
// sheets shows every logical page at its place, in the order the feature
// gives, with borders, overlays and watermarks drawn.
#include <cstring>

#include "entry/controller.h"
#include "tests/common/jobs.h"
#include "tests/features/store_builder.h"
#include "tools/decode/stream_decode.h"

namespace {

// Every test page draws one black rectangle, 10 rows high and 10 x n pixels
// wide for page n, 200 rows and 200 pixels into its cell.
constexpr int kMarkY = 200, kMarkX = 200, kMarkRows = 10;

std::string PageRect(int n) {
    const uint16_t width = uint16_t(10 * n);
    return std::string{char(0x75), char(0xF0), 0, 0, 0, char(0x81),  // pattern copy, black
                       char(0x60), char(kMarkY), 0, char(0x62), char(kMarkX), 0,
                       char(0x54), char(kMarkRows), 0, char(width & 0xFF), char(width >> 8)};
}

size_t BlackIn(const DecodedPage& page, int y0, int x0, int rows, int cols) {
    size_t n = 0;
    for (int y = y0; y < y0 + rows; ++y)
        for (int x = x0; x < x0 + cols; ++x)
            if (y >= 0 && x >= 0 && page.Pixel(uint32_t(x), uint32_t(y))) ++n;
    return n;
}
size_t Black(const DecodedPage& page) { return BlackIn(page, 0, 0, int(page.height), int(page.width)); }

// A logical page expected on a sheet: its number and its cell origin.
struct Placed {
    int page, y, x;
};

class PrintedJobTest : public JobTest {
protected:
    // Prints pages 1..n (page i drawing PageRect(i)) and decodes the stream.
    std::vector<DecodedPage> Print(int n) {
        FRAME* job = Start();
        EXPECT_NE(job, nullptr);
        if (job == nullptr) return {};
        for (int i = 1; i <= n; ++i) {
            PINFO page = p;
            page.ulFlags = 0x8000;
            EXPECT_EQ(DrvFBStartPage(job, 0, 0, 0, 0, &page), 1);
            const std::string rect = PageRect(i);
            EXPECT_EQ(DrvFBWritePrinter(job, uint32_t(rect.size()), 0, 0, 0,
                                        reinterpret_cast<const uint8_t*>(rect.data())),
                      1);
            EXPECT_EQ(DrvFBEndPage(job, uint32_t(i), 0, 0, 0, 0), 1);
        }
        EXPECT_EQ(DrvFBEndDoc(job, 0, 0, 0, 0, 0), 1);
        stream = PkTestSpoolBytes();
        StreamDecodeResult r = DecodePrinterStream(stream, false);
        EXPECT_TRUE(r.ok) << r.error << " at " << r.offset;
        return r.pages;
    }
    // Each sheet holds exactly its pages' rectangles at their cells.
    void ExpectSheets(const std::vector<DecodedPage>& sheets,
                      const std::vector<std::vector<Placed>>& expected) {
        ASSERT_EQ(sheets.size(), expected.size());
        for (size_t s = 0; s < sheets.size(); ++s) {
            SCOPED_TRACE(testing::Message() << "sheet " << s + 1);
            size_t total = 0;
            for (const Placed& pl : expected[s]) {
                const int width = 10 * pl.page;
                EXPECT_EQ(BlackIn(sheets[s], pl.y + kMarkY, pl.x + kMarkX, kMarkRows, width),
                          size_t(kMarkRows * width))
                    << "page " << pl.page;
                total += size_t(kMarkRows * width);
            }
            EXPECT_EQ(Black(sheets[s]), total);
        }
    }
    std::vector<uint8_t> stream;
};

TEST_F(PrintedJobTest, ReverseOrderTwoUp) {
    p.ulPagesPerSheet = 2;
    p.ulReverseOrder = 1;
    // Letter 2-up cells: rows 64 and 3264, column 466.
    ExpectSheets(Print(5), {{{5, 64, 466}}, {{3, 64, 466}, {4, 3264, 466}},
                            {{1, 64, 466}, {2, 3264, 466}}});
}

TEST_F(PrintedJobTest, SevenPagesFourUpReverse) {
    p.ulPagesPerSheet = 4;
    p.ulReverseOrder = 1;
    // Letter 4-up cells: rows 70 and 3270, columns 56 and 2520.
    ExpectSheets(Print(7), {{{5, 70, 56}, {6, 70, 2520}, {7, 3270, 56}},
                            {{1, 70, 56}, {2, 70, 2520}, {3, 3270, 56}, {4, 3270, 2520}}});
}

TEST_F(PrintedJobTest, OddAndEvenSheets) {
    p.ulReverseOrder = 2;
    ExpectSheets(Print(5), {{{1, 0, 0}}, {{3, 0, 0}}, {{5, 0, 0}}});
}

TEST_F(PrintedJobTest, EvenSheets) {
    p.ulReverseOrder = 3;
    ExpectSheets(Print(5), {{{2, 0, 0}}, {{4, 0, 0}}});
}

TEST_F(PrintedJobTest, BookletSides) {
    p.ulPagesPerSheet = 2;
    p.ulBooklet = 1;
    // Halves at rows 64 and 3264 of the 2-up layout, portrait pages 129 rows lower.
    const int first = 64 + 129, second = 3264 + 129;
    ExpectSheets(Print(5), {{{1, second, 466}}, {{2, first, 466}}, {{3, second, 466}},
                            {{4, first, 466}, {5, second, 466}}});
    const std::string text(stream.begin(), stream.end());
    EXPECT_NE(text.find("@PJL SET BINDING=SHORTEDGE"), std::string::npos);
}

TEST_F(PrintedJobTest, FourUpBordersFrameEveryCell) {
    p.ulPagesPerSheet = 4;
    p.ulBorder = 1;
    const std::vector<DecodedPage> sheets = Print(1);
    ASSERT_EQ(sheets.size(), 1u);
    // Cell 0 at (70, 56); its border box (-54, -40)-(3114, 2392) lies at rows
    // 16..3183 and columns 16..2447 of the sheet, four pixels wide.
    const DecodedPage& s = sheets[0];
    const int t = 16, l = 16, b = 3184, r = 2448;
    const size_t frame = size_t(b - t) * (r - l) - size_t(b - t - 8) * (r - l - 8);
    EXPECT_EQ(BlackIn(s, t, l, b - t, r - l), frame + kMarkRows * 10);
    EXPECT_EQ(Black(s), frame + kMarkRows * 10);
    EXPECT_EQ(BlackIn(s, t + 4, l + 4, b - t - 8, r - l - 8), size_t(kMarkRows * 10));
}

TEST_F(PrintedJobTest, OverlayUnderEveryPageAndWatermarkOnTheFirst) {
    // The overlay and the watermark each draw a 10 x 100 rectangle of their own.
    auto rectAt = [](int y, int x) {
        return std::string{char(0x75), char(0xF0), 0, 0, 0, char(0x81), char(0x60),
                           char(y & 0xFF), char(y >> 8), char(0x62), char(x & 0xFF), char(x >> 8),
                           char(0x54), 10, 0, 100, 0};
    };
    WriteBytes(Path("form.ovl"), ChunkRecord(rectAt(1000, 1000)));
    WriteBytes(Path("pelk4.wmp"), ChunkRecord(rectAt(2000, 2000)));
    SetPInfoText(PInfoOverlayName(p), 512, Path("form.ovl"));
    p.ulWatermarkMode = 2;
    p.ulWatermarkFirstOnly = 1;
    for (uint32_t order : {0u, 1u}) {
        SCOPED_TRACE(order);
        p.ulReverseOrder = order;
        NextJob();
        const std::vector<DecodedPage> sheets = Print(2);
        ASSERT_EQ(sheets.size(), 2u);
        const DecodedPage& first = sheets[order == 1 ? 1 : 0];
        const DecodedPage& second = sheets[order == 1 ? 0 : 1];
        EXPECT_EQ(BlackIn(first, 1000, 1000, 10, 100), 1000u);
        EXPECT_EQ(BlackIn(second, 1000, 1000, 10, 100), 1000u);
        EXPECT_EQ(BlackIn(first, 2000, 2000, 10, 100), 1000u);
        EXPECT_EQ(BlackIn(second, 2000, 2000, 10, 100), 0u);
        EXPECT_EQ(Black(first), 2000u + 100);
        EXPECT_EQ(Black(second), 1000u + 200);
    }
}

}  // namespace
