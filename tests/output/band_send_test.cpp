// Band transmission: band record headers, the compressor choice, band
// preparation (widening, rotation), the order and split of rotated bands, and
// the PCL band senders' framing.
#include <algorithm>
#include <string>

#include "codec/band_codes.h"
#include "core/bands.h"
#include "output/band_send.h"
#include "output/band_senders.h"
#include "output/pcl_writer.h"
#include "tests/common/output_page.h"

namespace {

using B = std::vector<uint8_t>;

class BandSend : public OutputTest {
protected:
    // Band records of a TZPL stream: index, rows, code and data length each.
    struct Record {
        uint32_t index, width, rows, code, length;
    };
    static std::vector<Record> TzplRecords(const B& s) {
        std::vector<Record> out;
        for (size_t i = 0; i + 11 <= s.size();) {
            EXPECT_EQ(s[i], 0x0C) << "at " << i;
            if (s[i] != 0x0C) break;
            Record r{s[i + 1], uint32_t(s[i + 2] << 8 | s[i + 3]), uint32_t(s[i + 4] << 8 | s[i + 5]), s[i + 6],
                     uint32_t(s[i + 7]) << 24 | uint32_t(s[i + 8]) << 16 | uint32_t(s[i + 9]) << 8 | s[i + 10]};
            out.push_back(r);
            i += 11 + r.length;
        }
        return out;
    }
    uint32_t Compress(const B& band, uint16_t rows, uint16_t rowBytes, uint8_t plain, uint8_t emulation,
                      uint16_t index = 0) {
        lpFrame = f;
        B out(BandCodeBound(rows, rowBytes));
        B work(BandWorkSize(rows, rowBytes));
        return CompressOneBand(lpFrame, out.data(), band.data(), rows, rowBytes, index, work.data(), plain, emulation);
    }
};

TEST_F(BandSend, RecordHeaders) {
    lpFrame = f;
    WriteBandHeader(lpFrame, 0x1FE, 17, 4960, 128, 0x01020304, 0);
    EXPECT_EQ(TakeOutput(), (B{0x0C, 0xFE, 0x13, 0x60, 0x00, 0x80, 17, 0x01, 0x02, 0x03, 0x04}))
        << "TZPL: the band index keeps its low 8 bits";
    WriteBandHeader(lpFrame, 0x1FE, 6, 4928, 256, 0x100, 5);
    EXPECT_EQ(TakeOutput(), (B{0x00, 0x00, 0x01, 0x08, 0x01, 0xFE, 6, 0, 0x01, 0x00, 0x13, 0x40}))
        << "OLDGDI: length + 8 first, 16-bit index";
    EXPECT_EQ(SwapLong(0x11223344), 0x44332211u);
    EXPECT_EQ(SwapInt(0x1122), 0x2211);
}

TEST_F(BandSend, FbbSearchSettingByBandIndex) {
    struct Case {
        uint16_t index, bands;
        int search;
    } cases[] = {{0, 50, 5}, {49, 50, 5}, {1, 50, 10}, {47, 50, 10}, {3, 50, 50}, {7, 50, 50},
                 {2, 50, 0}, {4, 50, 0},  {5, 50, 0},  {48, 50, 0}, {1, 1, 10}};
    for (const Case& c : cases) EXPECT_EQ(FbbSearchForBand(c.index, c.bands), c.search) << c.index << "/" << c.bands;
}

TEST_F(BandSend, ChoiceForEmulationCode1) {
    const uint16_t rows = 128, rowBytes = 620;
    OpenPage();
    B white(rows * rowBytes, 0xFF);  // TZPL bands are inverted
    EXPECT_EQ(Compress(white, rows, rowBytes, 1, 1), 0u) << "a white band is not sent";
    EXPECT_TRUE(TakeOutput().empty());

    // One short run: its run map is 4 bytes, as small as an empty band's,
    // yet the band holds black pixels and is sent.
    B dot = white;
    dot[1 * rowBytes + 7] = 0x0F;
    EXPECT_EQ(Compress(dot, rows, rowBytes, 1, 1), 4u);
    auto recs = TzplRecords(TakeOutput());
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].code, 13u);

    // Text-like rows: the run map is well under 70 percent of the band.
    B text = white;
    for (uint32_t r = 0; r < rows; r += 3)
        for (uint32_t x = 0; x < 600; x += 9) text[r * rowBytes + x] = 0x81;
    Compress(text, rows, rowBytes, 1, 1);
    recs = TzplRecords(TakeOutput());
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].code, 13u);

    // A fine halftone: four runs a byte for the run map, one repeat a row
    // for the row code.
    B bars(rows * rowBytes, 0xAA);
    Compress(bars, rows, rowBytes, 1, 1);
    recs = TzplRecords(TakeOutput());
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].code, 14u);

    // Noise: neither code gets under 70 percent: the word dictionary.
    B noise = white;
    uint32_t x = 12345;
    for (auto& b : noise) b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 16);
    Compress(noise, rows, rowBytes, 1, 1);
    recs = TzplRecords(TakeOutput());
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].code, 15u);
}

