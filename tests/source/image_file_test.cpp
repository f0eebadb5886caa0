// Page image files: PGM in its forms and depths, PBM plain, raw and gzip'd,
// PNG grey, colour and transparency; malformed files refused with their name.
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <cstring>
#include <fstream>

#include "source/image_file.h"
#include "tests/common/scratch.h"

namespace {

PageImage Read(const ScratchFolder& dir, const std::string& bytes, SourceStatus* st) {
    const std::string path = dir.file("page");
    std::ofstream(path, std::ios::binary) << bytes;
    PageImage img;
    *st = ReadImageFile(path, "page.pnm", &img);
    return img;
}

TEST(ImageFile, NetpbmFormsAndDepths) {
    ScratchFolder dir;
    const struct {
        const char* name;
        std::string bytes;
        uint32_t w, h;
        PixelFormat format;
        std::vector<uint8_t> pixels;
    } cases[] = {
        {"binary grey", std::string("P5\n3 2\n255\n") + std::string("\x00\x80\xff\x10\x20\x30", 6), 3, 2,
         PixelFormat::Grey8, {0x00, 0x80, 0xFF, 0x10, 0x20, 0x30}},
        {"plain grey with comments", "P2 # a comment\n2 2\n# another\n15\n0 15\n7 8\n", 2, 2, PixelFormat::Grey8, {0, 255, 119, 136}},
        {"16-bit grey", std::string("P5 2 1 65535 ") + std::string("\xff\xff\x80\x00", 4), 2, 1, PixelFormat::Grey8, {255, 128}},
        {"grey sample above maxval", "P2 1 1 3 9", 1, 1, PixelFormat::Grey8, {255}},
        {"raw bitmap, pad bits cleared", std::string("P4\n10 2\n") + std::string("\xff\xff\x81\x7f", 4), 10, 2,
         PixelFormat::Bits1, {0xFF, 0xC0, 0x81, 0x40}},
        {"plain bitmap", "P1\n3 2\n1 0 1\n0 1 1\n", 3, 2, PixelFormat::Bits1, {0xA0, 0x60}},
    };
    for (const auto& c : cases) {
        SourceStatus st;
        const PageImage img = Read(dir, c.bytes, &st);
        ASSERT_TRUE(st.ok()) << c.name << ": " << st.message;
        EXPECT_EQ(img.width, c.w) << c.name;
        EXPECT_EQ(img.height, c.h) << c.name;
        EXPECT_EQ(img.format, c.format) << c.name;
        EXPECT_EQ(img.pixels, c.pixels) << c.name;
    }
    // The same bitmap gzip'd reads the same.
    const std::string raw = std::string("P4\n10 2\n") + std::string("\xff\xff\x81\x7f", 4);
    gzFile gz = gzopen(dir.file("page.pbm.gz").c_str(), "wb");
    gzwrite(gz, raw.data(), unsigned(raw.size()));
    gzclose(gz);
    PageImage img;
    ASSERT_TRUE(ReadImageFile(dir.file("page.pbm.gz"), "page.pbm.gz", &img).ok());
    EXPECT_EQ(img.pixels, (std::vector<uint8_t>{0xFF, 0xC0, 0x81, 0x40}));
}

TEST(ImageFile, MalformedFilesAreRefusedWithTheirName) {
    ScratchFolder dir;
    const char* cases[] = {
        "P5\n3 2\n255\n\x01\x02",  // data ends early
        "P5\n0 2\n255\n",          // no width
        "P5\n2 2\n0\n\x01\x02\x03\x04",
        "P5\n2 2\n70000\n",
        "P2 2 1 255 12",  // one sample missing
        "P6 1 1 255 abc",
        "P5 99999999999 1 255 ",
        "P4 200000 1 ",
        "P1 2 1 0",
        "\x89PNG\r\n\x1a\n but then nothing",
        "not an image at all",
    };
    for (const char* c : cases) {
        SourceStatus st;
        Read(dir, c, &st);
        EXPECT_EQ(st.code, SourceCode::BadInput) << c;
        EXPECT_NE(st.message.find("page.pnm"), std::string::npos) << st.message;
    }
    PageImage img;
    EXPECT_FALSE(ReadImageFile(dir.file("missing"), "missing", &img).ok());
}

std::string WritePng(const ScratchFolder& dir, uint32_t w, uint32_t h, uint32_t format, const std::vector<uint8_t>& px) {
    const std::string path = dir.file("page.png");
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = format;
    EXPECT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, px.data(), 0, nullptr)) << image.message;
    return path;
}

