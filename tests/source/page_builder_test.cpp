// The row-push page builder: its records, drawn by the raster interpreter,
// give the page as placed (1:1 anywhere on the frame, cut at its edges,
// enlarged, reduced); grey tiles are halftoned like the grey brushes while
// black stays black over them; chunks hold whole records; a refusing sink
// stops the page.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "core/bytes.h"
#include "pipeline/dlrecord.h"
#include "pipeline/raster_interp.h"
#include "raster/brush.h"
#include "source/page_builder.h"
#include "tests/common/raster_frame.h"

namespace {

class PageBuilderTest : public RasterFrameTest {
protected:
    static constexpr uint32_t kWidth = 256, kRows = 160;
    std::vector<std::vector<uint8_t>> chunks;

    void SetUp() override {
        RasterFrameTest::SetUp();
        OpenFrame({.usStride = kWidth / 8, .ulRows = kRows, .usBandHeight = 16});
    }
    // A placement of the image's top-left pixel at (left, top) on the frame.
    static PagePlacement At(int32_t left, int32_t top) {
        PagePlacement p;
        p.left = left;
        p.top = top;
        p.frameWidth = kWidth;
        p.frameHeight = kRows;
        return p;
    }
    RecordSink Sink() {
        return [this](const uint8_t* d, size_t n) {
            chunks.emplace_back(d, d + n);
            return true;
        };
    }
    // Draws the chunks through the raster interpreter; checks each holds whole records.
    void Draw() {
        for (const std::vector<uint8_t>& c : chunks) {
            ASSERT_LE(c.size(), kMaxChunkBytes);
            const uint8_t* p = c.data();
            DLRECORD rec;
            while (DLReadRecord(p, c.data() + c.size(), &rec) == DLRead::Ok) p += rec.ulLength;
            ASSERT_EQ(p, c.data() + c.size()) << "a chunk ends inside a record";
            f->ulDLSize = 0;
            Append(c);
            f->bResumeParse = 0;
            DoParserFrameBuffer_Bitmap(0, 0);
        }
    }
    size_t Images() const {
        size_t n = 0;
        for (const auto& c : chunks)
            for (const uint8_t* p = c.data(); p < c.data() + c.size();) {
                DLRECORD rec;
                if (DLReadRecord(p, c.data() + c.size(), &rec) != DLRead::Ok) break;
                n += rec.ubOpcode == DL_Image;
                p += rec.ulLength;
            }
        return n;
    }
};

PageImage RandomBits(uint32_t w, uint32_t h, uint32_t seed) {
    PageImage img;
    img.Reset(w, h, PixelFormat::Bits1);
    std::mt19937 rng(seed);
    for (uint32_t i = 0; i < 40; ++i) {  // rectangles and single pixels
        const uint32_t x0 = rng() % w, y0 = rng() % h, rw = 1 + rng() % 30, rh = 1 + rng() % 20;
        for (uint32_t y = y0; y < std::min(h, y0 + rh); ++y)
            for (uint32_t x = x0; x < std::min(w, x0 + (i % 3 ? rw : 1)); ++x) img.Row(y)[x / 8] |= uint8_t(0x80 >> (x % 8));
    }
    img.Row(0)[0] |= 0x80;
    img.Row(h - 1)[(w - 1) / 8] |= uint8_t(0x80 >> ((w - 1) % 8));
    return img;
}

bool Black(const PageImage& img, int64_t x, int64_t y) {
    return x >= 0 && y >= 0 && x < img.width && y < img.height && (img.Row(uint32_t(y))[x / 8] & (0x80 >> (x % 8))) != 0;
}

TEST_F(PageBuilderTest, BitmapPagesLandWherePlaced) {
    struct Case {
        const char* name;
        uint32_t w, h;
        int32_t left, top;
        uint32_t dw, dh;  // size on the frame (0: its own)
        bool dirtyPad = false;  // the rows' padding bits past the width are set (they stay white)
    } cases[] = {
        {"at the origin", 200, 100, 0, 0, 0, 0},
        {"cut at the top left, odd bit offset", 300, 190, -13, -7, 0, 0},
        {"inside, unaligned", 101, 77, 21, 5, 0, 0},
        {"past the right and bottom edges", 120, 90, 199, 111, 0, 0},
        {"enlarged twice", 90, 60, 3, 2, 180, 120},
        {"reduced to two thirds", 240, 150, 0, 1, 160, 100},
        {"padding bits set, unaligned", 101, 77, 21, 5, 0, 0, true},
        {"padding bits set, byte-aligned, cut at the left", 203, 50, -64, 3, 0, 0, true},
        {"padding bits set, enlarged", 45, 30, 8, 2, 90, 60, true},
    };
    for (const Case& c : cases) {
        chunks.clear();
        ClearFrame();
        const PageImage img = RandomBits(c.w, c.h, c.w * 31 + c.h);
        PageImage fed = img;
        if (c.dirtyPad)
            for (uint32_t y = 0; y < c.h; ++y) fed.Row(y)[fed.stride - 1] |= uint8_t(0xFF >> (c.w % 8));
        PagePlacement p = At(c.left, c.top);
        p.width = c.dw;
        p.height = c.dh;
        ASSERT_TRUE(DrawPageImage(fed, p, Sink()).ok()) << c.name;
        Draw();
        const uint32_t dw = c.dw ? c.dw : c.w, dh = c.dh ? c.dh : c.h;
        for (uint32_t y = 0; y < kRows; ++y)
            for (uint32_t x = 0; x < kWidth; ++x) {
                const int64_t j = int64_t(x) - c.left, k = int64_t(y) - c.top;
                bool want = false;
                if (j >= 0 && k >= 0 && j < dw && k < dh) {
                    // Source pixels shown at (j, k): the covering one with those a reduction drops before it.
                    auto cover = [](int64_t d, uint32_t n, uint32_t m) { return std::min<int64_t>(n - 1, d * n / m); };
                    const int64_t x1 = cover(j, c.w, dw);
                    const int64_t x0 = j == 0 ? 0 : std::min(x1, cover(j - 1, c.w, dw) + 1);
                    // Rows: source row y1 covers frame rows y1 * dh / h .. (y1 + 1) * dh / h - 1;
                    // the rows before it that cover none are joined into it.
                    auto first = [&](int64_t r) { return r * dh / c.h; };
                    int64_t y1 = 0;
                    while (first(y1 + 1) <= k) ++y1;
                    int64_t y0 = y1;
                    while (y0 > 0 && first(y0 - 1) == first(y0)) --y0;
                    for (int64_t sy = y0; sy <= y1 && !want; ++sy)
                        for (int64_t sx = x0; sx <= x1 && !want; ++sx) want = Black(img, sx, sy);
                }
                ASSERT_EQ(Pixel(x, y), int(want)) << c.name << " at " << x << "," << y;
            }
        EXPECT_EQ(Images(), 0u) << c.name;
    }
}

TEST_F(PageBuilderTest, GreyIsHalftonedAndBlackStaysBlackOverIt) {
    // A grey 0x80 field with a black bar through it, white around, and a
    // pure black-and-white part that needs no image.
    PageImage img;
    img.Reset(250, 150, PixelFormat::Grey8);
    for (uint32_t y = 0; y < 150; ++y)
        for (uint32_t x = 0; x < 250; ++x)
            img.Row(y)[x] = x < 100 ? ((y / 10 + x / 10) % 2 ? 0 : 255) : (y >= 40 && y < 50) || x == 200 ? 0 : 0x80;
    PagePlacement p;
    p.left = 3;
    p.top = 5;
    p.frameWidth = kWidth;
    p.frameHeight = kRows;
    ASSERT_TRUE(DrawPageImage(img, p, Sink()).ok());
    Draw();
    const uint8_t* brush = f->alpGreyPattern[255 - ChangeBrushId[0][0x80]];
    for (uint32_t y = 0; y < kRows; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const int64_t sx = int64_t(x) - 3, sy = int64_t(y) - 5;
            int want = 0;
            if (sx >= 0 && sy >= 0 && sx < 250 && sy < 150) {
                const uint8_t v = img.Row(uint32_t(sy))[sx];
                want = v == 0 ? 1 : v == 255 ? 0 : (brush[(y % 96) * 12 + (x % 96) / 8] >> (7 - x % 8)) & 1;
            }
            ASSERT_EQ(Pixel(x, y), want) << x << "," << y;
        }
    // The grey is in tiles 0 (x 3..255): one image a strip (two strips), none for white.
    EXPECT_EQ(Images(), 2u);
}

// Turned pages are turned a strip at a time on the way to the builder: every
// pixel lands where a quarter turn puts it, across strip boundaries (the
// turned page is taller than one strip) and in both pixel formats.
TEST_F(PageBuilderTest, TurnedPagesLandTurned) {
    struct Case {
        const char* name;
        PixelFormat format;
        PageRotation rotation;
        uint32_t w, h;  // the page before turning
        int32_t left, top;
    } cases[] = {
        {"1-bit, counter-clockwise", PixelFormat::Bits1, PageRotation::Ccw90, 150, 201, 3, 2},
        {"1-bit, clockwise, cut at the top", PixelFormat::Bits1, PageRotation::Cw90, 293, 99, 21, -70},
        {"grey, counter-clockwise, cut at the left", PixelFormat::Grey8, PageRotation::Ccw90, 140, 250, -9, 0},
        {"grey, clockwise", PixelFormat::Grey8, PageRotation::Cw90, 129, 77, 100, 5},
    };
    for (const Case& c : cases) {
        chunks.clear();
        ClearFrame();
        const PageImage bits = RandomBits(c.w, c.h, c.w * 7 + c.h);
        PageImage img = bits;
        if (c.format == PixelFormat::Grey8) {
            img.Reset(c.w, c.h, PixelFormat::Grey8);
            for (uint32_t y = 0; y < c.h; ++y)
                for (uint32_t x = 0; x < c.w; ++x) img.Row(y)[x] = Black(bits, x, y) ? 0 : 255;
        }
        PagePlacement p = At(c.left, c.top);
        p.rotation = c.rotation;
        ASSERT_TRUE(DrawPageImage(img, p, Sink()).ok()) << c.name;
        Draw();
        for (uint32_t y = 0; y < kRows; ++y)
            for (uint32_t x = 0; x < kWidth; ++x) {
                // Turned pixel (ox, oy) is source pixel (w - 1 - oy, ox) turned
                // counter-clockwise, (oy, h - 1 - ox) clockwise.
                const int64_t ox = int64_t(x) - c.left, oy = int64_t(y) - c.top;
                bool want = false;
                if (ox >= 0 && oy >= 0 && ox < c.h && oy < c.w)
                    want = c.rotation == PageRotation::Ccw90 ? Black(bits, c.w - 1 - oy, ox) : Black(bits, oy, c.h - 1 - ox);
                ASSERT_EQ(Pixel(x, y), int(want)) << c.name << " at " << x << "," << y;
            }
    }
}

TEST_F(PageBuilderTest, RefusalsStopThePage) {
    PagePlacement p;
    p.frameWidth = kWidth;
    p.frameHeight = kRows;
    const PageImage img = RandomBits(200, 150, 5);
    int calls = 0;
    PageBuilder refusing([&calls](const uint8_t*, size_t) { return ++calls < 1; });
    ASSERT_TRUE(refusing.StartPage(img.width, img.height, img.format, p).ok());
    SourceStatus st = refusing.PushRows(img.pixels.data(), img.stride, img.height);
    if (st.ok()) st = refusing.EndPage();
    EXPECT_EQ(st.code, SourceCode::SinkFailed);
    EXPECT_FALSE(refusing.PushRow(img.Row(0)).ok()) << "the page stays stopped";

    PageBuilder b(Sink());
    ASSERT_TRUE(b.StartPage(img.width, 2, img.format, p).ok());
    EXPECT_TRUE(b.PushRow(img.Row(0)).ok());
    EXPECT_TRUE(b.PushRow(img.Row(1)).ok());
    EXPECT_EQ(b.PushRow(img.Row(2)).code, SourceCode::BadInput) << "a row past the page's height";
    PagePlacement tooWide = p;
    tooWide.frameWidth = 40000;
    EXPECT_EQ(b.StartPage(10, 10, PixelFormat::Bits1, tooWide).code, SourceCode::BadInput);
    EXPECT_EQ(b.StartPage(0, 10, PixelFormat::Bits1, p).code, SourceCode::BadInput);
}

// Rows fed in one call are taken from where they lie, placed only when their
// strip is sent; rows fed one at a time are kept by the builder between
// calls. Both give the same records, byte for byte, wherever the page lies
// and however the strips are cut.
TEST(PageBuilderRows, RowsTakenWhereTheyLieGiveTheSameRecords) {
    struct Case {
        const char* name;
        uint32_t w, h;
        int32_t left, top;
        uint32_t frameW, frameH;
        bool dense;     // inked nearly everywhere, so wide strips are cut to fit a chunk
        bool dirtyPad;  // padding bits past the width set
    } cases[] = {
        {"wide and dense, strips cut", 4800, 300, 0, 0, 4800, 300, true, false},
        {"wider still, the last strip cut between blocks", 5600, 292, 0, 0, 5600, 292, true, true},
        {"the rows left by a cut keep their ink", 4800, 256, 0, 0, 4800, 256, false, false},
        {"whole rows, a width of whole words", 320, 200, 8, 0, 336, 200, false, true},
        {"wider than the frame, odd shift, cut at the top", 5000, 260, -53, -9, 4900, 270, true, true},
        {"narrow, inside, unaligned", 101, 300, 21, 5, 256, 320, false, true},
        {"past the right and bottom edges", 300, 200, 199, 111, 256, 160, false, false},
        {"byte-aligned, cut at the left", 203, 140, -64, 3, 256, 160, true, true},
        {"ink only off the frame on the left", 64, 50, -37, 0, 64, 64, false, false},
    };
    for (const Case& c : cases) {
        const size_t stride = PackedRowBytes(PixelFormat::Bits1, c.w);
        std::vector<uint8_t> rows(stride * c.h);  // nothing readable past the last row
        std::mt19937 rng(c.w + c.h);
        if (c.dense) {
            for (uint32_t y = 0; y < c.h; ++y)
                if ((y / 40) % 3 != 1)
                    for (size_t i = 0; i < stride; ++i) rows[y * stride + i] = uint8_t(rng() | 0x11);
        } else {
            const PageImage img = RandomBits(c.w, c.h, c.w * 7 + c.h);
            for (uint32_t y = 0; y < c.h; ++y) std::memcpy(&rows[y * stride], img.Row(y), stride);
        }
        if (std::strcmp(c.name, "the rows left by a cut keep their ink") == 0) {
            // Strip 0 is cut after 64 rows; the next strip's right edge comes
            // from its first 64 rows (64 to 127) alone.
            std::fill(rows.begin(), rows.end(), 0);
            rows[0] = rows[stride - 1] = 0x01;
            for (uint32_t y = 1; y < c.h; ++y) rows[y * stride + 200] = 0x80;
            for (uint32_t y = 64; y < 128; y += 9) rows[y * stride + stride - 30] = 0x10;
        }
        if (std::strcmp(c.name, "ink only off the frame on the left") == 0)
            for (uint32_t y = 0; y < c.h; y += 2) rows[y * stride + 4] = 0xF8;  // frame columns -5 to -1
        if (c.dirtyPad)
            for (uint32_t y = 0; y < c.h; ++y) rows[y * stride + stride - 1] |= uint8_t(0xFF >> (c.w % 8));
        PagePlacement p;
        p.left = c.left;
        p.top = c.top;
        p.frameWidth = c.frameW;
        p.frameHeight = c.frameH;
        auto records = [&](uint32_t batch) {
            std::vector<uint8_t> out;
            size_t chunkCount = 0;
            PageBuilder b([&](const uint8_t* d, size_t n) {
                out.insert(out.end(), d, d + n);
                ++chunkCount;
                return true;
            });
            SourceStatus st = b.StartPage(c.w, c.h, PixelFormat::Bits1, p);
            for (uint32_t y = 0; st.ok() && y < c.h; y += batch)
                st = b.PushRows(&rows[y * stride], stride, std::min(batch, c.h - y));
            if (st.ok()) st = b.EndPage();
            EXPECT_TRUE(st.ok()) << c.name;
            out.push_back(uint8_t(chunkCount));
            return out;
        };
        const std::vector<uint8_t> kept = records(1);
        EXPECT_GT(kept.size(), 64u) << c.name;
        EXPECT_EQ(records(c.h), kept) << c.name << ": one call";
        EXPECT_EQ(records(37), kept) << c.name << ": 37 rows a call";
    }
}

}  // namespace
