// Properties of the band encoders that the golden examples do not pin down:
// the transposition forms against their definition, the bounds against
// worst-case rows, the word dictionary against a plain model of its table,
// and the FBB distance search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "codec/band_codes.h"
#include "tests/common/band_harness.h"
#include "tests/common/fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(BandTranspose, EveryFormGivesColumnOrder) {
    struct Shape {
        uint16_t rows, rowBytes;
    };
    std::mt19937 rng(3);
    for (Shape s : {Shape{1, 1}, Shape{1, 7}, Shape{7, 1}, Shape{4, 4}, Shape{8, 12}, Shape{5, 8}, Shape{4, 6},
                    Shape{3, 5}, Shape{128, 620}, Shape{13, 16}, Shape{8, 8}, Shape{16, 24}, Shape{17, 9},
                    Shape{9, 300}, Shape{64, 7}, Shape{37, 41}, Shape{40, 33}, Shape{16, 16}}) {
        SCOPED_TRACE(testing::Message() << s.rows << "x" << s.rowBytes);
        Bytes band(size_t{s.rows} * s.rowBytes);
        for (uint8_t& b : band) b = static_cast<uint8_t>(rng());
        Bytes want(band.size());
        for (size_t r = 0; r < s.rows; ++r)
            for (size_t c = 0; c < s.rowBytes; ++c) want[c * s.rows + r] = band[r * s.rowBytes + c];
        iiDetectMachineWordFormat();
        Bytes got(band.size());
        iiTranspose(band.data(), s.rowBytes, s.rows, got.data());
        EXPECT_EQ(got, want);
        iTranspose0(band.data(), s.rowBytes, s.rows, got.data());
        EXPECT_EQ(got, want);
        std::fill(got.begin(), got.end(), 0);
        iTranspose8(band.data(), s.rowBytes, s.rows, got.data());
        EXPECT_EQ(got, want);
        if (s.rowBytes % 4 == 0) {
            std::fill(got.begin(), got.end(), 0);
            iTranspose1(band.data(), s.rowBytes, s.rows, got.data());
            EXPECT_EQ(got, want);
        }
        if (s.rowBytes % 4 == 0 && s.rows % 4 == 0) {
            std::fill(got.begin(), got.end(), 0);
            iTranspose2(band.data(), s.rowBytes, s.rows, got.data());
            EXPECT_EQ(got, want);
        }
    }
}

// Every row over a three-letter alphabet up to 9 bytes, and rows built to
// cost the most (literals just over 64 bytes between repeats of three),
// stay within the row code's bound.
TEST(RowRunLengthBound, HoldsForWorstRows) {
    for (uint16_t n = 1; n <= 9; ++n) {
        size_t count = 1;
        for (int i = 0; i < n; ++i) count *= 3;
        Bytes row(n);
        for (size_t v = 0; v < count; ++v) {
            size_t x = v;
            for (uint16_t i = 0; i < n; ++i, x /= 3) row[i] = static_cast<uint8_t>(x % 3);
            ASSERT_LE(static_cast<size_t>(FrameTiffComp({}, row.data(), 1, n, kTiffMeasure)),
                      FrameTiffCompBound(1, n))
                << "row length " << n << " case " << v;
        }
    }
    for (size_t literal : {64u, 65u, 66u, 127u}) {
        Bytes row;
        while (row.size() < 4000) {
            row.insert(row.end(), 3, 0xEE);
            for (size_t i = 0; i < literal; ++i) row.push_back(static_cast<uint8_t>(i % 2 ? 0x11 : 0x22));
        }
        row.insert(row.end(), {0x33, 0x44, 0x44, 0x55});
        const uint16_t n = static_cast<uint16_t>(row.size());
        CodedBand coded = EncodeBand(BandCode::RowRle, row, 1, n);
        EXPECT_TRUE(coded.guardIntact) << literal;
        EXPECT_LE(static_cast<size_t>(coded.length), FrameTiffCompBound(1, n)) << literal;
        EXPECT_GT(coded.length, n) << "the row does not compress";
    }
}

