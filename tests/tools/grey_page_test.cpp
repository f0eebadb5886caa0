// Grey pages: PGM and PNG reading, and the image records that carry them,
// drawn through the image renderer.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

#include "core/bytes.h"
#include "pipeline/dlrecord.h"
#include "raster/brush.h"
#include "raster/image.h"
#include "raster/rop.h"
#include "tests/common/raster_frame.h"
#include "tools/host/grey_page.h"

namespace {

// Checks grey page input from the bytes of a file to the pixels of a frame. PGM text goes through
// Bytes straight to ParsePgm, while PNG cases are written to disk by WritePng and read back with
// ReadGreyPage. The resulting width, height and 8-bit pixels, where 0 is black and 255 is white,
// are what GreyPageRecords cuts into strips. The drawing test hands those strips to
// RenderingImage, setting the cursor itself from the position at the head of each record.
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Samples are scaled from 0..maxval to 0..255: with maxval 15, 7 becomes 7 * 255 / 15 = 119 and 8
// becomes 136. Two-byte samples are high byte first, so 80 00 of 65535 gives 128. A sample above
// maxval, 9 of 3, is held at 255 and does not wrap.
TEST(GreyPage, PgmFormsAndDepths) {
    struct Case {
        const char* name;
        // A std::string with an explicit length where samples are binary, because a zero sample
        // would end a C string early.
        std::string bytes;
        uint32_t w, h;
        std::vector<uint8_t> pixels;
    } cases[] = {
        {"binary", std::string("P5\n3 2\n255\n") + std::string("\x00\x80\xff\x10\x20\x30", 6), 3, 2,
         {0x00, 0x80, 0xFF, 0x10, 0x20, 0x30}},
        {"ascii with comments", "P2 # a comment\n2 2\n# another\n15\n0 15\n7 8\n", 2, 2, {0, 255, 119, 136}},
        {"16-bit binary", std::string("P5 2 1 65535 ") + std::string("\xff\xff\x80\x00", 4), 2, 1, {255, 128}},
        {"maxval above a sample", "P2 1 1 3 9", 1, 1, {255}},
    };
    for (const Case& c : cases) {
        const GreyPage page = ParsePgm(Bytes(c.bytes), c.name);
        EXPECT_EQ(page.width, c.w) << c.name;
        EXPECT_EQ(page.height, c.h) << c.name;
        EXPECT_EQ(page.pixels, c.pixels) << c.name;
    }
}

// The refusals cover short data, a zero width, a maxval of 0 or above 65535, a magic number of
// another format and a width that does not fit 32 bits.
TEST(GreyPage, MalformedPgmIsRefusedWithItsName) {
    const char* cases[] = {
        "P5\n3 2\n255\n\x01\x02",  // data ends early
        "P5\n0 2\n255\n",          // no width
        "P5\n2 2\n0\n\x01\x02\x03\x04",
        "P5\n2 2\n70000\n",
        "P2 2 1 255 12",  // one sample missing
        "P6 1 1 255 abc",
        "P5 99999999999 1 255 ",
    };
    for (const char* c : cases) {
        try {
            ParsePgm(Bytes(c), "page.pgm");
            // Without this, input that is wrongly accepted would pass the test, since nothing
            // would be thrown.
            ADD_FAILURE() << "accepted: " << c;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("page.pgm"), std::string::npos) << e.what();
        }
    }
}

// Writes a PNG of the given format and returns its path.
std::string WritePng(const std::string& name, uint32_t w, uint32_t h, uint32_t format, const std::vector<uint8_t>& px) {
    const std::string path = std::string(PELK4_BINARY_DIR) + "/" + name;
    png_image image;
    // libpng's simplified API needs the unused fields zero, the opaque pointer above all, and the
    // version set before the call.
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = format;
    // The zero stride means rows packed without padding, so px must hold w * h * channels bytes.
    // The caller removes the file.
    EXPECT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, px.data(), 0, nullptr)) << image.message;
    return path;
}

TEST(GreyPage, PngGreyColourAndAlpha) {
    const std::string grey = WritePng("grey_page_g.png", 3, 1, PNG_FORMAT_GRAY, {0, 100, 255});
    GreyPage page = ReadGreyPage(grey);
    EXPECT_EQ(page.width, 3u);
    EXPECT_EQ(page.pixels, (std::vector<uint8_t>{0, 100, 255}));
    EXPECT_TRUE(IsGreyPageFile(grey));

    // Pure colours by luminance; a transparent pixel is white paper.
    const std::string rgba = WritePng("grey_page_c.png", 3, 1, PNG_FORMAT_RGBA,
                                      {255, 255, 255, 255, 0, 0, 0, 255, 10, 200, 30, 0});
    page = ReadGreyPage(rgba);
    EXPECT_EQ(page.pixels, (std::vector<uint8_t>{255, 0, 255}));
    std::remove(grey.c_str());
    std::remove(rgba.c_str());

    // A correct signature with no chunks behind it gets past a check of the first bytes, so the
    // failure has to come from the decoding. The temporary stream closes at the end of its
    // statement, which puts the bytes on disk before the read.
    const std::string junk = std::string(PELK4_BINARY_DIR) + "/grey_page_junk.png";
    std::ofstream(junk) << "\x89PNG\r\n\x1a\n but then nothing";
    EXPECT_THROW(ReadGreyPage(junk), std::runtime_error);
    // P4 is the bitmap format, not grey, so both the probe and the reader must turn it down.
    std::ofstream(junk) << "P4 1 1 ";
    EXPECT_FALSE(IsGreyPageFile(junk));
    EXPECT_THROW(ReadGreyPage(junk), std::runtime_error);
    std::remove(junk.c_str());
    EXPECT_THROW(ReadGreyPage(junk), std::runtime_error);
}

