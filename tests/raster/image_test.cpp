// Image records drawn into the frame: the direct path of black-and-white
// bitmaps, palettes, replication and shrinking, halftoning against the grey
// brushes and the screens, the quarter turn, mirroring, clipping at the frame
// edges, enlargements beyond 8-bit counts and the record lengths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/bytes.h"
#include "pipeline/dlrecord.h"
#include "raster/brush.h"
#include "raster/image.h"
#include "raster/rop.h"
#include "tests/common/raster_frame.h"

namespace {

// Header of a test image record. srcWidth leaves the skipped pixels out: a stored row holds skip +
// srcWidth pixels. The destination size is given before a turn, so with kImageRotate dstWidth runs
// down the page.
struct Img {
    uint8_t skip = 0, depth = 1, palette = 0, flags = 0;
    uint16_t srcRows = 0, srcWidth = 0, dstRows = 0, dstWidth = 0;
};

// Operands of a DL_Image record (the bytes after the opcode).
std::vector<uint8_t> Record(const Img& h, const std::vector<uint8_t>& data) {
    // Four single bytes, then four little-endian 16-bit sizes, make up the 12 bytes. Palette and
    // rows follow at offset 12, which the tests use to look into the palette after drawing.
    std::vector<uint8_t> r(12);
    r[0] = h.skip;
    r[1] = h.depth;
    r[2] = h.palette;
    r[3] = h.flags;
    PutLE16(&r[4], h.srcRows);
    PutLE16(&r[6], h.srcWidth);
    PutLE16(&r[8], h.dstRows);
    PutLE16(&r[10], h.dstWidth);
    r.insert(r.end(), data.begin(), data.end());
    return r;
}

// 1-bit rows from strings of '#' (1) and '.' (0), each row padded to words.
std::vector<uint8_t> Bits(const std::vector<std::string>& rows, int skip = 0) {
    // Rounds up to 32-bit words: 6 skipped and 12 drawn pixels take 4 bytes, 33 pixels take 8. The
    // width comes from the first string, so rows must not be empty and no string may be longer
    // than the first.
    const size_t rowBytes = 4 * ((skip + rows[0].size() + 31) / 32);
    std::vector<uint8_t> out(rowBytes * rows.size());
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t i = 0; i < rows[r].size(); ++i)
            if (rows[r][i] == '#') out[r * rowBytes + (skip + i) / 8] |= uint8_t(0x80 >> ((skip + i) % 8));
    return out;
}

// Colour 0 is white and colour 1 black, so a set bit prints black just as it does without a
// palette; the other order inverts the image.
const std::vector<uint8_t> kWhiteBlack = {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00};
const std::vector<uint8_t> kBlackWhite = {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00};

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class ImageTest : public RasterFrameTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        OpenFrame(RasterGeometry{32, 300, 16});  // 256 pixels wide
        // Raster operation 0xCC copies the source, so the tests see the image itself; a test that
        // wants another operation selects it after this.
        SelectRopBrush(0xCC, kBrushSolidBlack);
    }
    // Draws the record at (x, y); returns the bytes it consumed.
    size_t Draw(std::vector<uint8_t>& rec, int x, int y) {
        // The position reaches the renderer through the frame's fields. The record is passed
        // writable, since drawing can fill in the palette's spare bytes.
        f->usCurX = uint16_t(x);
        f->usCurY = uint16_t(y);
        uint8_t* end = RenderingImage(lpFrame, rec.data(), 0, 0);
        // A null return becomes 0, which no drawn record can give, as its header alone takes 12
        // bytes.
        return end ? size_t(end - rec.data()) : 0;
    }
    // The frame rectangle as strings of '#' and '.'.
    std::vector<std::string> Region(int x, int y, int w, int h) const {
        std::vector<std::string> out;
        for (int r = 0; r < h; ++r) {
            std::string s;
            for (int c = 0; c < w; ++c) s += Pixel(x + c, y + r) ? '#' : '.';
            out.push_back(s);
        }
        return out;
    }
    // Counts the whole frame, so a test that compares one region also notices stray pixels outside
    // it.
    int BlackCount() const {
        int n = 0;
        for (uint8_t v : Pixels()) n += v;
        return n;
    }
    // Black when darkness > 255 - M of the text screen at 600 dpi.
    static int TextScreen(int darkness, int x, int y) { return darkness > 255 - TextBlack_600[y % 16][x % 16]; }
};