TEST(BandCodeBound, IsTheLargestEncoderBound) {
    for (auto [rows, rowBytes] : {std::pair<uint16_t, uint16_t>{1, 1}, {1, 4}, {128, 620}, {256, 1240}, {3, 7}}) {
        const size_t all = BandCodeBound(rows, rowBytes);
        EXPECT_GE(all, FrameTiffCompBound(rows, rowBytes));
        EXPECT_GE(all, Bmp2RunBound(rows, rowBytes));
        EXPECT_GE(all, CompSldcBound(rows, rowBytes));
        EXPECT_GE(all, XORFBBBound(rows, rowBytes));
        EXPECT_GE(all, XORLZW77Bound(rows, rowBytes));
    }
}

// The dictionary coder against a plain model: a table searched from position
// 0 up, no list of recent positions.
Bytes DictModel(const Bytes& columns) {
    uint32_t table[253] = {};
    int insert = 0;
    Bytes out;
    for (size_t i = 0; i + 4 <= columns.size(); i += 4) {
        uint32_t w = columns[i] | columns[i + 1] << 8 | columns[i + 2] << 16 | uint32_t{columns[i + 3]} << 24;
        int pos = -1;
        for (int k = 0; k < 253 && pos < 0; ++k)
            if (table[k] == w) pos = k;
        if (pos >= 0) {
            out.push_back(static_cast<uint8_t>(pos));
        } else {
            out.push_back(0xFE);
            out.insert(out.end(), columns.begin() + static_cast<ptrdiff_t>(i), columns.begin() + static_cast<ptrdiff_t>(i + 4));
            table[insert] = w;
            insert = (insert + 1) % 253;
        }
    }
    out.push_back(0xFF);
    while (out.size() % 4) out.push_back(0);
    return out;
}

TEST(WordDictionary, MatchesPlainTableModel) {
    std::mt19937 rng(11);
    // Word streams of 1 row (no reordering) from a few to many distinct
    // words, zero words mixed in; 300 distinct words wrap the table.
    for (uint32_t distinct : {2u, 9u, 40u, 252u, 253u, 254u, 300u, 5000u}) {
        SCOPED_TRACE(distinct);
        Bytes band;
        for (int i = 0; i < 3000; ++i) {
            uint32_t w = rng() % 5 == 0 ? 0 : 1 + rng() % distinct;
            for (int k = 0; k < 4; ++k) band.push_back(static_cast<uint8_t>(w >> (8 * k)));
        }
        CodedBand coded = EncodeBand(BandCode::Dict, band, 1, static_cast<uint16_t>(band.size()));
        EXPECT_TRUE(coded.guardIntact);
        EXPECT_EQ(coded.bytes, DictModel(band));
    }
}

TEST(WordDictionary, ReusesPositionsFromZeroAfter253NewWords) {
    Bytes band, want;
    auto word = [&](uint32_t w) {
        for (int k = 0; k < 4; ++k) band.push_back(static_cast<uint8_t>(w >> (8 * k)));
    };
    for (uint32_t w = 1; w <= 254; ++w) {
        word(w);
        want.push_back(0xFE);
        for (int k = 0; k < 4; ++k) want.push_back(static_cast<uint8_t>(w >> (8 * k)));
    }
    word(254);  // stored at position 0 over word 1
    word(2);    // still at position 1
    want.insert(want.end(), {0x00, 0x01, 0xFF});
    while (want.size() % 4) want.push_back(0);
    CodedBand coded = EncodeBand(BandCode::Dict, band, 1, static_cast<uint16_t>(band.size()));
    EXPECT_EQ(coded.bytes, want);
}

// A band whose column-order bytes repeat with period 7 but not less: the
// search ranks the multiples of 7, in order, first.
Bytes PeriodicColumns(uint16_t rows, uint16_t rowBytes, size_t period) {
    std::mt19937 rng(5);
    Bytes cycle(period);
    for (uint8_t& b : cycle) b = static_cast<uint8_t>(rng());
    Bytes band(size_t{rows} * rowBytes);
    for (size_t c = 0; c < rowBytes; ++c)
        for (size_t r = 0; r < rows; ++r) band[r * rowBytes + c] = cycle[(c * rows + r) % period];
    return band;
}

