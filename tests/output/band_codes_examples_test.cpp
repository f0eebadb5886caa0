// The worked examples of the band codes as golden bytes: one table for the
// run-length family (row run-length code, run map, word dictionary) and one
// for the predictive codes (FBB, LZW77), each stream checked byte for byte
// and, where the code has one, against its measuring form.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "codec/band_codes.h"
#include "tests/common/band_harness.h"
#include "tests/common/fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Repeat(uint8_t value, size_t n) { return Bytes(n, value); }

// A band of rows x rowBytes with the given runs (row, first pixel, last pixel).
struct Run {
    size_t row, first, last;
};
// Pixels count from the top bit of each byte, and both ends of a run are included: {0, 4, 11} sets
// 0x0F in byte 0 and 0xF0 in byte 1. Nothing checks the limits, so a run must lie inside its row.
Bytes RunBand(uint16_t rows, uint16_t rowBytes, std::initializer_list<Run> runs) {
    Bytes band(size_t{rows} * rowBytes, 0);
    for (const Run& r : runs)
        for (size_t x = r.first; x <= r.last; ++x) band[r.row * rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    return band;
}

// Row 5 of an 8 x 16 band with `count` single pixels two apart from pixel 0.
Bytes SpacedPixels(size_t count) {
    Bytes band(8 * 16, 0);
    for (size_t i = 0; i < count; ++i) band[5 * 16 + (2 * i) / 8] |= static_cast<uint8_t>(0x80 >> ((2 * i) % 8));
    return band;
}
// The first pixel costs 6 bytes, each further one 2, and the end mark 2, padded to a multiple of
// 4. For 59 pixels that is 6 + 116 + 2 = 124, under the 128 of the band; for 60 it is 126, padded
// to 128, no gain, so ReachingBandSize expects -1.
Bytes SpacedPixelsMap(size_t count) {
    Bytes out = Hex("C0 00 02 80 C0 01");  // row 5, pixel 0: P = 5 x 128
    for (size_t i = 1; i < count; ++i) out.insert(out.end(), {0x01, 0x02});
    out.insert(out.end(), {0x00, 0x00});
    while (out.size() % 4) out.push_back(0);
    return out;
}

// Single pixels 16 apart, `runs` in each of rows 0 to 4 of an 8 x 16 band.
Bytes Grid(size_t runs) {
    // Eight runs fill a 16-byte row and cost 2 bytes each, so after five rows the code has grown
    // to the 80 bytes read. GivenUpAtFifthRow therefore expects -1, although the finished stream
    // would take 84 of 128 bytes. Seven runs cost 70 and pass.
    Bytes band(8 * 16, 0);
    for (size_t r = 0; r < 5; ++r)
        for (size_t i = 0; i < runs; ++i) band[r * 16 + 2 * i] = 0x80;
    return band;
}
Bytes GridMap(size_t runs) {
    Bytes out;
    for (size_t r = 0; r < 5; ++r) {
        // A delta counts from the start of the previous run, so the first run of a later row steps
        // back from the last run above: -96, stored as A0, for 7 runs. The 0x40 in the length byte
        // means one row down.
        if (r == 0)
            out.insert(out.end(), {0x01, 0x00});
        else
            out.insert(out.end(), {0x41, static_cast<uint8_t>(-16 * static_cast<int>(runs - 1))});
        for (size_t i = 1; i < runs; ++i) out.insert(out.end(), {0x01, 0x10});
    }
    out.insert(out.end(), {0x00, 0x00});
    while (out.size() % 4) out.push_back(0);
    return out;
}

Bytes Seventy() {
    Bytes row;
    for (int i = 1; i <= 70; ++i) row.push_back(static_cast<uint8_t>(i));
    return row;
}

// The fixed seed gives the same bytes in every run. Bits 16 to 23 are used because the low bits of
// such a generator have short periods.
Bytes Random(size_t n, uint32_t seed) {
    Bytes b(n);
    for (uint8_t& v : b) v = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
    return b;
}

constexpr int32_t kNoMeasure = INT32_MIN;

struct Example {
    std::string name;
    BandCode code;
    uint16_t rows, rowBytes;
    Bytes band;
    Bytes expected;          // empty with length -1: the encoder gives the band up
    int32_t length;
    // Equals length where a measuring form is checked, except in FarDeltaMeasuredShort, which
    // expects 8 against 12 coded bytes.
    int32_t measured;        // what the measuring form returns
    bool presetDistances = false;  // FBB: list 1..64, longest matches, search 0
};

Example Coded(std::string name, BandCode code, uint16_t rows, uint16_t rowBytes, Bytes band, Bytes expected,
              bool hasMeasure = true) {
    // Taken first, because the return below moves expected away before the length is filled in.
    int32_t len = static_cast<int32_t>(expected.size());
    return {std::move(name), code, rows, rowBytes, std::move(band), std::move(expected), len,
            hasMeasure ? len : kNoMeasure};
}
// In these examples a short literal starts with its count less one and a short repeat with 0x81
// less its count, so 4 equal bytes give 7D and 65 give 40. A repeat of 66 takes the longer form,
// FF and then 0x101 less the count, BF.
Example Row(std::string name, Bytes row, Bytes expected) {
    uint16_t n = static_cast<uint16_t>(row.size());
    return Coded(std::move(name), BandCode::RowRle, 1, n, std::move(row), std::move(expected));
}
Example Map(std::string name, Bytes band, Bytes expected) {
    return Coded(std::move(name), BandCode::RunMap, 8, 16, std::move(band), std::move(expected));
}

// In the run map, a run of up to 63 pixels at most one row down takes a length byte and a start
// delta byte. A run of 64, or a step of three rows, takes 4 bytes; in B0 the 3 is the row step.
// From four rows down the 6-byte form counts rows as pixels: five rows at the same start are 5 x
// 128 = 640, written 02 80.
std::vector<Example> RunLengthExamples() {
    // The dictionary code takes words of four bytes in column order: DictRepeatedColumns gives AA
    // x 4 and BB x 4, both new and so written after FE, then FF as the end. The zero band needs no
    // FE because the table starts as zeros and position 0 matches.
    std::vector<Example> t = {
        Row("RepeatThenLiteral", Hex("00 00 00 00 FF 12 34"), Hex("7D 00 02 FF 12 34 00 00")),
        Row("RepeatOfThreeInside", Hex("01 02 03 03 03 04 05 06"), Hex("01 01 02 7E 03 02 04 05 06 00 00 00")),
        Row("PairAtRowEnd", Hex("01 02 03 04 04"), Hex("02 01 02 03 7F 04 00 00")),
        Row("PairBeforeLastByte", Hex("01 02 03 03 04"), Hex("01 01 02 7F 03 00 04 00")),
        Row("PairInsideLiteral", Hex("01 02 03 03 04 05"), Hex("05 01 02 03 03 04 05 00")),
        Row("SeventyEqualBytes", Repeat(0x07, 70), Hex("FF BB 07 00")),
        Row("SeventyDifferentBytes", Seventy(), Cat({Hex("80 45"), Seventy()})),
        Row("OneByteRow", Hex("5A"), Hex("00 5A 00 00")),
        Row("RepeatOf65", Repeat(0xAA, 65), Hex("40 AA 00 00")),
        Row("RepeatOf66", Repeat(0xAA, 66), Hex("FF BF AA 00")),
        Coded("RowsPaddedOnlyAtBandEnd", BandCode::RowRle, 2, 3, Hex("01 02 03 04 04 04"),
              Hex("02 01 02 03 7E 04 00 00")),

        Map("OneRun", RunBand(8, 16, {{0, 4, 11}}), Hex("08 04 00 00")),
        Map("SameRunNextRow", RunBand(8, 16, {{0, 4, 11}, {1, 4, 11}}), Hex("08 04 48 00 00 00 00 00")),
        Map("LongerRunNextRow", RunBand(8, 16, {{0, 4, 11}, {1, 6, 17}}), Hex("08 04 4C 02 00 00 00 00")),
        Map("NegativeDelta", RunBand(8, 16, {{0, 20, 23}, {1, 4, 7}}), Hex("04 14 44 F0 00 00 00 00")),
        Map("ThreeRowsDown", RunBand(8, 16, {{0, 4, 7}, {3, 4, 7}}), Hex("04 04 80 00 B0 04 00 00")),
        Map("FiveRowsDown", RunBand(8, 16, {{0, 4, 7}, {5, 4, 7}}), Hex("04 04 C0 00 02 80 C0 04 00 00 00 00")),
        Map("FourRowsDownShortRun", RunBand(8, 16, {{0, 4, 7}, {4, 4, 7}}), Hex("04 04 C0 00 02 00 C0 04 00 00 00 00")),
        Map("WholeRow", RunBand(8, 16, {{0, 0, 127}}), Hex("80 00 80 80 00 00 00 00")),
        Map("RunOf63", RunBand(8, 16, {{0, 0, 62}}), Hex("3F 00 00 00")),
        Map("RunOf64", RunBand(8, 16, {{0, 0, 63}}), Hex("80 00 80 40 00 00 00 00")),
        Map("EmptyBand", RunBand(8, 16, {}), Hex("00 00 00 00")),
        Coded("InvertedWhiteBand", BandCode::RunMapInverted, 8, 16, Repeat(0xFF, 128), Hex("00 00 00 00")),
        Map("JustUnderBandSize", SpacedPixels(59), SpacedPixelsMap(59)),
        {"ReachingBandSize", BandCode::RunMap, 8, 16, SpacedPixels(60), {}, -1, -1},
        Map("UnderRowsReadAtFifthRow", Grid(7), GridMap(7)),
        {"GivenUpAtFifthRow", BandCode::RunMap, 8, 16, Grid(8), {}, -1, -1},
        {"AlternatingPixels", BandCode::RunMap, 8, 16, Repeat(0xAA, 128), {}, -1, -1},
        // A start delta over 8191 pixels takes the 6-byte form; the measurer counts it as 4.
        {"FarDeltaMeasuredShort", BandCode::RunMap, 2, 1240, RunBand(2, 1240, {{0, 0, 3}, {0, 9000, 9003}}),
         Hex("04 00 C0 00 23 28 C0 04 00 00 00 00"), 12, 8},

        Coded("DictRepeatedColumns", BandCode::Dict, 4, 2, Hex("AA BB AA BB AA BB AA BB"),
              Hex("FE AA AA AA AA FE BB BB BB BB FF 00"), false),
        Coded("DictZeroBand", BandCode::Dict, 4, 4, Repeat(0, 16), Hex("00 00 00 00 FF 00 00 00"), false),
    };
    return t;
}

// FBB streams with the distance list 1..64 reused (search 0).
Bytes PresetList() {
    Bytes out;
    for (int d = 1; d <= 64; ++d) out.insert(out.end(), {static_cast<uint8_t>(d), 0});
    return out;
}
// 64 zero bytes, 41, then 42 43 repeated: a literal run 41 42 43, then a
// match of 300 bytes at distance 2 (list index 1).
Bytes LiteralThenMatch300() {
    Bytes b = Cat({Repeat(0, 64), Hex("41")});
    for (int i = 0; i < 151; ++i) b.insert(b.end(), {0x42, 0x43});
    return b;
}
// 64 zero bytes, six distinct bytes, ten more of period 6 (a match of 10 at
// distance 6, index 5), then 300 zero bytes: a match of 48 at distance 64
// (index 63) and of 252 at distance 1 (index 0).
Bytes LiteralThenMatch10() {
    // The 300 zeros start at position 80. Distance 64 reaches back to position 16, and from there
    // 48 zeros follow before the 11 at position 64, which ends that match; the other 252 copy the
    // byte just before them.
    return Cat({Repeat(0, 64), Hex("11 22 33 44 55 66 11 22 33 44 55 66 11 22 33 44"), Repeat(0, 300)});
}

std::vector<Example> PredictiveExamples() {
    // Random bytes do not get shorter, so both raw examples expect a header with FF FF FF FF and
    // then the band in its own row order, not transposed.
    const Bytes random = Random(16 * 32, 7);
    std::vector<Example> t = {
        Coded("Lzw77FourEqualBytes", BandCode::Lzw77Plain, 1, 4, Hex("41 41 41 41"),
              Hex("EF CD AB 19 06 00 00 00 04 11 00 04 10 00"), false),
        Coded("Lzw77RawFallback", BandCode::Lzw77, 16, 32, random,
              Cat({Hex("EF CD AB 29 FF FF FF FF"), random}), false),
        Coded("FbbRawFallback", BandCode::Fbb, 16, 32, random, Cat({Hex("EF CD AB 09 FF FF FF FF"), random}),
              false),
        Coded("FbbLiteralRunAndMatch300", BandCode::Fbb, 1, 367, LiteralThenMatch300(),
              Cat({Hex("EF CD AB 09 40 00 00 00"), PresetList(), Repeat(0, 64), Hex("02 41 42 43 A9 81")}), false),
        Coded("FbbMatch10AtIndex5", BandCode::Fbb, 1, 380, LiteralThenMatch10(),
              Cat({Hex("EF CD AB 09 40 00 00 00"), PresetList(), Repeat(0, 64),
                   Hex("05 11 22 33 44 55 66 87 05 AD 3F F9 40")}),
              false),
    };
    // Set by position: an example added or moved ahead of the two FBB match examples must change
    // these indexes too. Without the flag the encoder searches for its own distances, while the
    // expected bytes carry 1..64.
    t[3].presetDistances = t[4].presetDistances = true;
    return t;
}

class BandCodeExample : public PlatformTest, public ::testing::WithParamInterface<Example> {};

TEST_P(BandCodeExample, CodesToGoldenBytes) {
    const Example& e = GetParam();
    FBBSTATE fbb{};
    if (e.presetDistances) {
        for (int j = 0; j < kFBBDistances; ++j) {
            fbb.rFXOffs[j] = -(j + 1);
            fbb.MaxMatchCnts[j] = 514;
        }
    }
    // Search 0 keeps a list only if one is already set, so the preset has to be filled in before
    // this call.
    CodedBand coded = EncodeBand(e.code, e.band, e.rows, e.rowBytes, e.presetDistances ? 0 : 5, &fbb);
    EXPECT_TRUE(coded.guardIntact);
    ASSERT_EQ(coded.length, e.length);
    EXPECT_EQ(coded.bytes, e.expected);
    if (e.measured != kNoMeasure) {
        EXPECT_EQ(MeasureBand(e.code, e.band, e.rows, e.rowBytes), e.measured);
    }
    if (e.presetDistances) {
        for (int j = 0; j < kFBBDistances; ++j) EXPECT_EQ(fbb.rFXOffs[j], -(j + 1)) << "search 0 keeps the list";
    }
}

// GoogleTest requires unique names of letters, digits and underscores, which binds the name given
// to each Example.
std::string ExampleName(const ::testing::TestParamInfo<Example>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(RunLength, BandCodeExample, ::testing::ValuesIn(RunLengthExamples()), ExampleName);
INSTANTIATE_TEST_SUITE_P(Predictive, BandCodeExample, ::testing::ValuesIn(PredictiveExamples()), ExampleName);

// An entry holds the zeros before the run, its length and the lowest bit: 0x3C is 00111100, hence
// {2, 4, 0}. A value with several runs, such as 0x81, has start and length 0; an empty one has its
// full width as start, so the two can be told apart.
TEST(ScanTables, SingleRunEntries) {
    struct Case {
        unsigned value;
        SCANENTRY entry;
    };
    for (Case c : {Case{0xAA, {0, 0, 0}}, Case{0x81, {0, 0, 1}}, Case{0x00, {8, 0, 0}}, Case{0xFF, {0, 8, 1}},
                   Case{0x0F, {4, 4, 1}}, Case{0x3C, {2, 4, 0}}, Case{0x01, {7, 1, 1}}, Case{0x80, {0, 1, 0}}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ScanTbl[c.value].ubStart, c.entry.ubStart);
        EXPECT_EQ(ScanTbl[c.value].ubLength, c.entry.ubLength);
        EXPECT_EQ(ScanTbl[c.value].bLastBit, c.entry.bLastBit);
    }
    for (Case c : {Case{0x0, {4, 0, 0}}, Case{0xF, {0, 4, 1}}, Case{0x6, {1, 2, 0}}, Case{0x3, {2, 2, 1}},
                   Case{0x5, {0, 0, 1}}, Case{0xA, {0, 0, 0}}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ScanTbl4[c.value].ubStart, c.entry.ubStart);
        EXPECT_EQ(ScanTbl4[c.value].ubLength, c.entry.ubLength);
        EXPECT_EQ(ScanTbl4[c.value].bLastBit, c.entry.bLastBit);
    }
}

TEST(FbbThresholds, FallPerListIndexBySearchSetting) {
    struct Case {
        int search;
        int drop;  // entry j = max(514 - j x drop, 3)
    };
    const Bytes data(4096, 0);
    FBBSTATE fbb{};
    // For 5, 10, 50 and 99 the drop is 400 divided by the setting, rounded down. Setting 1 expects
    // 145 rather than 400, and 100, 0 and -3 leave each entry at 514.
    for (Case c : {Case{5, 80}, Case{10, 40}, Case{50, 8}, Case{1, 145}, Case{99, 4}, Case{100, 0}, Case{0, 0},
                   Case{-3, 0}}) {
        SCOPED_TRACE(c.search);
        iFindXFXOffs(fbb, data.data(), 64, 64, c.search);
        for (int j = 0; j < kFBBDistances; ++j) EXPECT_EQ(fbb.MaxMatchCnts[j], std::max(514 - j * c.drop, 3)) << j;
    }
    // Needed again because the last case left each entry at 514. The list below is written out,
    // independent of the formula: entry 6 is 514 - 480 = 34, and entry 7 would be -46, so it is
    // raised to 3.
    iFindXFXOffs(fbb, data.data(), 64, 64, 5);
    EXPECT_EQ(std::vector<int32_t>(fbb.MaxMatchCnts, fbb.MaxMatchCnts + 9),
              std::vector<int32_t>({514, 434, 354, 274, 194, 114, 34, 3, 3}));
}

}  // namespace