TEST(ImageFile, PngGreyColourAndAlpha) {
    ScratchFolder dir;
    PageImage img;
    ASSERT_TRUE(ReadImageFile(WritePng(dir, 3, 1, PNG_FORMAT_GRAY, {0, 100, 255}), "g.png", &img).ok());
    EXPECT_EQ(img.format, PixelFormat::Grey8);
    EXPECT_EQ(img.pixels, (std::vector<uint8_t>{0, 100, 255}));
    // Pure colours by luminance; a transparent pixel is white paper.
    ASSERT_TRUE(ReadImageFile(WritePng(dir, 3, 1, PNG_FORMAT_RGBA, {255, 255, 255, 255, 0, 0, 0, 255, 10, 200, 30, 0}),
                              "c.png", &img)
                    .ok());
    EXPECT_EQ(img.pixels, (std::vector<uint8_t>{255, 0, 255}));
}

// A header is not taken at its word: files whose data stops short of what
// the header promises are refused, in every form, and leave no image; a
// side of more than 32767 pixels is refused before anything is read.
TEST(ImageFile, HeadersThatPromiseMoreThanTheDataHolds) {
    ScratchFolder dir;
    const std::string pngHead = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    const std::string idat = std::string("\0\0\0\x05IDAT", 8) + "xxxxx" + std::string(4, '\0');
    const struct {
        const char* name;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"grey header alone", "P5\n32767 32767\n255\nxy", "the PGM data ends early"},
        {"16-bit grey header alone", "P5\n32767 32767\n65535\nxy", "the PGM data ends early"},
        {"plain grey header alone", "P2\n32767 32767\n255\n1 2", "the PGM data ends early"},
        {"bitmap header alone", "P4\n32767 32767\nxy", "the PBM data ends early"},
        {"plain bitmap header alone", "P1\n32767 32767\n0 1", "the PBM data ends early"},
        {"grey one side too wide", "P5\n32768 1\n255\nx", "a page of 32768 x 1 pixels (at most 32767 a side)"},
        {"bitmap one side too tall", "P4\n1 32768\nx", "a page of 1 x 32768 pixels (at most 32767 a side)"},
        {"PNG header alone", pngHead + std::string("\0\0\x7f\xff\0\0\x7f\xff\x08\0\0\0\0", 13) + std::string(4, '\0'),
         "the PNG data ends early (0 bytes of image data for 32767 x 32767 pixels)"},
        {"PNG of five bytes of image data",
         pngHead + std::string("\0\0\x7f\xff\0\0\x7f\xff\x08\0\0\0\0", 13) + std::string(4, '\0') + idat,
         "the PNG data ends early (5 bytes of image data for 32767 x 32767 pixels)"},
        {"PNG too tall", pngHead + std::string("\0\0\0\x01\0\x01\0\0\x08\0\0\0\0", 13) + std::string(4, '\0'),
         "a PNG of 1 x 65536 pixels (at most 32767 a side)"},
        {"PNG cut inside its header", pngHead + std::string("\0\0\0\x01", 4), "no image header"},
    };
    for (const auto& c : cases) {
        SourceStatus st;
        const PageImage img = Read(dir, c.bytes, &st);
        EXPECT_EQ(st.code, SourceCode::BadInput) << c.name;
        EXPECT_NE(st.message.find(c.says), std::string::npos) << c.name << ": " << st.message;
        EXPECT_TRUE(img.pixels.empty()) << c.name;
    }
}

// gzip'd input is inflated no further than its page needs: a small page
// followed by a long run of zeros reads as the page; a PNG whose inflated
// file is larger than any PNG of its size is refused.
TEST(ImageFile, GzipInputInflatedNoFurtherThanItsPage) {
    ScratchFolder dir;
    const std::string zeros(size_t(32) << 20, '\0');
    const struct {
        const char* name;
        std::string head;
        bool ok;
    } cases[] = {
        {"grey page and zeros", "P5\n2 1\n255\n\x10\x20", true},
        {"PNG of 64 x 64 and zeros",
         std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x40\0\0\0\x40\x08\0\0\0\0", 29) + std::string(4, '\0'),
         false},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file("page.gz");
        gzFile gz = gzopen(path.c_str(), "wb1");
        gzwrite(gz, c.head.data(), unsigned(c.head.size()));
        gzwrite(gz, zeros.data(), unsigned(zeros.size()));
        gzclose(gz);
        PageImage img;
        const SourceStatus st = ReadImageFile(path, "page.gz", &img);
        EXPECT_EQ(st.ok(), c.ok) << c.name << ": " << st.message;
        if (c.ok) {
            EXPECT_EQ(img.pixels, (std::vector<uint8_t>{0x10, 0x20})) << c.name;
        } else {
            EXPECT_NE(st.message.find("larger than a PNG of its size can be"), std::string::npos) << st.message;
        }
    }
}

}  // namespace