const std::vector<std::string> kGlyph = {
    "#..#.##..#.#",
    ".##.#..##.#.",
    "###...###...",
};

// An unscaled image in pure black and white goes straight to the frame. x = 37 lies 5 bits into a
// byte, so the source has to be shifted into place.
TEST_F(ImageTest, OneBitImageAtItsOwnSizeIsTheSourceOfASpan) {
    struct Case {
        const char* name;
        uint8_t palette;
        std::vector<uint8_t> colours;
        bool inverted;
    } cases[] = {
        {"no palette", 0, {}, false},
        {"white then black", 1, kWhiteBlack, false},
        {"black then white", 1, kBlackWhite, true},
        {"spare bytes ignored", 1, {0xFF, 0xFF, 0xFF, 0x55, 0, 0, 0, 0x77}, false},
    };
    for (const Case& c : cases) {
        ClearFrame();
        Img h{0, 1, c.palette, 0, 3, 12, 3, 12};
        std::vector<uint8_t> rec = Record(h, Concat(c.colours, Bits(kGlyph)));
        // Read before the draw: an unchanged count after it shows that no working buffer was taken
        // from GlobalAlloc, even for the palette that inverts.
        const int allocations = PkTestCalls(PkFail::GlobalAlloc);
        EXPECT_EQ(Draw(rec, 37, 20), rec.size()) << c.name;
        EXPECT_EQ(PkTestCalls(PkFail::GlobalAlloc), allocations) << c.name << ": no working buffers";
        std::vector<std::string> want = kGlyph;
        if (c.inverted)
            for (std::string& s : want)
                for (char& ch : s) ch = ch == '#' ? '.' : '#';
        EXPECT_EQ(Region(37, 20, 12, 3), want) << c.name;
        int black = 0;
        for (const std::string& r : want) black += int(std::count(r.begin(), r.end(), '#'));
        EXPECT_EQ(BlackCount(), black) << c.name;
    }
}

TEST_F(ImageTest, LeftSkipClipsTheFirstPixelsOfEveryRow) {
    // Direct path and halftone path place pixel skip + i at x + skip + i.
    for (const std::vector<uint8_t>& colours : {std::vector<uint8_t>{}, Concat({}, {0xFE, 0xFF, 0xFF, 0, 0, 0, 0, 0})}) {
        ClearFrame();
        std::vector<std::string> rows = {"######" + kGlyph[0], "######" + kGlyph[1], "######" + kGlyph[2]};
        Img h{6, 1, uint8_t(colours.empty() ? 0 : 1), 0, 3, 12, 3, 12};
        std::vector<uint8_t> rec = Record(h, Concat(colours, Bits(rows)));
        EXPECT_EQ(Draw(rec, 30, 40), rec.size());
        // The skipped pixels are black in the source, yet their six columns stay white, and the
        // rest does not move left to fill them.
        EXPECT_EQ(Region(30, 40, 18, 3), (std::vector<std::string>{"......" + kGlyph[0], "......" + kGlyph[1],
                                                                   "......" + kGlyph[2]}));
    }
}

