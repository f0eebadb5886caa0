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

// Writes the bytes to a scratch file and reads them back as a page image. The path ends in "page"
// while the name handed to the reader is "page.pnm", so a message holding "page.pnm" got it from
// the name argument and not from the path. Each call overwrites the same file. The image comes
// back even when reading failed, so callers look at `st` first.
PageImage Read(const ScratchFolder& dir, const std::string& bytes, SourceStatus* st) {
    const std::string path = dir.file("page");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read.
    std::ofstream(path, std::ios::binary) << bytes;
    PageImage img;
    *st = ReadImageFile(path, "page.pnm", &img);
    return img;
}

TEST(ImageFile, NetpbmFormsAndDepths) {
    ScratchFolder dir;
    const struct {
        const char* name;
        // Bytes holding a NUL are built with an explicit length, since a bare literal would end at
        // the first NUL; the length must be changed together with the data.
        std::string bytes;
        uint32_t w, h;
        PixelFormat format;
        // Grey is scaled to 0..255 and rounded to nearest: with maxval 15, 7 gives 7 * 255 / 15 =
        // 119; the 16-bit sample 0x8000 gives 127.502, so 128. A sample above maxval (9 of 3) is
        // held at 255. Bitmaps are packed from the high bit: the row 1 0 1 is 0xA0, and ten pixels
        // of 0xFF 0xFF keep two bits of the second byte, 0xC0.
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
        // Comparing the whole vector checks its length too: rows are packed without filler, so 10
        // x 2 bits are exactly 4 bytes.
        EXPECT_EQ(img.pixels, c.pixels) << c.name;
    }
    // The same bitmap gzip'd reads the same.
    const std::string raw = std::string("P4\n10 2\n") + std::string("\xff\xff\x81\x7f", 4);
    gzFile gz = gzopen(dir.file("page.pbm.gz").c_str(), "wb");
    gzwrite(gz, raw.data(), unsigned(raw.size()));
    // Closing writes out the rest of the compressed data and the gzip trailer, so it has to come
    // before the read.
    gzclose(gz);
    PageImage img;
    ASSERT_TRUE(ReadImageFile(dir.file("page.pbm.gz"), "page.pbm.gz", &img).ok());
    // The outer parentheses keep the macro from taking the commas inside the braces as argument
    // separators.
    EXPECT_EQ(img.pixels, (std::vector<uint8_t>{0xFF, 0xC0, 0x81, 0x40}));
}

TEST(ImageFile, MalformedFilesAreRefusedWithTheirName) {
    ScratchFolder dir;
    // Each case becomes a std::string in the call to Read and would end at its first NUL, so no
    // case here may contain one.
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
    // A file that cannot be opened only has to fail; its code and message are left open here.
    EXPECT_FALSE(ReadImageFile(dir.file("missing"), "missing", &img).ok());
}

// Writes `px` as a PNG, replacing the one from the call before. `format` sets how many bytes a
// pixel takes in `px`: one for PNG_FORMAT_GRAY, four for PNG_FORMAT_RGBA.
std::string WritePng(const ScratchFolder& dir, uint32_t w, uint32_t h, uint32_t format, const std::vector<uint8_t>& px) {
    const std::string path = dir.file("page.png");
    png_image image;
    // libpng's simplified interface wants the structure cleared, its opaque pointer null and the
    // version set before use.
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = format;
    // The row stride of 0 tells libpng that the rows lie packed one after another. EXPECT is used
    // because ASSERT returns without a value, which a function returning a string cannot do.
    EXPECT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, px.data(), 0, nullptr)) << image.message;
    return path;
}