TEST_F(BandSend, EqualSizesTakeTheRunMap) {
    // Search small inverted bands for one whose row code and run map measure
    // the same; the run map is chosen.
    OpenPage();
    const uint16_t rows = 4, rowBytes = 16;
    uint32_t x = 7;
    int found = 0;
    for (int trial = 0; trial < 20000 && found < 3; ++trial) {
        B band(rows * rowBytes, 0xFF);
        for (int k = 0; k < 3; ++k) {
            x = x * 1103515245 + 12345;
            band[x % band.size()] = static_cast<uint8_t>(x >> 20);
        }
        const int32_t t = FrameTiffComp({}, band.data(), rows, rowBytes, kTiffMeasure);
        const int32_t r = bmp2run({}, band.data(), rows, rowBytes, kRunInvert | kRunMeasure);
        if (t != r || r <= 6 || r >= rows * rowBytes * 70 / 100) continue;
        ++found;
        Compress(band, rows, rowBytes, 1, 1);
        auto recs = TzplRecords(TakeOutput());
        ASSERT_EQ(recs.size(), 1u);
        EXPECT_EQ(recs[0].code, 13u) << "sizes " << t;
    }
    EXPECT_GT(found, 0);
}

TEST_F(BandSend, ChoiceForEmulationCode5KeepsNarrowInkedBands) {
    // Rows of 8 bytes: a white row codes in 2 bytes, so a band with a few
    // black rows still measures under 3 bytes a row; it is sent all the same.
    f->ubEmulation = 5;
    const uint16_t rows = 64, rowBytes = 8;
    OpenPage();
    B band(rows * rowBytes, 0);
    for (uint32_t r = 20; r < 30; ++r)
        for (uint32_t x = 0; x < rowBytes; ++x) band[r * rowBytes + x] = 0xAA;
    EXPECT_GT(Compress(band, rows, rowBytes, 1, 5), 0u);
    B out = TakeOutput();
    ASSERT_GE(out.size(), 12u);
    EXPECT_EQ(out[6], 6) << "the row code";
    B empty(rows * rowBytes, 0);
    EXPECT_EQ(Compress(empty, rows, rowBytes, 1, 5), 0u);
}

TEST_F(BandSend, PredictiveCodeChoice) {
    struct Case {
        uint16_t dpi;
        uint8_t plain, emulation, code;
    } cases[] = {{600, 1, 0, 18}, {600, 0, 0, 17}, {1200, 1, 0, 17}, {300, 1, 2, 18}, {1200, 0, 2, 17},
                 // A code above 5 is served as TZPL: its bands go out, never dropped.
                 {600, 1, 7, 18}, {600, 0, 200, 17}};
    for (const Case& c : cases) {
        f->usResolution = c.dpi;
        f->ubEmulation = c.emulation;
        OpenPage();
        const uint16_t rows = 128, rowBytes = 620;
        B band(rows * rowBytes, 0xFF);
        band[100] = 0;
        Compress(band, rows, rowBytes, c.plain, c.emulation);
        auto recs = TzplRecords(TakeOutput());
        ASSERT_EQ(recs.size(), 1u);
        EXPECT_EQ(recs[0].code, c.code) << c.dpi << " dpi, plain " << int(c.plain) << ", code " << int(c.emulation);
        ClosePage();
    }
}