// Source pixel i covers floor((i + 1) * w / n) - floor(i * w / n) output pixels, so the counts add
// up to w. For 4 over 3 the bounds are 0, 0, 1, 2, 3, which gives 0, 1, 1, 1.
TEST_F(ImageTest, ReplicationTablesSpreadSourcePixelsByFloor) {
    struct Case {
        uint32_t n, w;
        std::vector<uint16_t> want;
    } cases[] = {
        {10, 25, {2, 3, 2, 3, 2, 3, 2, 3, 2, 3}},
        {4, 3, {0, 1, 1, 1}},
        {3, 3, {1, 1, 1}},
        {1, 300, {300}},
        {2, 65535, {32767, 32768}},
        {5, 0, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> rep(c.n);
        BuildReplicationTable(rep.data(), c.n, c.w);
        EXPECT_EQ(rep, c.want) << c.n << " over " << c.w;
    }
    EXPECT_EQ(ImageLineStart(3, 4, 3), 2u);
    EXPECT_EQ(ImageLineStart(65535, 65535, 65535), 65535u);
}

TEST_F(ImageTest, ScaledOneBitImagesReplicatePixelsAndLines) {
    const std::vector<std::string> src = {"#.##..#.#.", "..#...####"};
    std::vector<std::string> want;
    const int widths[] = {2, 3, 2, 3, 2, 3, 2, 3, 2, 3};
    for (int line : {0, 0, 0, 1, 1}) {  // 2 lines over 5 rows: 2 and 3 rows
        std::string s;
        for (int i = 0; i < 10; ++i) s += std::string(widths[i], src[line == 0 ? 0 : 1][i]);
        want.push_back(s);
    }
    want = {want[0], want[0], want[3], want[3], want[3]};
    for (const std::vector<uint8_t>& colours : {kWhiteBlack, std::vector<uint8_t>{}}) {
        ClearFrame();
        Img h{0, 1, uint8_t(colours.empty() ? 0 : 1), 0, 2, 10, 5, 25};
        std::vector<uint8_t> rec = Record(h, Concat(colours, Bits(src)));
        EXPECT_EQ(Draw(rec, 45, 33), rec.size());
        EXPECT_EQ(Region(45, 33, 25, 5), want) << (colours.empty() ? "no palette" : "palette");
        EXPECT_EQ(Region(44, 32, 27, 7)[0], std::string(27, '.'));
    }
}

// Four pixels over three give the counts 0, 1, 1, 1: the first pixel vanishes and is not merged
// into its neighbour, so "#..." prints blank.
TEST_F(ImageTest, ShrinkingDropsSourcePixels) {
    struct Case {
        std::string row, want;
    } cases[] = {{"#...", "..."}, {".###", "###"}, {"#.#.", ".#."}};
    for (const Case& c : cases) {
        ClearFrame();
        Img h{0, 1, 1, 0, 1, 4, 1, 3};
        std::vector<uint8_t> rec = Record(h, Concat(kWhiteBlack, Bits({c.row})));
        Draw(rec, 60, 60);
        EXPECT_EQ(Region(60, 60, 3, 1)[0], c.want) << c.row;
        EXPECT_EQ(BlackCount(), int(std::count(c.want.begin(), c.want.end(), '#')));
    }
}

TEST_F(ImageTest, EightBitGreyPrintsTheDotsOfTheGreyBrush) {
    const int x0 = 13, y0 = 7, w = 150, rows = 90;
    std::vector<uint8_t> data(size_t(rows) * 152, 0x80);
    Img h{0, 8, 0, 0, uint16_t(rows), uint16_t(w), uint16_t(rows), uint16_t(w)};
    std::vector<uint8_t> rec = Record(h, data);
    EXPECT_EQ(Draw(rec, x0, y0), rec.size());
    // Grey 0x80 curves to 0xA0, so this is pattern 95, the one a fill with that grey uses.
    const uint8_t* brush = f->alpGreyPattern[255 - ChangeBrushId[0][0x80]];
    ASSERT_NE(brush, nullptr);
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 200; ++x) {
            const bool inside = x >= x0 && x < x0 + w && y >= y0 && y < y0 + rows;
            // The brush is read at page coordinates, not from the image corner at (13, 7): the
            // halftone dots of an image must line up with those of a fill beside it.
            const int b = (brush[(y % 96) * 12 + (x % 96) / 8] >> (7 - x % 8)) & 1;
            ASSERT_EQ(Pixel(x, y), inside ? b : 0) << x << "," << y;
            if (inside) {
                ASSERT_EQ(b, TextScreen(95, x, y));
            }
        }
    }
}

