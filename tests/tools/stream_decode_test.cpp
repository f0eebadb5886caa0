// The printer-stream decoder on hand-made streams: the PCL5e seed-row and
// raster-mode rules, the PCL XL attribute checks, the listing, and streams
// refused with the offset of the offending byte.
#include <gtest/gtest.h>

#include <string>

#include "tools/decode/stream_decode.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }
// The length is given because a literal with zero bytes in it would otherwise be cut at the first
// one. It must match the literal: when an edit changes the bytes, the count has to change too.
std::string S(const char* p, size_t n) { return std::string(p, n); }
// Taking ints allows values such as 0xF0 in the braces, which a list of char could reject as
// narrowing where char is signed.
std::string X(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

// A PCL job up to the start of raster graphics at 600 dpi, ready for rows. The literal is split
// before the E because a hex escape takes every hex digit that follows, and \x1BE would be read as
// one escape. Tests add to kPcl.size() to find their offsets, so they follow a change here.
const std::string kPcl = "\x1B%-12345X@PJL ENTER LANGUAGE = PCL\r\n\x1B" "E\x1B&l2A\x1B&u600D\x1B*t600R\x1B&l0E\x1B*p0Y\x1B*r1A";

// Row y of page p as a string of '#' and '.' over the first n pixels.
std::string Row(const DecodedPage& p, uint32_t y, uint32_t n = 16) {
    std::string s;
    for (uint32_t x = 0; x < n; ++x) s += p.Pixel(x, y) ? '#' : '.';
    return s;
}

TEST(StreamDecode, Pcl5eSeedRowAndRasterModeRules) {
    std::string s = kPcl;
    s += "\x1B*b0M\x1B*b1W\xF0";                         // row 0: ####
    s += "\x1B*b3M\x1B*b0W";                             // row 1: the seed row again
    // Command byte 0x00 means one replacement byte at offset 0. The seed row F0 therefore becomes
    // 0F, which gives "....####".
    s += "\x1B*b2W" + X({0x00, 0x0F});                    // row 2: byte 0 becomes 0F
    s += "\x1B*r1A\x1B*p+2Y\x1B*rC";                     // leave raster mode, rows 3, 4 skipped
    // These bytes show that the method was reset: uncompressed, 01 FF is seven clear pixels and
    // nine set ones. Read as a method 3 delta, 01 would be a command that puts FF into byte 1, and
    // the row would come out different.
    s += "\x1B*b2W" + X({0x01, 0xFF});                    // method 0 again, zero seed
    // In PackBits a control byte of FF (-1) repeats the next byte twice, so two bytes of data fill
    // 16 pixels.
    s += "\x1B*b2M\x1B*b2W" + X({0xFF, 0xAA});            // PackBits: AA AA
    // The form feed completes the page; a stream that ends without it is refused, as a case
    // further down checks.
    s += "\x0C";
    StreamDecodeResult r = DecodePrinterStream(Bytes(s), false);
    ASSERT_TRUE(r.ok) << r.offset << ": " << r.error;
    ASSERT_EQ(r.pages.size(), 1u);
    const DecodedPage& p = r.pages[0];
    EXPECT_EQ(p.language, "PCL5e");
    EXPECT_EQ(p.resolution, 600u);
    EXPECT_EQ(Row(p, 0), "####............");
    EXPECT_EQ(Row(p, 1), "####............");
    EXPECT_EQ(Row(p, 2), "....####........");
    EXPECT_EQ(Row(p, 3), "................");
    EXPECT_EQ(Row(p, 4), "................");
    EXPECT_EQ(Row(p, 5), ".......#########");
    EXPECT_EQ(Row(p, 6), "#.#.#.#.#.#.#.#.");
}

TEST(StreamDecode, ListsEveryRecord) {
    std::string s = kPcl + "\x0C\x1B%-12345X";
    StreamDecodeResult r = DecodePrinterStream(Bytes(s), true);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_GE(r.dump.size(), 8u);
    // A listing line starts with the byte offset of its record. The universal exit sequence is
    // nine bytes long, which puts the PJL line at 9.
    EXPECT_EQ(r.dump[0], "0: UEL universal exit");
    EXPECT_EQ(r.dump[1], "9: PJL @PJL ENTER LANGUAGE = PCL");
    EXPECT_NE(r.dump[2].find("ESCE reset"), std::string::npos);
    EXPECT_NE(r.dump.back().find("UEL"), std::string::npos);
}

// Builds a whole PCL XL job around the image. `beforeCursor` goes directly ahead of the attributes
// of SetCursor, so an attribute passed there joins that operator's list, and an operator passed
// there comes with no attributes of its own.
std::string XlPage(const std::string& beforeCursor, const std::string& image) {
    std::string s = "\x1B%-12345X@PJL ENTER LANGUAGE = PCLXL\r\n) HP-PCL XL;2;0;Comment test  " + S("\0\n", 2);
    // Values are little-endian: 58 02 is 600, the units per inch in both directions.
    s += S("\xD1\x58\x02\x58\x02\xF8\x89\xC0\x00\xF8\x86\x41\xC0\x00\xF8\x88\xC0\x01\xF8\x82\x48", 21);
    s += S("\xC0\x00\xF8\x28\xC0\x02\xF8\x25\x43", 9);                       // BeginPage, A4
    // Palette entry 0 is FF (white) and entry 1 is 00 (black), so a 1 bit in the image is a black
    // pixel.
    s += S("\xC0\x01\xF8\x03\xC0\x02\xF8\x02\xC8\xC1\x02\x00\xFF\x00\xF8\x06\x6A", 17);  // palette
    s += beforeCursor + S("\xD3\x00\x00\x02\x00\xF8\x4C\x6B", 8);           // SetCursor (0, 2)
    s += image;
    s += S("\xC1\x01\x00\xF8\x31\x44\x49\x42", 8) + "\x1B%-12345X";
    return s;
}

// A 32 x 2 image, run-length coded: C3 00 00 00 / 00 00 00 02.
const std::string kImage = X({0xC0, 0x01, 0xF8, 0x64, 0xC0, 0x00, 0xF8, 0x62, 0xC1, 0x20, 0x00, 0xF8, 0x6C,
                              0xC1, 0x02, 0x00, 0xF8, 0x6B, 0xD1, 0x20, 0x00, 0x02, 0x00, 0xF8, 0x67, 0xB0,
                              0xC1, 0x00, 0x00, 0xF8, 0x6D, 0xC1, 0x02, 0x00, 0xF8, 0x63, 0xC0, 0x01, 0xF8, 0x65,
                              0xB1, 0xFA, 0x06, 0x00, 0x00, 0x00, 0x00, 0xC3, 0xFB, 0x00, 0x00, 0x02, 0xB2});

TEST(StreamDecode, PclXlImages) {
    StreamDecodeResult r = DecodePrinterStream(Bytes(XlPage("", kImage)), false);
    ASSERT_TRUE(r.ok) << r.offset << ": " << r.error;
    ASSERT_EQ(r.pages.size(), 1u);
    const DecodedPage& p = r.pages[0];
    EXPECT_EQ(p.language, "PCL XL");
    EXPECT_EQ(Row(p, 2), "##....##........");
    // The coded data is a literal C3, six zeros (FB) and a literal 02: eight bytes, two rows of
    // four. The run of zeros crosses from the first row into the second. C3 is "##....##".
    EXPECT_EQ(Row(p, 3, 32), "..............................#.");
    // 02 is the fourth byte of its row, so its single set bit is pixel 24 + 6 = 30.
    EXPECT_EQ(Row(p, 0), "................");
}

TEST(StreamDecode, RefusesMalformedStreamsAtTheOffendingByte) {
    const std::string xl = XlPage("", kImage);
    // Where the SetCursor attributes start in the plain job. XlPage inserts its extra bytes at
    // this very place, so in the altered jobs it is the offset of the first inserted byte.
    const size_t cursor = xl.find(S("\xD3\x00\x00\x02\x00", 5));
    struct Case {
        const char* name;
        std::string stream;
        // Offsets count from the start of the stream: 9 is just behind the universal exit sequence
        // and 28 just behind the TZPL language line. kPcl.size() + 11 passes two five-byte
        // commands and one data byte: for the delta case that is the byte after the command byte,
        // for the missing form feed the end of the stream.
        size_t offset;
        const char* words;
    } cases[] = {
        {"text in PJL", "\x1B%-12345Xhello", 9, "expected a PJL command"},
        {"unknown language", "@PJL ENTER LANGUAGE = POSTSCRIPT\r\n", 0, "unknown page language"},
        {"TZPL band outside a page", "@PJL ENTER LANGUAGE = TZPL\r\n" + S("\x0C\x00\x00\x08\x00\x01\x0E\x00\x00\x00\x00", 11), 28,
         "outside a page"},
        {"TZPL record code", "@PJL ENTER LANGUAGE = TZPL\r\n\x07", 28, "unknown TZPL record"},
        {"TZPL page cut short", "@PJL ENTER LANGUAGE = TZPL\r\n" + S("\x00\x06\x00\x01", 4), 28, "ends inside"},
        {"PCL command", kPcl + "\x1B(s3B", kPcl.size(), "unsupported PCL"},
        {"PCL text", kPcl + "A", kPcl.size(), "unsupported PCL byte"},
        {"PCL delta past the data", kPcl + "\x1B*b3M\x1B*b2W" + X({0x27, 0x01}), kPcl.size() + 11, "method 3"},
        {"PCL page without form feed", kPcl + "\x1B*b0M\x1B*b1W\x01", kPcl.size() + 11, "without its form feed"},
        {"colour mapping on SetCursor", XlPage(S("\xC0\x01\xF8\x64", 4), kImage), cursor, "SetCursor does not take"},
        {"XL operator", XlPage(S("\x99", 1), kImage), cursor, "unsupported PCL XL operator"},
    };
    for (const Case& c : cases) {
        StreamDecodeResult r = DecodePrinterStream(Bytes(c.stream), false);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.offset, c.offset) << c.name << ": " << r.error;
        EXPECT_NE(r.error.find(c.words), std::string::npos) << c.name << ": " << r.error;
    }
}