class FbbSearch : public PlatformTest {};

TEST_F(FbbSearch, RanksMostFrequentDistancesFirst) {
    struct Case {
        const char* what;
        uint16_t rows, rowBytes;
    };
    // A band of 128 rows; a band of 2048 bytes or fewer (every position is
    // counted over the distances inside the band); a band just over 2048
    // bytes with more columns than bytes past 2048 (sampled at every byte).
    for (Case c : {Case{"large", 128, 620}, Case{"small", 8, 125}, Case{"step below one", 2, 1030}}) {
        SCOPED_TRACE(c.what);
        FBBSTATE fbb{};
        Bytes band = PeriodicColumns(c.rows, c.rowBytes, 7);
        std::vector<uint8_t> out(XORFBBBound(c.rows, c.rowBytes)), work(XORFBBWorkSize(c.rows, c.rowBytes));
        XORFBB_BMP_Data_En(out, band.data(), c.rowBytes, c.rows, work, fbb, 100);
        for (int j = 0; j < kFBBDistances; ++j) ASSERT_EQ(fbb.rFXOffs[j], -7 * (j + 1)) << j;
        // The list travels in the stream.
        EXPECT_EQ(out[8], 7);
        EXPECT_EQ(out[8 + 2 * 63], (7 * 64) & 0xFF);
    }
}

// The distance list as a plain search finds it: every sampled byte compared
// with each of the 2048 before it (or, in a band of 2048 bytes or fewer,
// every byte with all before it), then the walk in which the current choice
// trades places with every later candidate of a higher count.
std::vector<int32_t> FbbListModel(const Bytes& columns, size_t count) {
    const size_t N = columns.size();
    std::vector<int64_t> hits(kFBBMaxDistance);
    if (N > kFBBMaxDistance) {
        size_t d = count - 1;
        if (d < 1 || d > 1024) d = 1024;
        const size_t step = std::max<size_t>((N - kFBBMaxDistance) / d, 1);
        for (size_t p = kFBBMaxDistance; p < N; p += step)
            for (size_t k = 1; k <= kFBBMaxDistance; ++k) hits[k - 1] += columns[p - k] == columns[p];
    } else {
        for (size_t p = 1; p < N; ++p)
            for (size_t k = 1; k <= p; ++k) hits[k - 1] += columns[p - k] == columns[p];
    }
    std::vector<int32_t> distance(kFBBMaxDistance), list;
    for (int k = 0; k < kFBBMaxDistance; ++k) distance[k] = k + 1;
    for (int i = 0; i < kFBBDistances; ++i) {
        for (int j = i + 1; j < kFBBMaxDistance; ++j)
            if (hits[j] > hits[i]) {
                std::swap(hits[i], hits[j]);
                std::swap(distance[i], distance[j]);
            }
        list.push_back(-distance[i]);
    }
    return list;
}

TEST_F(FbbSearch, ListsTheDistancesOfThePlainSearch) {
    // Bands of many equal counts (ties keep the walk's order) and of
    // counts spread over every distance, with more than 255 samples (128 x
    // 620: 619), fewer columns than bytes past 2048, and small bands.
    struct Shape {
        uint16_t rows, rowBytes;
    };
    for (Shape sh : {Shape{128, 620}, Shape{64, 1240}, Shape{2, 1030}, Shape{8, 125}, Shape{37, 301}}) {
        for (BandKind kind : {BandKind::Sparse, BandKind::Half, BandKind::Dense, BandKind::LongRuns,
                              BandKind::RepeatedRows, BandKind::Stripes, BandKind::Text}) {
            SCOPED_TRACE(testing::Message() << BandKindName(kind) << " " << sh.rows << "x" << sh.rowBytes);
            const Bytes band = MakeBand(kind, sh.rows, sh.rowBytes, 11);
            Bytes columns(band.size());
            for (size_t r = 0; r < sh.rows; ++r)
                for (size_t c = 0; c < sh.rowBytes; ++c) columns[c * sh.rows + r] = band[r * sh.rowBytes + c];
            FBBSTATE fbb{};
            std::vector<uint8_t> out(XORFBBBound(sh.rows, sh.rowBytes)), work(XORFBBWorkSize(sh.rows, sh.rowBytes));
            XORFBB_BMP_Data_En(out, band.data(), sh.rowBytes, sh.rows, work, fbb, 50);
            EXPECT_EQ(std::vector<int32_t>(fbb.rFXOffs, fbb.rFXOffs + kFBBDistances), FbbListModel(columns, sh.rowBytes));
        }
    }
}

