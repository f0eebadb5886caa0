// Page headers and tailers byte for byte, through the dispatch tables.
#include <string>

#include "output/page_framing.h"
#include "output/pcl_writer.h"
#include "tests/common/output_page.h"

namespace {

using B = std::vector<uint8_t>;

// Every test drives f through WriteHeaderData and WriteTailerData, with ubEmulation choosing the
// page language. Settings stay in f between calls within a test, so a later expectation can depend
// on an earlier assignment.
class PageFraming : public OutputTest {
protected:
    B Header() { return Written(WriteHeaderData); }
    B Tailer() { return Written(WriteTailerData); }
};

TEST_F(PageFraming, TzplPageStartRecord) {
    f->ubEmulation = 0;
    f->usCopies = 3;
    f->usPaperSize = 5;
    f->usPaperSource = 2;
    f->usCustomWidth = 4000;
    f->usCustomHeight = 6000;
    f->ulDuplexMode = 1;
    // Bytes 5 to 8 carry the custom size, high byte first: 4000 / 2 = 2000 goes out as 2016
    // (0x07E0), the next multiple of 32, and 6000 / 2 = 3000 (0x0BB8). Byte 1 is the resolution in
    // hundreds, byte 3 the copies.
    EXPECT_EQ(Header(), (B{0x00, 6, 0, 3, 2, 0x07, 0xE0, 0x0B, 0xB8, 5, 0, 1, 1, 0, 0, 0, 0}))
        << "first page: odd side";
    // The header call itself advances the count, which is why the same frame gives side byte 1 on
    // the first page and 0 on the second.
    EXPECT_EQ(f->ulPageCount, 1u);
    EXPECT_EQ(Header(), (B{0x00, 6, 0, 3, 2, 0x07, 0xE0, 0x0B, 0xB8, 5, 0, 1, 0, 0, 0, 0, 0}))
        << "second page: even side";
    EXPECT_EQ(Tailer(), (B{0x01, 0, 3}));

    f->usResolution = 300;
    f->usPaperSize = 15;
    f->usPaperSource = 6;
    f->ulDuplexMode = 2;
    // This is the third header for the frame, so the side byte is back at 1; duplex mode 2 turns
    // the binding byte before it to 0.
    EXPECT_EQ(Header(), (B{0x00, 3, 0, 3, 21, 0x0F, 0xA0, 0x17, 0x70, 3, 0, 0, 1, 0, 0, 0, 0}))
        << "300 dpi sends the custom size unchanged; short-edge binding";
}

TEST_F(PageFraming, TzplBindingAndSideFlags) {
    struct Case {
        uint32_t duplex;
        uint8_t binding, side;
    } cases[] = {{0, 1, 0}, {1, 1, 1}, {2, 0, 1}, {3, 1, 1}};
    for (const Case& c : cases) {
        // Without this reset the side byte would alternate from case to case, and duplex mode 2
        // would be checked on an even page.
        f->ulPageCount = 0;
        f->ulDuplexMode = c.duplex;
        B h = Header();
        ASSERT_EQ(h.size(), 17u);
        EXPECT_EQ(h[11], c.binding) << c.duplex;
        EXPECT_EQ(h[12], c.side) << c.duplex;
    }
}

TEST_F(PageFraming, TzplPaperAndSourceBytes) {
    const uint8_t paper[16] = {0, 0, 1, 3, 24, 2, 11, 16, 17, 6, 7, 9, 8, 23, 12, 21};
    for (uint16_t code = 0; code < 16; ++code) {
        f->usPaperSize = code;
        EXPECT_EQ(Header()[4], paper[code]) << code;
    }
    // Sources 0, 3, 5 and 7 share the byte 1.
    const uint8_t source[8] = {1, 4, 5, 1, 2, 1, 3, 1};
    for (uint16_t s = 0; s < 8; ++s) {
        f->usPaperSource = s;
        EXPECT_EQ(Header()[9], source[s]) << s;
    }
}

TEST_F(PageFraming, Pcl5ePageSetup) {
    f->ubEmulation = 3;
    f->usPaperSize = 9;
    f->usPaperSource = 1;
    EXPECT_EQ(Printable(Header()),
              Printable(Bytes("\x1B&l81A\x1B&l4H\x1B&l0O\x1B&l2G\x1B&u600D\x1B*r3F\x1B*t600R\x1B&l0E\x1B*p0Y\x1B*r1A")));
    f->usResolution = 300;
    f->usPaperSize = 13;
    f->usPaperSource = 0;
    EXPECT_EQ(Printable(Header()),
              Printable(Bytes("\x1B&l26A\x1B&l0H\x1B&l0O\x1B&l2G\x1B&u300D\x1B*r3F\x1B*t300R\x1B&l0E\x1B*p0Y\x1B*r1A")));
    f->usResolution = 1200;
    // Only the header depends on the resolution here: the tailer below still ejects the page with
    // a form feed.
    EXPECT_EQ(Header(), B{}) << "no page setup at 1200 dpi";
    EXPECT_EQ(Tailer(), B{0x0C});
}

TEST_F(PageFraming, PclXlPage) {
    f->ubEmulation = 4;
    f->usCopies = 2;
    const B header = {0x43, 0xD3, 0x64, 0x00, 0x64, 0x00, 0xF8, 0x2A, 0x75,
                      0xD5, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F, 0xF8, 0x2B, 0x77,
                      0xC0, 0x01, 0xF8, 0x54, 0x7F, 0xC0, 0xCC, 0xF8, 0x2C, 0x7B,
                      0xC0, 0x01, 0xF8, 0x03, 0xC0, 0x02, 0xF8, 0x02,
                      0xC8, 0xC1, 0x02, 0x00, 0xFF, 0x00, 0xF8, 0x06, 0x6A,
                      0xD3, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x4C, 0x6B};
    // The copy count travels in the tailer, not the header: C1 02 00 is 2 as a little-endian
    // 16-bit value, tagged as attribute 0x31, and 0x44 is EndPage.
    const B tailer = {0xC1, 0x02, 0x00, 0xF8, 0x31, 0x44};
    EXPECT_EQ(Header(), header);
    EXPECT_EQ(Tailer(), tailer);
    lpFrame = f;
    WriteHeaderData(lpFrame);
    B next = TakeOutput();
    ASSERT_FALSE(next.empty());
    EXPECT_EQ(next[0], 0x43) << "the next page's BeginPage follows EndPage directly";
}

TEST_F(PageFraming, OldGdiPageLines) {
    f->ubEmulation = 5;
    f->usPaperSize = 5;
    EXPECT_EQ(Printable(Header()), Printable(Bytes("$PJL RESOLUTION = 600\r\n$PJL COPIES = 1\r\n$PJL PAGE A4 AUTO\r\n"
                                                   "$PJL BITMAP START\r\n")));
    EXPECT_EQ(Printable(Tailer()), Printable(Bytes("$PJL PRINT 4\r\n")));
    f->usPaperSize = 15;
    f->usCustomWidth = 2000;
    f->usCustomHeight = 3000;
    f->usPaperSource = 4;
    f->usResolution = 1200;
    f->usCopies = 12;
    // The custom size is printed as it stands in the frame, 2000 by 3000, with none of the halving
    // seen in the TZPL record.
    EXPECT_EQ(Printable(Header()),
              Printable(Bytes("$PJL RESOLUTION = 1200\r\n$PJL COPIES = 12\r\n$PJL PAGE CUSTOM 2000 3000 MANUAL\r\n"
                              "$PJL BITMAP START\r\n")));
    // Values outside the known ones fall back: 450 dpi is announced as 600 and paper code 0 as
    // LETTER. The 12 copies are left over from the previous page.
    f->usPaperSize = 0;
    f->usResolution = 450;
    f->usPaperSource = 1;
    EXPECT_EQ(Printable(Header()), Printable(Bytes("$PJL RESOLUTION = 600\r\n$PJL COPIES = 12\r\n$PJL PAGE LETTER AUTO\r\n"
                                                   "$PJL BITMAP START\r\n")));
}

// Both dispatchers must return before reading the emulation code, since a null frame has none to
// choose by.
TEST_F(PageFraming, NoFrameNoOutput) {
    lpFrame = nullptr;
    WriteHeaderData(lpFrame);
    WriteTailerData(lpFrame);
    EXPECT_EQ(TakeOutput(), B{});
}

}  // namespace