TEST_F(ImageTest, PaletteColoursTakeTheirIntensity) {
    // Four-bit image: colour v of the palette; colours 0 and 15 white and
    // black, colour 3 mid grey. Spare bytes are replaced by intensities.
    std::vector<uint8_t> data(64, 0);
    auto colour = [&](int v, uint8_t b, uint8_t g, uint8_t r) {
        data[4 * v] = b;
        data[4 * v + 1] = g;
        data[4 * v + 2] = r;
    };
    colour(0, 255, 255, 255);
    colour(3, 100, 150, 200);
    colour(15, 0, 0, 0);
    const std::vector<uint8_t> row = {0x03, 0xF0, 0x33, 0xF3};  // 0 3 F 0 3 3 F 3
    for (int r = 0; r < 4; ++r) data.insert(data.end(), row.begin(), row.end());
    // The palette field is 0, yet 16 colours of 4 bytes stand before the rows: a 4-bit record
    // carries its palette without that field being set.
    Img h{0, 4, 0, 0, 4, 8, 32, 64};  // each pixel 8 x 8
    std::vector<uint8_t> rec = Record(h, data);
    EXPECT_EQ(Draw(rec, 32, 64), rec.size());
    // 1100 + 8850 + 6000 = 15950, so colour 3 has intensity 159. Drawing stores it in the record
    // itself, in the spare byte at 12 + 4 * 3 + 3 = 27.
    const uint8_t grey = uint8_t((11 * 100 + 59 * 150 + 30 * 200) / 100);
    EXPECT_EQ(rec[12 + 4 * 3 + 3], grey);
    const int dark = 255 - ChangeBrushId[0][grey];
    const int values[8] = {0, 3, 15, 0, 3, 3, 15, 3};
    for (int y = 64; y < 96; ++y)
        for (int x = 32; x < 96; ++x) {
            const int v = values[(x - 32) / 8];
            const int want = v == 0 ? 0 : v == 15 ? 1 : TextScreen(dark, x, y);
            ASSERT_EQ(Pixel(x, y), want) << x << "," << y;
        }
}

TEST_F(ImageTest, RotatedImageTurnsAQuarter) {
    // 100 pixels wide, 40 rows: 40 columns and 100 rows on the page, the
    // source's rightmost column on top.
    const int w = 100, rows = 40;
    auto src = [](int r, int c) { return (r * 7 + c * 3) % 5 < 2; };
    std::vector<std::string> bits(rows);
    std::vector<uint8_t> grey;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < w; ++c) bits[r] += src(r, c) ? '#' : '.';
        for (int c = 0; c < 100; ++c) grey.push_back(src(r, c) ? 0 : 255);
    }
    struct Case {
        const char* name;
        uint8_t depth;
        std::vector<uint8_t> data;
    } cases[] = {{"direct", 1, Bits(bits)}, {"halftone", 8, grey}};
    for (Case& c : cases) {
        ClearFrame();
        Img h{0, c.depth, 0, kImageRotate, uint16_t(rows), uint16_t(w), uint16_t(rows), uint16_t(w)};
        std::vector<uint8_t> rec = Record(h, c.data);
        EXPECT_EQ(Draw(rec, 70, 50), rec.size());
        int black = 0;
        for (int y = 40; y < 160; ++y)
            for (int x = 60; x < 120; ++x) {
                const bool inside = x >= 70 && x < 70 + rows && y >= 50 && y < 50 + w;
                // The page column is the source row, and page rows count source columns from the
                // right: (70, 50) shows row 0, column 99, and (70, 149) shows column 0. That is a
                // quarter turn against the clock.
                const int want = inside ? src(x - 70, w - 1 - (y - 50)) : 0;
                ASSERT_EQ(Pixel(x, y), want) << c.name << " at " << x << "," << y;
                black += want;
            }
        EXPECT_EQ(BlackCount(), black) << c.name;
    }
}