TEST_F(BandSend, WidenIntoTzplRowsClipsToTheNarrowerRow) {
    const B band = {0x80, 0x01, 0xF0, 0x0F, 0x12, 0x34};  // 2 rows of 3 bytes
    B ext(2 * 5, 0);
    CopyBandToExtBand(band.data(), ext.data(), 2, 3, 5);
    EXPECT_EQ(ext, (B{0x7F, 0xFE, 0x0F, 0xFF, 0xFF, 0xF0, 0xED, 0xCB, 0xFF, 0xFF}));
    B narrow(2 * 2, 0);
    CopyBandToExtBand(band.data(), narrow.data(), 2, 3, 2);
    EXPECT_EQ(narrow, (B{0x7F, 0xFE, 0xF0, 0xED}));
    // Rows longer than a word: every byte inverted, at every length around a word's end.
    for (uint16_t stride : {8, 9, 15, 16, 17, 23}) {
        B wide(3 * size_t{stride});
        for (size_t i = 0; i < wide.size(); ++i) wide[i] = uint8_t(i * 37 + 11);
        for (uint16_t extBytes : {uint16_t(stride - 1), stride, uint16_t(stride + 5)}) {
            B out(3 * size_t{extBytes}, 0);
            CopyBandToExtBand(wide.data(), out.data(), 3, stride, extBytes);
            for (size_t r = 0; r < 3; ++r)
                for (size_t i = 0; i < extBytes; ++i)
                    ASSERT_EQ(out[r * extBytes + i], i < stride ? uint8_t(~wide[r * stride + i]) : 0xFF)
                        << "stride " << stride << ", extended " << extBytes << ", row " << r << ", byte " << i;
        }
    }
}

TEST_F(BandSend, RotatedRowsMirrorThePaperWidth) {
    // A 12-pixel page: pixels 11..4 then 3..0 and white.
    f->usPaperSize = 15;
    f->usCustomWidth = 12;
    f->usCustomHeight = 1;
    f->ubEmulation = 5;
    OpenPage();
    const uint16_t stride = f->usFrameStride;
    B band(static_cast<size_t>(f->usBandHeightBase) * stride, 0);
    band[0] = 0b10110001;  // pixels 0..7
    band[1] = 0b01100000;  // pixels 8..11
    B out(static_cast<size_t>(f->usBandHeightBase) * stride, 0xEE);
    CopyBandToExtBand180(lpFrame, band.data(), nullptr, out.data(), f->usBandHeightBase, stride, stride, 5);
    // Pixel x of the output is pixel 11 - x: 0 1 1 0 | 1 0 0 0 | 1 1 0 1.
    EXPECT_EQ(out[0], 0b01101000);
    EXPECT_EQ(out[1], 0b11010000);
    EXPECT_EQ(out[2], 0);
    CopyBandToExtBand180(lpFrame, band.data(), nullptr, out.data(), f->usBandHeightBase, stride, stride, 1);
    EXPECT_EQ(out[0], static_cast<uint8_t>(~0b01101000)) << "TZPL rows are inverted";
    EXPECT_EQ(out[1], static_cast<uint8_t>(~0b11010000));
    EXPECT_EQ(out[2], 0xFF);
}

TEST_F(BandSend, RotatedA4SplitsFrameBandsAt30Rows) {
    // 6814 rows in bands of 128: the last band holds 30 rows. Output band 0
    // is rows 6813..6784, then 6783..6686.
    f->ubEmulation = 5;
    f->usPaperSize = 5;
    OpenPage();
    ASSERT_EQ(f->ulFrameHeight, 6814u);
    const uint32_t bands = (6814 + 127) / 128;
    // Mark rows by their number in the first bytes.
    for (uint32_t y : {6813u, 6784u, 6783u, 6686u, 6685u}) {
        uint8_t* band = Band(static_cast<uint16_t>(y / 128));
        band[(y % 128) * f->usFrameStride] = 0x80;  // pixel 0
        band[(y % 128) * f->usFrameStride + 1] = static_cast<uint8_t>(y & 0xFF);
    }
    const uint16_t stride = f->usFrameStride;
    B out(128u * stride);
    CopyBandToExtBand180(lpFrame, CommittedBand(lpFrame, bands - 1), CommittedBand(lpFrame, bands - 2), out.data(), 128, stride, stride, 5);
    // Pixel 0 lands at pixel 4759: byte 594, bit 0.
    auto marked = [&](uint32_t r) { return (out[r * stride + 594] & 0x01) != 0; };
    EXPECT_TRUE(marked(0)) << "row 6813";
    EXPECT_TRUE(marked(29)) << "row 6784";
    EXPECT_TRUE(marked(30)) << "row 6783";
    EXPECT_TRUE(marked(127)) << "row 6686";
    EXPECT_FALSE(marked(1));
}

TEST_F(BandSend, RotatedLetterSendsWholeBandsInReverse) {
    f->ubEmulation = 1;
    f->usPaperSize = 1;
    f->ulRotate180 = 1;
    OpenPage();
    ASSERT_EQ(f->ulFrameHeight, 6400u);
    for (uint16_t b = 0; b < 50; ++b) Band(b)[0] = static_cast<uint8_t>(0xFF);  // each band's top-left row
    lpFrame = f;
    ClippingFrameBuffer(lpFrame);
    auto recs = TzplRecords(TakeOutput());
    ASSERT_EQ(recs.size(), 50u);
    for (uint32_t i = 0; i < 50; ++i) {
        EXPECT_EQ(recs[i].index, i);
        EXPECT_EQ(recs[i].width, 4960u) << "the TZPL row width whatever the paper";
        EXPECT_EQ(recs[i].rows, 128u);
    }
}