TEST(ImageFile, PngGreyColourAndAlpha) {
    ScratchFolder dir;
    PageImage img;
    ASSERT_TRUE(ReadImageFile(WritePng(dir, 3, 1, PNG_FORMAT_GRAY, {0, 100, 255}), "g.png", &img).ok());
    EXPECT_EQ(img.format, PixelFormat::Grey8);
    // Grey samples come through unchanged: 100 stays 100, with no gamma applied.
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
    // The 8-byte signature, the chunk length 13 and the type IHDR: 16 bytes. The cases append the
    // 13 header bytes (width and height as big-endian 32-bit numbers, then bit depth 8 and colour
    // type 0, grey) and four zero bytes in the checksum's place; 00 00 7f ff is 32767.
    const std::string pngHead = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    // A complete IDAT chunk: length 5, type, five data bytes and four bytes of checksum. Its
    // length is the "5 bytes of image data" the message reports.
    const std::string idat = std::string("\0\0\0\x05IDAT", 8) + "xxxxx" + std::string(4, '\0');
    const struct {
        const char* name;
        std::string bytes;
        // Words the message must contain. They tell a refusal for missing data from one for size:
        // 32767 is still an allowed side, although such a grey page would take about 1 GB, while
        // 32768 is not.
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
    // 32 MiB of zeros, which deflate to a small file.
    const std::string zeros(size_t(32) << 20, '\0');
    const struct {
        const char* name;
        std::string head;
        // A PGM's header tells exactly how many bytes follow, so reading can stop there. For the
        // PNG, 64 x 64 grey pixels are only 64 * 65 = 4160 bytes before compression, filter bytes
        // included, far below the 32 MiB that follow.
        bool ok;
    } cases[] = {
        {"grey page and zeros", "P5\n2 1\n255\n\x10\x20", true},
        {"PNG of 64 x 64 and zeros",
         std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x40\0\0\0\x40\x08\0\0\0\0", 29) + std::string(4, '\0'),
         false},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file("page.gz");
        // Level 1 compresses fastest; the size of the compressed file does not matter here.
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

void WriteGz(const std::string& path, const std::string& bytes) {
    gzFile gz = gzopen(path.c_str(), "wb");
    gzwrite(gz, bytes.data(), unsigned(bytes.size()));
    gzclose(gz);
}

// Reads every case twice, whole with ReadImageFile and row by row with ImageRows, and takes the
// whole image as the reference. All cases are five rows high, which the buffer size and the row
// counts below rely on.
TEST(ImageFile, RowsReadAsTheyComeEqualTheWholeImage) {
    ScratchFolder dir;
    const struct {
        const char* name;
        std::string bytes;
        bool gz;
    } cases[] = {
        {"raw bitmap, pad bits set", std::string("P4\n10 5\n") + std::string("\xff\xff\x81\x7f\x01\x3f\x00\x00\xaa\x55", 10), false},
        {"raw bitmap gzip'd", std::string("P4 10 5 ") + std::string("\xff\xff\x81\x7f\x01\x3f\x00\x00\xaa\x55", 10), true},
        {"binary grey", std::string("P5\n3 5\n255\n") + std::string("\x00\x80\xff\x10\x20\x30\x01\x02\x03\x04\x05\x06\xfe\xfd\xfc", 15), false},
        {"binary grey of 4 bits", std::string("P5\n3 5\n15\n") + std::string("\x00\x08\x0f\x01\x02\x03\x04\x05\x06\x07\x09\x0a\x0b\x0c\x0d", 15), false},
        {"plain grey (read whole)", "P2 2 5 15 0 15 7 8 1 2 3 4 5 6", false},
        {"16-bit grey (read whole)", std::string("P5 1 5 65535 ") + std::string("\xff\xff\x80\x00\x00\x00\x40\x00\x10\x00", 10), false},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file(c.gz ? "rows.pbm.gz" : "rows.pnm");
        if (c.gz) WriteGz(path, c.bytes);
        else std::ofstream(path, std::ios::binary) << c.bytes;
        PageImage whole;
        ASSERT_TRUE(ReadImageFile(path, "rows", &whole).ok()) << c.name;
        ImageRows rows;
        ASSERT_TRUE(rows.Open(path, "rows").ok()) << c.name;
        ASSERT_EQ(rows.Width(), whole.width) << c.name;
        ASSERT_EQ(rows.Height(), whole.height) << c.name;
        ASSERT_EQ(rows.Format(), whole.format) << c.name;
        // Two rows, then three, into rows wider than the image's.
        const size_t rowBytes = PackedRowBytes(whole.format, whole.width), stride = rowBytes + 3;
        // No expected pixel byte in these cases is 0xEE, so a row left unwritten shows up in the
        // comparison.
        std::vector<uint8_t> got(stride * 5, 0xEE);
        ASSERT_TRUE(rows.Next(got.data(), stride, 2).ok()) << c.name;
        // The second call goes on at row 2, where the first stopped; the reader keeps its place
        // between calls.
        ASSERT_TRUE(rows.Next(got.data() + 2 * stride, stride, 3).ok()) << c.name;
        for (uint32_t y = 0; y < 5; ++y)
            EXPECT_EQ(std::vector<uint8_t>(got.begin() + long(y * stride), got.begin() + long(y * stride + rowBytes)),
                      std::vector<uint8_t>(whole.Row(y), whole.Row(y) + rowBytes))
                << c.name << " row " << y;
        EXPECT_EQ(rows.Next(got.data(), stride, 1).code, SourceCode::BadInput) << c.name << ": past the last row";
        // Rows used where they lie: only files not compressed whose rows need no change.
        ImageRows again;
        ASSERT_TRUE(again.Open(path, "rows").ok()) << c.name;
        const uint8_t* mapped = again.Mapped(5);
        // Grey of 4 or 16 bits must be rescaled and plain text parsed, so neither can be used in
        // place. The case is picked by its name, which must stay in step with the table.
        const bool asTheyLie = !c.gz && (whole.format == PixelFormat::Bits1 || std::string(c.name) == "binary grey");
        ASSERT_EQ(mapped != nullptr, asTheyLie) << c.name;
        if (mapped != nullptr && whole.format == PixelFormat::Grey8)
            EXPECT_EQ(std::vector<uint8_t>(mapped, mapped + whole.pixels.size()), whole.pixels) << c.name;
        // In a row of ten pixels the second byte holds two, so 0xC0 drops the pad bits: the file's
        // 0xFF becomes 0xC0, as in the whole image. Mapped rows may still carry set pad bits. For
        // the grey case the byte is 0x80, which the mask leaves alone.
        if (mapped != nullptr) EXPECT_EQ(mapped[1] & 0xC0, whole.pixels[1]) << c.name << ": the file's own bits";
    }
}

TEST(ImageFile, RowsThatEndEarlyAreRefused) {
    ScratchFolder dir;
    // 16 x 4 pixels need 4 rows of 2 bytes, 8 in all; the 5 given make two full rows and half of
    // the third.
    const std::string cut = std::string("P4\n16 4\n") + std::string("\xff\xff\x81\x7f\x01", 5);
    // Not compressed: refused when opened, nothing drawn.
    std::ofstream(dir.file("cut.pbm"), std::ios::binary) << cut;
    ImageRows plain;
    const SourceStatus st = plain.Open(dir.file("cut.pbm"), "cut.pbm");
    EXPECT_EQ(st.code, SourceCode::BadInput);
    EXPECT_NE(st.message.find("cut.pbm: the PBM data ends early"), std::string::npos) << st.message;
    // gzip'd: the size shows only as the rows are read; the row that is not there is refused.
    WriteGz(dir.file("cut.pbm.gz"), cut);
    ImageRows gz;
    ASSERT_TRUE(gz.Open(dir.file("cut.pbm.gz"), "cut.pbm.gz").ok());
    uint8_t row[2 * 4];
    // Rows 0 and 1 are complete and must still be delivered; the next call reaches row 2, which
    // has only one of its two bytes, and fails.
    EXPECT_TRUE(gz.Next(row, 2, 2).ok());
    const SourceStatus late = gz.Next(row, 2, 2);
    EXPECT_EQ(late.code, SourceCode::BadInput);
    EXPECT_NE(late.message.find("cut.pbm.gz: the PBM data ends early"), std::string::npos) << late.message;
}

}  // namespace
