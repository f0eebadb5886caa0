// The vector command writer: every command as golden bytes, and bitmaps
// sliced at the band boundaries, each slice coded or sent uncoded and drawn
// by a rectangle of the bitmap's own width.
#include <gtest/gtest.h>

#include <vector>

#include "core/frame.h"
#include "output/vector_commands.h"
#include "tests/common/bytes.h"
#include "tests/common/output_page.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Runs the command writers on a frame with emulation code 0 and compares the collected bytes. The
// set-up empties the output first, so each test sees only its own commands.
class VectorCommands : public OutputTest {
protected:
    void SetUp() override {
        OutputTest::SetUp();
        f->ubEmulation = 0;
        TakeOutput();
    }
};

Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(VectorCommands, EveryCommandByteForByte) {
    // A 96 by 96 pattern at one bit per pixel is 96 * 96 / 8 = 1152 bytes. The inverted copy is
    // what the define command must send.
    Bytes pattern(1152), inverted(1152);
    for (size_t i = 0; i < pattern.size(); ++i) {
        pattern[i] = uint8_t(i * 7);
        inverted[i] = uint8_t(~pattern[i]);
    }
    const Bytes glyph = Hex("01 02 03 04 05 06 07 08"), spans = Hex("41 4A 00 00");
    // Numbers go out high byte first: the pattern's length 1152 is 00 00 04 80. Glyph ids lose
    // their upper half in both define and select (0x12345 becomes 23 45, 0x10007 becomes 00 07),
    // so the two commands must cut them alike to name the same glyph.
    struct Case {
        const char* name;
        // A plain function pointer takes only lambdas without captures, so the test data is handed
        // in as arguments.
        void (*write)(const Bytes& pattern, const Bytes& glyph, const Bytes& spans);
        Bytes want;
    } cases[] = {
        {"define pattern (payload inverted)",
         [](const Bytes& p, const Bytes&, const Bytes&) { WriteDefinePattern(lpFrame, 0x81800000, 0, 0, 96, 96, 1152, p.data()); },
         Cat(Hex("02 81 80 00 00 00 00 00 00 00 60 00 60 00 00 04 80"), inverted)},
        {"define glyph: the id's low 16 bits",
         [](const Bytes&, const Bytes& g, const Bytes&) { WriteFontToPrinter(lpFrame, 0x12345, 32, 2, 9, 8, g.data()); },
         Cat(Hex("03 00 00 23 45 00 20 00 02 00 00 00 00 08"), glyph)},
        {"rectangle",
         [](const Bytes&, const Bytes&, const Bytes&) { WriteDrawRect(lpFrame, 100, 200, 10, 20, 5, 0xCC); },
         Hex("05 00 64 00 C8 00 0A 00 14 00 05 00 00 CC")},
        {"scan lines",
         [](const Bytes&, const Bytes&, const Bytes& s) { WriteDrawScanLine(lpFrame, 1, 2, 3, 0xF0, 4, s.data()); },
         Cat(Hex("06 00 01 00 02 00 00 00 03 F0 00 04"), spans)},
        {"select pattern", [](const Bytes&, const Bytes&, const Bytes&) { WriteSetPatternId(lpFrame, 0x85000002); },
         Hex("0A 85 00 00 02")},
        {"select glyph", [](const Bytes&, const Bytes&, const Bytes&) { WriteSetFontId(lpFrame, 0x10007); },
         Hex("0D 00 00 00 07")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.write(pattern, glyph, spans);
        EXPECT_EQ(TakeOutput(), c.want);
    }
}

// One band record as parsed by Slices, along with the 14 bytes of the rectangle command that draws
// it.
struct SentSlice {
    uint8_t band, code;
    uint16_t width, rows;
    Bytes data;
    Bytes rect;
};

// Band records (11-byte header and data) each followed by a rectangle.
std::vector<SentSlice> Slices(const Bytes& out) {
    std::vector<SentSlice> v;
    size_t i = 0;
    while (i + 11 <= out.size()) {
        EXPECT_EQ(out[i], 0x0C);
        SentSlice s;
        s.band = out[i + 1];
        s.width = uint16_t(out[i + 2] << 8 | out[i + 3]);
        s.rows = uint16_t(out[i + 4] << 8 | out[i + 5]);
        s.code = out[i + 6];
        // The data length is the last header field, four bytes with the high byte first; it tells
        // where the rectangle begins.
        const size_t n = size_t(out[i + 7]) << 24 | size_t(out[i + 8]) << 16 | size_t(out[i + 9]) << 8 | out[i + 10];
        i += 11;
        s.data.assign(out.begin() + long(i), out.begin() + long(i + n));
        i += n;
        s.rect.assign(out.begin() + long(i), out.begin() + long(i + 14));
        i += 14;
        v.push_back(s);
    }
    // Leftover bytes too short for another header end the loop and show up here as a mismatch.
    EXPECT_EQ(i, out.size());
    return v;
}

TEST_F(VectorCommands, BitmapsAreSlicedAtTheBands) {
    // 141 rows at y = 60 with 64-row bands: 4, 64, 64 and 9 rows in bands 0 to 3.
    const uint16_t rowBytes = 8;
    Bytes bits(141 * rowBytes, 0);
    for (size_t i = 0; i < bits.size(); i += 5) bits[i] = 0x81;
    // The data is sent with its bits inverted, so this copy shows that the writer does not invert
    // the caller's buffer in place.
    const Bytes before = bits;
    ASSERT_TRUE(WriteBitmapToPrinter(lpFrame, 40, 60, 50, 141, 3, rowBytes, uint32_t(bits.size()), 0, 0xCC, bits.data(), 64, 0));
    EXPECT_EQ(bits, before) << "the caller's bits are left as they are";
    const std::vector<SentSlice> s = Slices(TakeOutput());
    ASSERT_EQ(s.size(), 4u);
    const uint16_t rows[] = {4, 64, 64, 9}, tops[] = {60, 64, 128, 192};
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(s[k].band, k);
        // 8 bytes a row make 64 pixels, although the bitmap is only 50 wide and starts at bit 3.
        EXPECT_EQ(s[k].width, 64) << "the band holds whole rows";
        EXPECT_EQ(s[k].rows, rows[k]);
        // The bitmap's own width, 3 + 50 pixels, drawn from bit 3 on.
        Bytes rect = Hex("05 00 28 00 00 00 35 00 00 00 03 00 00 CC");
        // Only the top edge and the height change between slices; x = 40 (0x28) and the width 53
        // (0x35) are fixed in the template. The heights are at most 64, so the low byte at index 8
        // is enough.
        rect[3] = uint8_t(tops[k] >> 8);
        rect[4] = uint8_t(tops[k]);
        rect[8] = uint8_t(rows[k]);
        EXPECT_EQ(s[k].rect, rect);
    }
}

TEST_F(VectorCommands, SlicesThatDoNotCodeGoUncoded) {
    // 32 bytes of 0x55 in printer polarity do not fit DRLE.
    Bytes bits(32, 0xAA);
    ASSERT_TRUE(WriteBitmapToPrinter(lpFrame, 0, 0, 256, 1, 0, 32, 32, 0, 0xCC, bits.data(), 128, 0));
    std::vector<SentSlice> s = Slices(TakeOutput());
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].code, kBandCodeRaw);
    // Going uncoded does not spare the inversion: 0xAA from the caller still arrives as 0x55.
    EXPECT_EQ(s[0].data, Bytes(32, 0x55));
    // A white slice codes: one (31, 0) step and its repeats.
    Bytes white(4 * 32, 0);
    // Eight rows at the top of a 128-row band lie in one band, so the 128 white bytes give a
    // single slice.
    ASSERT_TRUE(WriteBitmapToPrinter(lpFrame, 0, 0, 128, 8, 0, 16, 128, 1, 0x88, white.data(), 128, 0));
    s = Slices(TakeOutput());
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].code, kBandCodeDRLE);
    EXPECT_LT(s[0].data.size(), 40u);
}

}  // namespace