TEST_F(ImageTest, MirroredRowsAtEveryDepth) {
    // 1 bit with skip and palette, 4 bits (palette always present), 8 bits:
    // the rows are reversed and the palette stays as it was.
    const std::vector<std::string> src = {"##.#....#.#", "#........##"};
    std::vector<std::string> mirrored;
    for (const std::string& s : src) mirrored.emplace_back(s.rbegin(), s.rend());
    {
        std::vector<std::string> rows = {"###" + src[0], "###" + src[1]};
        // The three skipped pixels keep their place on the left and just the 11 drawn ones are
        // reversed, so the image shows from x = 10 + 3.
        Img h{3, 1, 1, kImageMirror, 2, 11, 2, 11};
        std::vector<uint8_t> rec = Record(h, Concat(kWhiteBlack, Bits(rows)));
        EXPECT_EQ(Draw(rec, 10, 10), rec.size());
        EXPECT_EQ(Region(13, 10, 11, 2), mirrored);
    }
    {
        std::vector<uint8_t> data(64, 0);
        std::memset(data.data(), 0xFF, 3);  // colour 0 white, colour 1 black
        for (const std::string& s : src) {
            std::vector<uint8_t> row(8, 0);
            // Two pixels share a byte, the even one in the high half; 11 pixels fill 5.5 bytes,
            // padded to 8.
            for (size_t i = 0; i < s.size(); ++i) row[i / 2] |= uint8_t((s[i] == '#') << ((i & 1) ? 0 : 4));
            data.insert(data.end(), row.begin(), row.end());
        }
        Img h{0, 4, 0, kImageMirror, 2, 11, 2, 11};
        std::vector<uint8_t> rec = Record(h, data);
        EXPECT_EQ(Draw(rec, 10, 30), rec.size());
        EXPECT_EQ(Region(10, 30, 11, 2), mirrored);
        EXPECT_EQ(rec[12], 0xFF);
    }
    {
        std::vector<uint8_t> data;
        for (const std::string& s : src) {
            for (char ch : s) data.push_back(ch == '#' ? 0 : 255);
            data.push_back(0x11);  // padding to 12 bytes stays
        }
        Img h{0, 8, 0, kImageMirror, 2, 11, 2, 11};
        std::vector<uint8_t> rec = Record(h, data);
        EXPECT_EQ(Draw(rec, 10, 50), rec.size());
        EXPECT_EQ(Region(10, 50, 11, 2), mirrored);
        // Byte 23 is the padding of the first row. Reversing 12 bytes instead of 11 would move a
        // pixel into it and the padding into the picture.
        EXPECT_EQ(rec[12 + 11], 0x11);
    }
}

TEST_F(ImageTest, ImagesAreClippedToTheFrame) {
    // Hanging over the right and bottom edges, on both paths, and an image
    // whose top row is below the frame.
    const int W = int(Width()), H = int(f->ulFrameHeight);
    std::vector<std::string> black(40, std::string(60, '#'));
    // want counts the pixels left inside the frame: 20 columns by 10 rows in the corner cases, for
    // the turned image too, whose 40 x 60 page pixels reach over both edges.
    struct Case {
        const char* name;
        Img h;
        std::vector<uint8_t> data;
        int x, y, want;
    } cases[] = {
        {"direct", Img{0, 1, 0, 0, 40, 60, 40, 60}, Bits(black), W - 20, H - 10, 20 * 10},
        {"scaled", Img{0, 1, 0, 0, 40, 60, 80, 120}, Bits(black), W - 20, H - 10, 20 * 10},
        {"rotated", Img{0, 1, 0, kImageRotate, 40, 60, 40, 60}, Bits(black), W - 20, H - 10, 20 * 10},
        {"wide", Img{0, 1, 0, 0, 40, 60, 1, 65535}, Bits(black), 0, H - 1, W},
        {"below", Img{0, 1, 0, 0, 40, 60, 80, 120}, Bits(black), 0, H + 1, 0},
        {"grey below", Img{0, 8, 0, 0, 40, 60, 40, 60}, std::vector<uint8_t>(40 * 60, 0), 0, 65535, 0},
    };
    for (Case& c : cases) {
        ClearFrame();
        std::vector<uint8_t> rec = Record(c.h, c.data);
        // The full length comes back even when nothing is visible, so a caller can step to the
        // next record.
        EXPECT_EQ(Draw(rec, c.x, c.y), rec.size()) << c.name;
        EXPECT_EQ(BlackCount(), c.want) << c.name;
    }
}