TEST_F(BandSend, UntouchedBandsAreNotSentAndFailedCommitsNotRead) {
    for (uint8_t emulation : {0, 1, 2, 3, 4, 5}) {
        f->ubEmulation = emulation;
        OpenPage();
        f->abBandCommitted[2] = 1;  // its commit failed: no memory
        f->alpBand[2] = nullptr;
        lpFrame = f;
        ClippingFrameBuffer(lpFrame);
        B out = TakeOutput();
        if (emulation <= 2 || emulation == 5) {
            EXPECT_TRUE(out.empty()) << int(emulation);
        } else if (emulation == 3) {
            // Every band skipped, then the end of raster graphics.
            std::string s(out.begin(), out.end());
            EXPECT_EQ(s.rfind("\x1B*r1A\x1B*p+128Y\x1B*rC", 0), 0u);
            EXPECT_EQ(s.size(), 50u * 17 + 4);
        } else {
            EXPECT_TRUE(out.empty()) << "no image";
        }
        ClosePage();
    }
}

TEST_F(BandSend, Pcl5eSkipsRestartFromAZeroSeedRow) {
    f->ubEmulation = 3;
    f->usResolution = 300;
    f->usPaperSize = 8;  // A6 at 300 dpi: 1648 rows, 26 bands of 64
    OpenPage();
    for (uint16_t b : {0, 2}) {
        uint8_t* band = Band(b);
        for (uint32_t r = 0; r < 64; ++r) {
            band[r * f->usFrameStride] = 0xF0;
            band[r * f->usFrameStride + 10] = 0x01;
        }
    }
    lpFrame = f;
    ClippingFrameBuffer(lpFrame);
    B out = TakeOutput();
    std::string s(out.begin(), out.end());
    // Band 0: the first row in PackBits, the rest empty deltas.
    EXPECT_EQ(s.rfind(std::string("\x1B*b2M\x1B*b7W") + std::string("\x01\xF0\x00\xF9\x00\x00\x01", 7) +
                          "\x1B*b3M\x1B*b0W",
                      0),
              0u);
    const size_t skip = s.find("\x1B*r1A\x1B*p+64Y\x1B*rC");
    ASSERT_NE(skip, std::string::npos);
    // After the skip the seed row is zero and the method is announced again:
    // the same row is a delta against zeros.
    EXPECT_EQ(s.substr(skip + 16, 14), std::string("\x1B*b3M\x1B*b4W") + std::string("\x00\xF0\x09\x01", 4));
}

TEST_F(BandSend, PclXlBandImages) {
    f->ubEmulation = 4;
    OpenPage();
    uint8_t* band = Band(3);
    for (uint32_t i = 0; i < f->ulBandBytes; i += 50) band[i] = 0x3C;
    uint8_t* noisy = Band(5);
    uint32_t x = 99;
    for (uint32_t i = 0; i < f->ulBandBytes; ++i) noisy[i] = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 16);
    lpFrame = f;
    ClippingFrameBuffer(lpFrame);
    B out = TakeOutput();
    const uint16_t w = static_cast<uint16_t>(8 * f->usFrameStride);
    const B image3 = {0xD3, 0x00, 0x00, 0x80, 0x01, 0xF8, 0x4C, 0x6B,  // SetCursor (0, 384)
                      0xC0, 0x01, 0xF8, 0x64, 0xC0, 0x00, 0xF8, 0x62,  // ColorMapping, ColorDepth
                      0xC1, uint8_t(w), uint8_t(w >> 8), 0xF8, 0x6C, 0xC1, 0x80, 0x00, 0xF8, 0x6B,
                      0xD1, uint8_t(w), uint8_t(w >> 8), 0x80, 0x00, 0xF8, 0x67, 0xB0,
                      0xC1, 0x00, 0x00, 0xF8, 0x6D, 0xC1, 0x80, 0x00, 0xF8, 0x63, 0xC0, 0x01, 0xF8, 0x65, 0xB1, 0xFA};
    ASSERT_GE(out.size(), image3.size());
    EXPECT_EQ(B(out.begin(), out.begin() + static_cast<long>(image3.size())), image3);
    const size_t length = out[image3.size()] | out[image3.size() + 1] << 8 | out[image3.size() + 2] << 16;
    const size_t second = image3.size() + 4 + length + 1;
    ASSERT_LT(second + 48, out.size());
    EXPECT_EQ(out[second - 1], 0xB2) << "EndImage";
    EXPECT_EQ(out[second + 3], 0x80) << "SetCursor y = 640 (0x280)";
    EXPECT_EQ(out[second + 4], 0x02);
    EXPECT_EQ(out[second + 45], 0x00) << "noise does not pack: CompressMode eNoCompression";
    const size_t rawLength = out[second + 50] | out[second + 51] << 8 | out[second + 52] << 16;
    EXPECT_EQ(rawLength, f->ulBandBytes);
}