TEST(GreyPage, RecordsAreStripsOfEightBitImages) {
    GreyPage page;
    page.width = 5;
    page.height = 10;
    for (uint32_t i = 0; i < 50; ++i) page.pixels.push_back(uint8_t(i));
    // The last argument limits the record size. 19 bytes come before the pixels: 3 for SetY, 3 for
    // SetX, the image opcode and a 12-byte header. A row of 5 pixels is padded to 8, so 43 bytes
    // hold three rows and ten rows split as 3, 3, 3, 1.
    const auto records = GreyPageRecords(page, 7, 20, 19 + 3 * 8);  // three rows a strip
    ASSERT_EQ(records.size(), 4u);
    for (size_t s = 0; s < records.size(); ++s) {
        const std::vector<uint8_t>& r = records[s];
        const uint16_t rows = s < 3 ? 3 : 1;
        ASSERT_EQ(r.size(), 19u + rows * 8);
        EXPECT_EQ(r[0], DL_SetY);
        EXPECT_EQ(int16_t(GetLE16(&r[1])), 20 + 3 * int(s));
        EXPECT_EQ(r[3], DL_SetX);
        EXPECT_EQ(int16_t(GetLE16(&r[4])), 7);
        EXPECT_EQ(r[6], DL_Image);
        // The length counts the opcode at r[6], although the pointer and the available size start
        // after it.
        EXPECT_EQ(ImageRecordLength(&r[7], r.size() - 7), r.size() - 6);
        const IMAGEHEADER h = ReadImageHeader(&r[7]);
        EXPECT_EQ(h.ubBitsPerPixel, 8);
        EXPECT_EQ(h.usSrcRows, rows);
        EXPECT_EQ(h.usDstRows, rows);
        EXPECT_EQ(h.usSrcWidth, 5);
        EXPECT_EQ(h.usDstWidth, 5);
        // Pixel i holds the value i, and a strip takes 3 * 5 = 15 pixels, so strip 2 starts with
        // 30.
        EXPECT_EQ(r[19], uint8_t(15 * s));  // first pixel of the strip
        EXPECT_EQ(r[19 + 4], uint8_t(15 * s + 4));
        EXPECT_EQ(r[19 + 5], 0) << "rows padded to 4 bytes";
    }
    GreyPage wide;
    wide.width = 70000;
    wide.height = 1;
    wide.pixels.resize(70000);
    // 70000 is more than 16 bits can count, so the page must be refused and not cut to a smaller
    // width.
    EXPECT_THROW(GreyPageRecords(wide, 0, 0, 1 << 20), std::runtime_error);
}

class GreyPageDrawTest : public RasterFrameTest {};

TEST_F(GreyPageDrawTest, PageIsHalftonedLikeTheGreyBrushes) {
    OpenFrame(RasterGeometry{16, 64, 8});
    SelectRopBrush(0xCC, kBrushSolidBlack);
    GreyPage page;
    page.width = 100;
    page.height = 40;
    for (uint32_t y = 0; y < 40; ++y)
        for (uint32_t x = 0; x < 100; ++x) page.pixels.push_back(x < 30 ? 0 : x < 60 ? 0x80 : 255);
    // 800 bytes leave room for (800 - 19) / 100 = 7 rows, so the 40 rows arrive as six strips and
    // the halftone has to run on unbroken across their seams.
    for (std::vector<uint8_t>& r : GreyPageRecords(page, 3, 9, 800)) {
        f->usCurY = GetLE16(&r[1]);
        f->usCurX = GetLE16(&r[4]);
        // The renderer returns the end of the data it consumed, which must be the end of the
        // record.
        ASSERT_EQ(RenderingImage(lpFrame, &r[7], 0, 0), r.data() + r.size());
    }
    const uint8_t* brush = f->alpGreyPattern[255 - ChangeBrushId[0][0x80]];
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < Width(); ++x) {
            const bool in = y >= 9 && y < 49 && x >= 3 && x < 103;
            // The pattern is 96 by 96 bits, 12 bytes a row with the leftmost pixel in the top bit,
            // and is anchored to the frame, not to the page. Pixel (33, 9) reads byte 9 * 12 + 4 =
            // 112, bit 6.
            const int grey = (brush[(y % 96) * 12 + (x % 96) / 8] >> (7 - x % 8)) & 1;
            // The page starts at x = 3, so its column limits 30 and 60 fall at 33 and 63; black is
            // 1 in the frame.
            const int want = !in ? 0 : x < 33 ? 1 : x < 63 ? grey : 0;
            ASSERT_EQ(Pixel(x, y), want) << x << "," << y;
        }
}

}  // namespace
