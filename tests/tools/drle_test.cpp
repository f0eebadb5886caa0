// DRLE, the bitmap code of the vector path: the worked examples as golden
// bytes, the run table against its rule, round trips through the decoder on
// generated slices and on slices of the real pages, and malformed streams
// refused at their byte.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "codec/drle.h"
#include "tests/common/band_harness.h"
#include "tests/common/bytes.h"
#include "tests/common/corpus.h"
#include "tests/common/fixture.h"
#include "tools/decode/band_decode.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The code of a slice, or -1; the destination is the slice's size (at least
// 4 bytes) followed by a guard that must stay untouched.
int32_t Code(const Bytes& slice, Bytes* out) {
    Bytes dest(std::max<size_t>(slice.size(), 4) + 64, 0xA5);
    const int32_t n = CompDRLE(slice.data(), dest.data(), uint32_t(slice.size()), 0);
    for (size_t i = std::max<size_t>(slice.size(), 4); i < dest.size(); ++i) EXPECT_EQ(dest[i], 0xA5) << "byte " << i;
    if (n >= 0) out->assign(dest.begin(), dest.begin() + n);
    return n;
}

TEST(Drle, WorkedExamples) {
    Bytes zeros(32, 0), first0F(32, 0), fives(32, 0x55), blackRun(64, 0);
    first0F[0] = 0x0F;
    for (int i = 20; i < 44; ++i) blackRun[i] = 0xFF;  // one run of 192 ones
    struct Case {
        const char* name;
        Bytes slice;
        const char* code;  // "" = not coded
    } cases[] = {
        // (31, 0) literal, seven repeats, (8, 0) literal; the partial word is zero: a zero word ends it.
        {"32 zero bytes", zeros, "7C 15 55 10 00 00 00 00"},
        // (4, 4), (31, 0) and seven repeats; the partial word, then eight zero bytes.
        {"0x0F and 31 zero bytes", first0F, "10 8F 82 AA A0 00 00 00 00 00 00 00 00 00 00 00"},
        // 128 equal steps need 265 bits: past the limit, sent uncoded.
        {"32 bytes of 0x55", fives, ""},
        // 160 zeros then 192 ones: (31, 0) and four repeats, (5, 31), (0, 31) and four
        // repeats, (0, 6); the 160 trailing zeros: (31, 0), four repeats, (5, 0).
        {"a long black run", blackRun, "7C 15 42 FC 0F D5 00 67 C1 54 28 00 00 00 00 00 00 00 00 00"},
        {"no bytes", {}, "00 00 00 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes got;
        const int32_t n = Code(c.slice, &got);
        if (std::string(c.code).empty()) {
            EXPECT_EQ(n, -1);
            continue;
        }
        EXPECT_EQ(got, Hex(c.code));
        Bytes back(c.slice.size());
        const BandDecodeResult r = DecodeDrle(got, BandShape{1, c.slice.size()}, back);
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_EQ(back, c.slice);
    }
}

TEST(Drle, RunTableFollowsItsRule) {
    for (int v = 0; v < 256; ++v) {
        const uint8_t* run = GetRleData(uint8_t(v));
        int bit = 7, pairs = 0;
        for (; run[0] != 0xFF; run += 2, ++pairs) {
            ASSERT_LE(run[0], 1);
            ASSERT_GE(run[1], 1);
            for (int k = 0; k < run[1]; ++k, --bit) ASSERT_EQ((v >> bit) & 1, run[0]) << v;
            if (pairs > 0) EXPECT_NE(run[0], run[-2]) << "runs alternate";
        }
        EXPECT_EQ(bit, -1) << v;
        EXPECT_EQ(run[1], 0xFF);
    }
    DRLESTATE s;
    EXPECT_EQ(Encoding(&s, 0, 31), 2u) << "the first previous step is (0, 31)";
    EXPECT_EQ(Encoding(&s, 4, 4), 0x80000084u);
    EXPECT_EQ(Encoding(&s, 4, 4), 2u);
}

void RoundTrip(const Bytes& slice, size_t rows, size_t rowBytes) {
    Bytes code;
    const int32_t n = Code(slice, &code);
    if (n < 0) return;  // sent uncoded
    EXPECT_LT(size_t(n), slice.size());
    Bytes back(slice.size());
    const BandDecodeResult r = DecodeDrle(code, BandShape{rows, rowBytes}, back);
    ASSERT_TRUE(r.ok) << r.error << " at " << r.offset;
    EXPECT_TRUE(back == slice);
}

TEST(Drle, RoundTripsOnGeneratedSlices) {
    const std::pair<uint16_t, uint16_t> shapes[] = {{1, 4}, {1, 8}, {4, 4}, {3, 20}, {64, 8}, {128, 140}, {9, 1240}};
    uint32_t seed = 1;
    int coded = 0;
    for (auto [rows, rowBytes] : shapes)
        for (BandKind kind : kAllBandKinds) {
            SCOPED_TRACE(testing::Message() << BandKindName(kind) << " " << rows << "x" << rowBytes);
            const Bytes slice = MakeBand(kind, rows, rowBytes, seed++);
            Bytes code;
            coded += Code(slice, &code) >= 0;
            RoundTrip(slice, rows, rowBytes);
        }
    EXPECT_GT(coded, 20);
    // Every length of a run of ones and of zeros up to three words long.
    for (int zeros = 0; zeros < 100; zeros += 3)
        for (int ones = 0; ones < 100; ones += 7) {
            Bytes slice(32, 0);
            for (int b = zeros; b < zeros + ones; ++b) slice[b / 8] |= uint8_t(0x80 >> (b % 8));
            RoundTrip(slice, 1, 32);
        }
}

TEST(Drle, RoundTripsOnCorpusSlices) {
    std::vector<std::string> paths = CorpusPagePaths(PELK4_CORPUS_DIR);
    if (paths.empty()) GTEST_SKIP() << "no corpus pages in " << PELK4_CORPUS_DIR;
    for (const std::string& path : paths) {
        CorpusPage page;
        ASSERT_TRUE(LoadCorpusPage(path, page));
        SCOPED_TRACE(page.name);
        const size_t stride = (page.rowBytes + 3) & ~size_t{3};
        for (size_t k = 1; k <= 4; ++k) {
            // Printer polarity, as the bitmaps go out.
            const Bytes slice = CutBand(page, page.height * k / 5, 128, stride, true);
            RoundTrip(slice, 128, stride);
        }
    }
}

TEST(Drle, MalformedStreamsAreRefusedAtTheirByte) {
    struct Case {
        const char* name;
        const char* stream;
        size_t offset;
    } cases[] = {
        {"empty", "", 0},
        {"ends before the band is full", "7C 15 55 10", 3},
        {"code 11", "C0 00 00 00 00 00 00 00", 0},
        {"code 11 after a step", "7F FF 00 00 00 00 00 00", 1},
        {"a step past the end of the band", "7F F5 50 00 00 00 00 00", 2},
        {"no end word", "7C 15 55 10 00 00 00 00 FF", 8},
        {"end bytes not zero", "10 8F 82 AA A0 00 00 00 00 00 01 00 00 00 00 00", 10},
        {"bits after the last code", "10 8F 82 AA A8 00 00 00 00 00 00 00 00 00 00 00", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes band(32);
        const BandDecodeResult r = DecodeDrle(Hex(c.stream), BandShape{1, 32}, band);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.offset, c.offset) << r.error;
    }
}

}  // namespace