// Pages are handed over as each is completed (pages of the largest custom
// paper, 256 MiB each as images; e2e.host_refusals checks under a memory
// limit that none is kept); what the page sink throws ends the decoding.
TEST(StreamDecode, PagesAreHandedOverOneAtATime) {
    std::string s = "@PJL ENTER LANGUAGE = TZPL\n";
    const std::string page = X({0x00, 12, 0, 1, 21, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0, 1});
    for (int i = 0; i < 3; ++i) s += page;
    const std::vector<uint8_t> stream = Bytes(s);
    std::vector<size_t> seen;
    // Only the page sink is set for the first decoding; the line sink stays unset, which the
    // decoder must accept.
    StreamDecodeSinks sinks;
    sinks.page = [&seen](DecodedPage& p) {
        // The size has to be noted before the next statement empties the image.
        seen.push_back(p.bits.size());
        p.bits = {};
    };
    StreamDecodeStatus r = DecodePrinterStream(stream, sinks);
    ASSERT_TRUE(r.ok) << r.offset << ": " << r.error;
    EXPECT_EQ(r.pages, 3u);
    // Each image is 2^28 bytes, although the page takes only a few bytes in the stream.
    EXPECT_EQ(seen, (std::vector<size_t>(3, size_t(1) << 28)));

    sinks.page = [](DecodedPage&) { throw std::runtime_error("the page cannot be written"); };
    size_t lines = 0;
    sinks.line = [&lines](const std::string&) { ++lines; };
    // The sink's exception has to reach the caller as it is, not come back as a status with ok
    // false.
    EXPECT_THROW(DecodePrinterStream(stream, sinks), std::runtime_error);
    // The end of the page is listed before the page is handed over. Had decoding gone on, the
    // other two pages would have added two lines each, making 7.
    EXPECT_EQ(lines, 3u);  // the PJL line, the first page's start and end
}

}  // namespace