TEST_F(FbbSearch, ZeroSearchesOnlyWhenNeverSearched) {
    Bytes a = PeriodicColumns(16, 256, 3), b = PeriodicColumns(16, 256, 5);
    std::vector<uint8_t> out(XORFBBBound(16, 256)), work(XORFBBWorkSize(16, 256));
    FBBSTATE fbb{};
    XORFBB_BMP_Data_En(out, a.data(), 256, 16, work, fbb, 0);
    EXPECT_EQ(fbb.rFXOffs[0], -3) << "the first band searches whatever the setting";
    XORFBB_BMP_Data_En(out, b.data(), 256, 16, work, fbb, 0);
    EXPECT_EQ(fbb.rFXOffs[0], -3) << "search 0 keeps the list";
    XORFBB_BMP_Data_En(out, b.data(), 256, 16, work, fbb, 50);
    EXPECT_EQ(fbb.rFXOffs[0], -5);
    ResetFbbState(fbb);
    for (int j = 0; j < kFBBDistances; ++j) EXPECT_EQ(fbb.rFXOffs[j] | fbb.MaxMatchCnts[j], 0);
}

}  // namespace

namespace {

// Codes of an LZW77 stream, read as 12-bit numbers two in three bytes.
std::vector<int> Lzw77Codes(const Bytes& stream) {
    const uint32_t length = stream[4] | stream[5] << 8 | stream[6] << 16 | uint32_t{stream[7]} << 24;
    std::vector<int> codes;
    for (size_t bit = 0; bit + 12 <= 8 * size_t{length}; bit += 12) {
        const uint8_t* p = stream.data() + 8 + bit / 8;
        codes.push_back(bit % 8 == 0 ? p[0] << 4 | p[1] >> 4 : (p[0] & 0x0F) << 8 | p[1]);
    }
    return codes;
}

// The greedy LZW model: the longest known string, codes 256 up to 4095,
// never cleared.
std::vector<int> Lzw77Model(const Bytes& input) {
    std::map<std::pair<int, uint8_t>, int> dict;
    std::vector<int> codes;
    int next = 256, prefix = input[0];
    for (size_t i = 1; i < input.size(); ++i) {
        auto it = dict.find({prefix, input[i]});
        if (it != dict.end()) {
            prefix = it->second;
            continue;
        }
        if (next <= 4095) dict[{prefix, input[i]}] = next++;
        codes.push_back(prefix);
        prefix = input[i];
    }
    codes.push_back(prefix);
    return codes;
}

TEST(Lzw77Dictionary, CodesAsTheGreedyModel) {
    // Bands that fill the dictionary (codes up to 4095) and go on with it full.
    for (BandKind kind : {BandKind::Text, BandKind::Sparse, BandKind::RepeatedRows, BandKind::LongRuns}) {
        SCOPED_TRACE(BandKindName(kind));
        const Bytes band = MakeBand(kind, 128, 620, 4);
        CodedBand coded = EncodeBand(BandCode::Lzw77Plain, band, 128, 620);
        ASSERT_NE(coded.bytes[4], 0xFF) << "not a raw band";
        std::vector<int> codes = Lzw77Codes(coded.bytes), model = Lzw77Model(band);
        if (codes.size() == model.size() + 1 && codes.back() == 0) codes.pop_back();  // padding of an odd count
        EXPECT_EQ(codes, model);
    }
}

}  // namespace