// The sender codes first whichever code won the band before and gives the
// other up at its length: the record is the same either way, and without a
// work area. Among the bands, ones whose run map measures smaller than the
// row code but whose writing form gives up (start deltas beyond the 4-byte
// form in 1,240-byte rows): the row code, given up in the first order, is
// sent in full.
TEST_F(BandSend, EitherOrderGivesTheSameRecord) {
    OpenPage();
    struct Shape {
        uint16_t rows, rowBytes;
        B band;  // ink polarity
    };
    std::vector<Shape> bands;
    uint32_t x = 99;
    auto rnd = [&] { return (x = x * 1103515245 + 12345) >> 8; };
    for (uint32_t gap : {2u, 5u, 9u, 17u, 40u, 300u}) {
        B band(size_t{128} * 620, 0);
        for (size_t r = 0; r < 128; r += 1 + rnd() % 3)
            for (size_t px = rnd() % gap; px < 620 * 8; px += 1 + rnd() % gap) band[r * 620 + px / 8] |= uint8_t(0x80 >> (px % 8));
        bands.push_back({128, 620, band});
    }
    B dot(size_t{128} * 620, 0);
    dot[700] = 0x10;
    bands.push_back({128, 620, dot});
    bands.push_back({128, 620, B(size_t{128} * 620, 0)});
    bands.push_back({128, 620, B(size_t{128} * 620, 0xFF)});
    // Five rows of runs and gaps of 4 to 12 pixels up to pixel k (about the
    // row's bytes in tokens, and literal bytes for the row code), with a
    // run at each row's far end, then blank rows.
    int writerGaveUp = 0;
    for (uint32_t k = 9600; k < 9900; k += 1) {
        const uint16_t rows = 64, rowBytes = 1240;
        B band(size_t{rows} * rowBytes, 0);
        uint32_t y = k;
        auto next = [&] { return 4 + ((y = y * 1103515245 + 12345) >> 16) % 9; };
        for (size_t r = 0; r < 5; ++r) {
            for (uint32_t px = next(); px < k; px += next())
                for (uint32_t end = std::min(k, px + next()); px < end; ++px)
                    band[r * rowBytes + px / 8] |= uint8_t(0x80 >> (px % 8));
            band[r * rowBytes + rowBytes - 1] = 0x0F;
        }
        B inv = band;
        for (uint8_t& b : inv) b = static_cast<uint8_t>(~b);
        const size_t S = band.size();
        const int32_t m = bmp2run({}, inv.data(), rows, rowBytes, kRunInvert | kRunMeasure);
        B area(Bmp2RunBound(rows, rowBytes));
        const int32_t w = bmp2run(area, inv.data(), rows, rowBytes, kRunInvert);
        const int32_t t = FrameTiffComp({}, inv.data(), rows, rowBytes, kTiffMeasure);
        if (m > 6 && w < 0 && m <= t && size_t(m) < S * 70 / 100) {
            ++writerGaveUp;
            bands.push_back({rows, rowBytes, band});
        }
    }
    EXPECT_GT(writerGaveUp, 0);
    for (const Shape& sh : bands) {
        for (uint8_t emulation : {1, 5}) {
            B band = sh.band;
            if (emulation == 1)
                for (uint8_t& b : band) b = static_cast<uint8_t>(~b);
            B want;
            for (int run = 0; run < 3; ++run) {
                lpFrame = f;
                f->bRunMapLead = run == 1 ? 1 : 0;
                B out(BandCodeBound(sh.rows, sh.rowBytes));
                B work(BandWorkSize(sh.rows, sh.rowBytes));
                CompressOneBand(lpFrame, out.data(), band.data(), sh.rows, sh.rowBytes, 0,
                                run == 2 ? nullptr : work.data(), 1, emulation);
                B got = TakeOutput();
                if (run == 0)
                    want = got;
                else
                    EXPECT_EQ(got, want) << "emulation " << int(emulation) << ", " << sh.rowBytes << "-byte rows, run " << run;
            }
        }
    }
}

}  // namespace