TEST_F(ImageTest, EnlargementsBeyond256TimesAreExact) {
    // One black pixel over 300 x 300, and a 2-pixel row over 600 pixels.
    std::vector<uint8_t> one = Record(Img{0, 1, 1, 0, 1, 1, 300, 300}, Concat(kWhiteBlack, Bits({"#"})));
    Draw(one, 0, 0);
    EXPECT_EQ(BlackCount(), 256 * 300);  // the frame is 256 pixels wide
    ClearFrame();
    // Two pixels over 512 get 256 each, the first count that wraps to 0 in 8 bits. The black one
    // fills the frame's width and the white one falls beyond the right edge.
    std::vector<uint8_t> two = Record(Img{0, 8, 0, 0, 1, 2, 2, 512}, {0, 255, 0, 0});
    Draw(two, 0, 0);
    EXPECT_EQ(Region(0, 0, 256, 2), std::vector<std::string>(2, std::string(256, '#')));
    EXPECT_EQ(BlackCount(), 512);
}

TEST_F(ImageTest, PatternRopsTileTheBrushFromTheFrameOrigin) {
    // ROP 0xF0 copies the brush: the image area shows the brush pattern as a
    // fill of the same rectangle would.
    SelectRopBrush(0xF0, 0x81600000);
    const uint8_t* brush = f->lpCurPattern;
    ASSERT_NE(brush, nullptr);
    // The source bytes are there to be ignored: operation 0xF0 depends on the pattern alone, so
    // their value must not show.
    std::vector<uint8_t> rec = Record(Img{0, 8, 0, 0, 20, 100, 40, 150}, std::vector<uint8_t>(20 * 100, 0x40));
    Draw(rec, 101, 150);
    for (int y = 150; y < 190; ++y)
        for (int x = 101; x < 251; ++x) {
            const int b = (brush[(y % 96) * 12 + (x % 96) / 8] >> (7 - x % 8)) & 1;
            ASSERT_EQ(Pixel(x, y), b) << x << "," << y;
        }
}

TEST_F(ImageTest, RecordLengthsAndDepthsThatDrawNothing) {
    // dataBytes follows from the row padding: 31 skipped and 2 drawn one-bit pixels make 33, hence
    // 8 bytes a row, plus 8 for the palette. The 24-bit case has to come first because the frame
    // is not cleared between cases and zero data prints black in some of the others.
    struct Case {
        Img h;
        size_t dataBytes;
    } cases[] = {
        {Img{0, 24, 0, 0, 100, 100, 100, 100}, 0},  // first, on a white frame
        {Img{0, 1, 0, 0, 3, 33, 3, 33}, 3 * 8},       {Img{31, 1, 1, 0, 2, 2, 2, 2}, 8 + 2 * 8},
        {Img{0, 4, 0, 0, 2, 9, 2, 9}, 64 + 2 * 8},    {Img{0, 8, 0, 0, 2, 5, 4, 10}, 2 * 8},
    };
    for (Case& c : cases) {
        std::vector<uint8_t> rec = Record(c.h, std::vector<uint8_t>(c.dataBytes, 0));
        EXPECT_EQ(Draw(rec, 5, 5), 12 + c.dataBytes) << int(c.h.depth);
        // One more than Draw consumes, because this length counts the opcode byte, which the
        // record here leaves out.
        EXPECT_EQ(ImageRecordLength(rec.data(), rec.size()), 13 + c.dataBytes);
        if (c.h.depth == 24) {
            EXPECT_EQ(BlackCount(), 0) << "a 24-bit image draws nothing";
        }
    }
    std::vector<uint8_t> bad = Record(Img{0, 2, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 0});
    EXPECT_EQ(Draw(bad, 0, 0), 0u) << "unsupported depth";
}

TEST_F(ImageTest, BandThatCannotBeCommittedStopsTheImage) {
    std::vector<uint8_t> rec = Record(Img{0, 8, 0, 0, 1, 4, 40, 40}, {0, 0, 0, 0});
    // Fails the second commit from here. The image must then leave no pixel behind, and as the
    // failure is spent, drawing the same record again gives the full 40 x 40.
    PkTestFailNth(PkFail::Commit, 2);
    Draw(rec, 0, 0);
    EXPECT_EQ(BlackCount(), 0);
    Draw(rec, 0, 0);
    EXPECT_EQ(BlackCount(), 40 * 40);
}

}  // namespace
