// The word-at-a-time paths of the band codes (runs and pairs found 8 bytes
// at a time, 16 x 16 and 8 x 8 transposition blocks and the rows and columns
// left over, run ladders of LZW77, remembered match ends and windows of
// FBB) against the decoders: bands of every small shape, over
// a few byte values so that runs, pairs and triples fall on and across word
// boundaries, and rows that are not a multiple of 8 bytes; the run map also
// against a plain model of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "codec/band_codes.h"
#include "tests/common/band_harness.h"
#include "tools/decode/band_decode.h"

namespace {

// Runs body with the vector paths the processor offers, then with the
// portable paths.
template <typename F>
void OnEveryPath(F body) {
    const bool offered = BandCodeVectorPaths();
    for (bool vectors : {offered, false}) {
        SetBandCodeVectorPaths(vectors);
        SCOPED_TRACE(vectors ? "vector paths" : "portable paths");
        body();
    }
    SetBandCodeVectorPaths(offered);
}

std::vector<uint8_t> FewValues(uint16_t rows, uint16_t rowBytes, std::mt19937& rng) {
    static const uint8_t kValues[] = {0x00, 0xFF, 0x0F, 0xF0, 0x81, 0x7E};
    std::vector<uint8_t> band(size_t{rows} * rowBytes);
    // Runs of random lengths (1 to 20 bytes) of one value.
    for (size_t i = 0; i < band.size();) {
        const uint8_t v = kValues[rng() % 6];
        for (size_t n = 1 + rng() % 20; n > 0 && i < band.size(); --n) band[i++] = v;
    }
    return band;
}

TEST(BandCodeWordPaths, SmallShapesRoundTrip) {
    std::mt19937 rng(17);
    for (uint16_t rowBytes : {1, 2, 3, 7, 8, 9, 15, 16, 17, 23, 24, 25, 63, 64, 65}) {
        for (uint16_t rows : {1, 2, 7, 8, 9, 16, 33}) {
            for (int trial = 0; trial < 3; ++trial) {
                const auto band = FewValues(rows, rowBytes, rng);
                for (BandCode code : kAllBandCodes) {
                    SCOPED_TRACE(std::string(BandCodeName(code)) + " " + std::to_string(rows) + "x" +
                                 std::to_string(rowBytes) + " trial " + std::to_string(trial));
                    const CodedBand coded = EncodeBand(code, band, rows, rowBytes);
                    ASSERT_TRUE(coded.guardIntact);
                    if (code == BandCode::RowRle || code == BandCode::RunMap || code == BandCode::RunMapInverted) {
                        EXPECT_EQ(MeasureBand(code, band, rows, rowBytes), coded.length);
                    }
                    if (coded.length < 0) continue;  // the run map gave the band up
                    std::vector<uint8_t> back;
                    const BandDecodeResult r = DecodeBand(code, coded.bytes, rows, rowBytes, back);
                    ASSERT_TRUE(r.ok) << r.error << " at " << r.offset;
                    ASSERT_EQ(back, band);
                }
            }
        }
    }
}

// Long runs of one value that outgrow the LZW77 run ladders' threshold, and
// runs that end at every offset within a word.
TEST(BandCodeWordPaths, LongRunsEndingAnywhere) {
    for (uint16_t rowBytes : {620, 61}) {
        const uint16_t rows = 64;
        for (size_t cut = 0; cut < 16; ++cut) {
            std::vector<uint8_t> band(size_t{rows} * rowBytes, 0xFF);
            for (size_t i = 997 + cut; i < band.size(); i += 1013 + cut) band[i] = static_cast<uint8_t>(cut);
            for (BandCode code : kAllBandCodes) {
                SCOPED_TRACE(std::string(BandCodeName(code)) + " cut " + std::to_string(cut));
                const CodedBand coded = EncodeBand(code, band, rows, rowBytes);
                if (coded.length < 0) continue;
                std::vector<uint8_t> back;
                ASSERT_TRUE(DecodeBand(code, coded.bytes, rows, rowBytes, back).ok);
                ASSERT_EQ(back, band);
            }
        }
    }
}

// A plain run map: pixels one at a time, each token's form chosen and
// checked against the area and the give-up rules as it is written.
int32_t PlainRunMap(const std::vector<uint8_t>& band, uint16_t rows, uint16_t rowBytes, bool inverted, size_t capacity,
                    std::vector<uint8_t>& out) {
    out.clear();
    const size_t S = size_t{rows} * rowBytes;
    if (S <= 4) return -1;
    const int32_t W = rowBytes * 8;
    int32_t prevRow = 0, prevStart = 0;
    auto pixel = [&](int32_t r, int32_t x) {
        return (((band[size_t(r) * rowBytes + size_t(x) / 8] >> (7 - x % 8)) & 1) != 0) != inverted;
    };
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t x = 0; x < W;) {
            if (!pixel(r, x)) {
                ++x;
                continue;
            }
            int32_t end = x;
            while (end < W && pixel(r, end)) ++end;
            for (int32_t s = x; s < end; s += 16383) {
                const int32_t N = std::min(end - s, 16383), A = r - prevRow, D = s - prevStart;
                std::vector<uint8_t> t;
                if (A > 3 || N > 4095 || D > 8191 || D < -8192) {
                    const int32_t P = D + A * W;
                    const uint32_t v = (P >= 0 ? 0xC0000000u : 0xE0000000u) | (static_cast<uint32_t>(P) & 0x1FFFFFFFu);
                    t = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), uint8_t(0xC0 | (N >> 8)), uint8_t(N)};
                } else if (A > 1 || N >= 64 || D >= 128 || D < -128) {
                    t = {uint8_t(0x80 | ((D >> 8) & 0x3F)), uint8_t(D), uint8_t(0x80 | (A << 4) | (N >> 8)), uint8_t(N)};
                } else {
                    t = {uint8_t((A << 6) | N), uint8_t(D)};
                }
                if (out.size() + t.size() > capacity) return kBandCodeNoRoom;
                out.insert(out.end(), t.begin(), t.end());
                prevRow = r;
                prevStart = s;
                if (out.size() + 4 >= S) return -1;
            }
            x = end;
        }
        if ((r + 1) % 5 == 0 && out.size() >= size_t(r + 1) * rowBytes) return -1;
    }
    const size_t total = (out.size() + 2 + 3) & ~size_t{3};
    if (total > capacity) return kBandCodeNoRoom;
    out.resize(total, 0);
    return static_cast<int32_t>(total);
}

// Runs of random lengths around a mean, so that the token bytes of a band
// fall on either side of the band's size, with rows left empty now and then
// (row advances of every token form) and runs across every word and every
// group of words of the row.
std::vector<uint8_t> RandomRuns(uint16_t rows, uint16_t rowBytes, uint32_t mean, std::mt19937& rng) {
    std::vector<uint8_t> band(size_t{rows} * rowBytes, 0);
    const size_t W = size_t{rowBytes} * 8;
    for (size_t r = 0; r < rows; ++r) {
        if (rng() % 6 == 0) continue;
        bool on = rng() % 2 != 0;
        for (size_t x = 0; x < W;) {
            const size_t len = 1 + rng() % (2 * mean);
            if (on)
                for (size_t k = x; k < std::min(W, x + len); ++k) band[r * rowBytes + k / 8] |= uint8_t(0x80 >> (k % 8));
            x += len;
            on = !on;
        }
    }
    return band;
}

// The run map against the plain model, byte for byte and in its result,
// for both polarities, in areas of its bound, of exactly its stream, one
// byte short and of random sizes; the decoder gives the band back.
TEST(BandCodeWordPaths, RunMapMatchesPlainModel) {
    OnEveryPath([] {
        struct Shape {
            uint16_t rows, rowBytes;
        };
        // Rows over 2 KiB take the token-by-token path and cut long runs.
        const Shape shapes[] = {{128, 620}, {40, 70}, {17, 130}, {9, 65}, {3, 24}, {4, 2100}, {2, 4100}};
        std::mt19937 rng(29);
        for (const Shape& sh : shapes) {
            for (uint32_t mean : {1u, 3u, 4u, 5u, 7u, 8u, 9u, 12u, 40u, 3000u}) {
                for (bool inverted : {false, true}) {
                    SCOPED_TRACE(std::to_string(sh.rows) + "x" + std::to_string(sh.rowBytes) + " mean " + std::to_string(mean) +
                                 (inverted ? " inverted" : ""));
                    auto band = RandomRuns(sh.rows, sh.rowBytes, mean, rng);
                    if (inverted)
                        for (uint8_t& b : band) b = static_cast<uint8_t>(~b);
                    const uint32_t flags = inverted ? kRunInvert : 0;
                    std::vector<uint8_t> expected;
                    const int32_t want = PlainRunMap(band, sh.rows, sh.rowBytes, inverted, ~size_t{0}, expected);
                    const size_t bound = Bmp2RunBound(sh.rows, sh.rowBytes);
                    const size_t exact = want > 0 ? size_t(want) : bound;
                    for (size_t capacity : {bound, exact, exact - 1, size_t(rng() % (exact + 1))}) {
                        std::vector<uint8_t> area(capacity + 16, 0xA5), model;
                        const int32_t got = bmp2run(std::span<uint8_t>(area.data(), capacity), band.data(), sh.rows, sh.rowBytes, flags);
                        ASSERT_EQ(got, PlainRunMap(band, sh.rows, sh.rowBytes, inverted, capacity, model)) << "area " << capacity;
                        for (size_t i = capacity; i < area.size(); ++i) ASSERT_EQ(area[i], 0xA5) << "written past the area";
                        if (got > 0) {
                            ASSERT_TRUE(std::equal(model.begin(), model.end(), area.begin()));
                        }
                    }
                    if (want > 0) {
                        std::vector<uint8_t> back(band.size());
                        const BandDecodeResult r = DecodeRunMap(expected, {sh.rows, sh.rowBytes}, back, inverted);
                        ASSERT_TRUE(r.ok) << r.error << " at " << r.offset;
                        ASSERT_EQ(back, band);
                    }
                }
            }
        }
    });
}

// Rows of pixels 0, 2, 4, ... up to k and a run at the row's far end: each
// row's first token and its last start more than 8191 pixels from the run
// before, so the measuring form counts them 2 bytes short.
std::vector<uint8_t> FarEnds(uint16_t rows, uint16_t rowBytes, uint32_t k) {
    std::vector<uint8_t> band(size_t{rows} * rowBytes, 0);
    for (size_t r = 0; r < rows; ++r) {
        uint8_t* row = band.data() + r * rowBytes;
        for (uint32_t x = 0; x < k; x += 2) row[x / 8] |= uint8_t(0x80 >> (x % 8));
        row[rowBytes - 1] = 0x0F;
    }
    return band;
}

// The one-pass form against the writing and measuring forms run apart: the
// measured length whenever it is at most the limit (-1 otherwise), and then
// the writing form's result and stream, in areas of the bound, of exactly
// the stream and one byte short; among the bands, ones that the writing form
// gives up and the measuring form does not.
TEST(BandCodeWordPaths, RunMapPassGivesBothForms) {
    OnEveryPath([] {
        struct Case {
            uint16_t rows, rowBytes;
            std::vector<uint8_t> band;
        };
        std::vector<Case> cases;
        std::mt19937 rng(31);
        for (auto [rows, rowBytes] : {std::pair<uint16_t, uint16_t>{128, 620}, {37, 1240}, {9, 65}, {3, 3}, {2, 4100}})
            for (uint32_t mean : {1u, 4u, 5u, 7u, 8u, 9u, 40u, 3000u})
                cases.push_back({rows, rowBytes, RandomRuns(rows, rowBytes, mean, rng)});
        for (uint32_t k = 1180; k < 1300; k += 2) cases.push_back({5, 1240, FarEnds(5, 1240, k)});
        cases.push_back({4, 620, std::vector<uint8_t>(4 * 620, 0)});
        int writerOnlyGaveUp = 0;
        for (const Case& c : cases) {
            for (bool inverted : {false, true}) {
                std::vector<uint8_t> band = c.band;
                if (inverted)
                    for (uint8_t& b : band) b = static_cast<uint8_t>(~b);
                const uint32_t flags = inverted ? kRunInvert : 0;
                const size_t bound = Bmp2RunBound(c.rows, c.rowBytes);
                const int32_t measured = bmp2run({}, band.data(), c.rows, c.rowBytes, flags | kRunMeasure);
                std::vector<uint8_t> alone(bound);
                const int32_t written = bmp2run(alone, band.data(), c.rows, c.rowBytes, flags);
                if (measured >= 0 && written < 0) ++writerOnlyGaveUp;
                const size_t m = measured >= 0 ? size_t(measured) : bound;
                const size_t exact = written > 0 ? size_t(written) : bound;
                for (size_t most : {~size_t{0}, bound, m + 4, m + 1, m, m - 1, m - 2, m - 4, size_t{0}, size_t(rng() % (bound + 1))}) {
                    for (size_t capacity : {bound, exact, exact - 1}) {
                        SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.rowBytes) + (inverted ? " inverted" : "") +
                                     " most " + std::to_string(most) + " area " + std::to_string(capacity));
                        std::vector<uint8_t> area(capacity + 16, 0xA5);
                        const RunMapPass pass =
                            bmp2runPass(std::span<uint8_t>(area.data(), capacity), band.data(), c.rows, c.rowBytes, flags, most);
                        for (size_t i = capacity; i < area.size(); ++i) ASSERT_EQ(area[i], 0xA5) << "written past the area";
                        const bool wanted = measured >= 0 && size_t(measured) <= most;
                        ASSERT_EQ(pass.lMeasured, wanted ? measured : -1);
                        if (!wanted) {
                            ASSERT_EQ(pass.lLength, -1);
                            continue;
                        }
                        std::vector<uint8_t> model(capacity);
                        ASSERT_EQ(pass.lLength, bmp2run(model, band.data(), c.rows, c.rowBytes, flags));
                        if (pass.lLength > 0) {
                            ASSERT_TRUE(std::equal(area.begin(), area.begin() + pass.lLength, model.begin()));
                        }
                    }
                }
            }
        }
        EXPECT_GT(writerOnlyGaveUp, 0);
    });
}

// A plain row code: bytes one at a time, the segment rules as written
// (repeats of two or more equal bytes; a literal stops before three equal
// bytes, and before a pair with at most one more byte of the row after it),
// segments cut at the limits of the two-byte counts.
std::vector<uint8_t> PlainRowCode(const uint8_t* row, size_t n) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < n;) {
        if (i + 1 < n && row[i] == row[i + 1]) {
            size_t L = 2;
            while (i + L < n && row[i + L] == row[i] && L < 16385) ++L;
            if (L <= 65) {
                out.push_back(uint8_t(129 - L));
            } else {
                out.push_back(uint8_t((65537 - L) >> 8));
                out.push_back(uint8_t(65537 - L));
            }
            out.push_back(row[i]);
            i += L;
            continue;
        }
        size_t j = i + 1;
        for (; j < n && j - i < 16384; ++j)
            if (j + 1 < n && row[j] == row[j + 1] && ((j + 2 < n && row[j + 2] == row[j]) || n - (j + 2) <= 1)) break;
        const size_t L = j - i;
        if (L <= 64) {
            out.push_back(uint8_t(L - 1));
        } else {
            out.push_back(uint8_t((0x8000 + L - 1) >> 8));
            out.push_back(uint8_t(L - 1));
        }
        out.insert(out.end(), row + i, row + j);
        i = j;
    }
    return out;
}

// The row code against the plain model, row by row, in its measured size
// and in the band's stream: rows of every length around the 64-byte words
// of its masks and the 8- and 16-byte steps, over a few values so that
// pairs and triples fall on and across every boundary, rows that end in a
// pair or a triple, and rows over 16 KiB (segments cut at the counts' limits).
TEST(BandCodeWordPaths, RowCodeMatchesPlainModel) {
    OnEveryPath([] {
        std::vector<size_t> lengths;
        for (size_t n = 1; n <= 200; ++n) lengths.push_back(n);
        for (size_t n : {255, 256, 257, 619, 620, 1240, 16383, 16384, 16385, 20000, 40000}) lengths.push_back(n);
        std::mt19937 rng(37);
        for (size_t n : lengths) {
            for (int trial = 0; trial < (n <= 200 ? 12 : 3); ++trial) {
                SCOPED_TRACE("row of " + std::to_string(n) + " trial " + std::to_string(trial));
                std::vector<uint8_t> row(n);
                const int values = 2 + trial % 3;  // few values: many pairs and triples
                for (uint8_t& b : row) b = static_cast<uint8_t>(rng() % values);
                if (trial == 1 && n > 64)  // one long repeat, cut or not
                    std::fill(row.begin() + 1, row.end() - 1, uint8_t{9});
                if (trial == 2 && n > 3) row[n - 1] = row[n - 2];  // ends in a pair
                const std::vector<uint8_t> want = PlainRowCode(row.data(), n);
                ASSERT_EQ(PreTiffComp(row.data(), static_cast<uint16_t>(n)), int32_t(want.size()));
                std::vector<uint8_t> got(want.size() + 16, 0xA5);
                ASSERT_EQ(FrameTiff_Comp(row.data(), got.data(), static_cast<uint16_t>(n)), int32_t(want.size()));
                ASSERT_TRUE(std::equal(want.begin(), want.end(), got.begin()));
                for (size_t i = want.size(); i < got.size(); ++i) ASSERT_EQ(got[i], 0xA5) << "written past the row";
                // Three rows of it as a band, in an area of the bound.
                std::vector<uint8_t> band;
                for (int r = 0; r < 3; ++r) band.insert(band.end(), row.begin(), row.end());
                std::vector<uint8_t> area(FrameTiffCompBound(3, static_cast<uint16_t>(n)));
                const int32_t len = FrameTiffComp(area, band.data(), 3, static_cast<uint16_t>(n), 0);
                ASSERT_EQ(len, int32_t((3 * want.size() + 3) & ~size_t{3}));
                for (int r = 0; r < 3; ++r)
                    ASSERT_TRUE(std::equal(want.begin(), want.end(), area.begin() + r * long(want.size())));
            }
        }
    });
}


// FBB's token loop (windows of three-byte repeats, remembered match ends,
// literal stretches) against the search written out plainly: at each
// position every list entry in order, the longest match taken, the search
// ended by the first entry whose match reaches its stop length. Bands of
// white runs longer than a match, few values, noise and repeats, small
// enough to have no window and large, with the distances and stop lengths
// of every search setting and some made up (stop lengths below three too).
std::vector<uint8_t> PlainFbbStream(const std::vector<uint8_t>& d, const FBBSTATE& st) {
    const size_t N = d.size();
    std::vector<uint8_t> out = {0xEF, 0xCD, 0xAB, 0x09, 0, 0, 0, 0};
    size_t P = 0;
    for (int j = 0; j < kFBBDistances; ++j) {
        const auto dist = static_cast<uint32_t>(-st.rFXOffs[j]);
        out.push_back(static_cast<uint8_t>(dist));
        out.push_back(static_cast<uint8_t>(dist >> 8));
        P = std::max<size_t>(P, dist);
    }
    P = std::min({P, size_t{kFBBMaxPrefix}, N});
    out[4] = static_cast<uint8_t>(P);
    out.insert(out.end(), d.begin(), d.begin() + static_cast<ptrdiff_t>(P));
    size_t runAt = 0;  // count byte of the open literal run, 0 for none
    for (size_t q = P; q < N;) {
        const size_t m = std::min<size_t>(N - q, 514);
        size_t best = 0;
        int jBest = 0;
        for (int j = 0; j < kFBBDistances && N - q >= 3; ++j) {
            const auto dist = static_cast<size_t>(-st.rFXOffs[j]);
            if (dist > q) continue;
            size_t L = 0;
            while (L < m && d[q + L] == d[q + L - dist]) ++L;
            if (L == 0) continue;
            if (L > best) {
                best = L;
                jBest = j;
            }
            if (static_cast<int>(L) >= st.MaxMatchCnts[j]) break;
        }
        if (best >= 3) {
            runAt = 0;
            out.push_back(static_cast<uint8_t>(0x80 | ((best - 3) & 0x7F)));
            out.push_back(static_cast<uint8_t>((((best - 3) >> 7) << 6) | jBest));
            q += best;
        } else {
            if (runAt == 0) {
                runAt = out.size();
                out.push_back(0xFF);
            }
            out.push_back(d[q++]);
            if (++out[runAt] == 127) runAt = 0;
        }
    }
    if (out.size() - 8 > 3 * N / 4) {  // the raw band instead
        out.assign({0xEF, 0xCD, 0xAB, 0x09, 0xFF, 0xFF, 0xFF, 0xFF});
        out.insert(out.end(), d.begin(), d.end());
    }
    return out;
}

TEST(BandCodeWordPaths, FbbMatchesPlainSearch) {
    std::mt19937 rng(61);
    struct Shape {
        uint16_t rows, rowBytes;
    };
    for (Shape sh : {Shape{1, 20}, Shape{3, 30}, Shape{16, 64}, Shape{40, 120}, Shape{128, 40}}) {
        for (int kind = 0; kind < 5; ++kind) {
            std::vector<uint8_t> band = FewValues(sh.rows, sh.rowBytes, rng);
            for (size_t i = 0; i < band.size(); ++i) {
                if (kind == 1) band[i] = (i / 700) % 3 == 0 ? 0xFF : band[i];  // white runs past 514
                if (kind == 2) band[i] = rng() % 9 == 0 ? static_cast<uint8_t>(rng()) : 0xFF;
                if (kind == 3) band[i] = i >= 37 && rng() % 6 != 0 ? band[i - 37] : band[i];
                if (kind == 4) band[i] = static_cast<uint8_t>(rng());
            }
            for (int search : {1, 5, 50, 100, -1}) {
                SCOPED_TRACE(testing::Message() << sh.rows << "x" << sh.rowBytes << " kind " << kind << " search " << search);
                FBBSTATE st{};
                if (search > 0) {
                    iFindXFXOffs(st, band.data(), sh.rowBytes, sh.rows, search);
                } else {
                    for (int j = 0; j < kFBBDistances; ++j) {
                        st.rFXOffs[j] = -static_cast<int32_t>(1 + rng() % (rng() % 2 ? 64 : 2048));
                        st.MaxMatchCnts[j] = static_cast<int32_t>(rng() % 40);
                    }
                }
                std::vector<uint8_t> out(XORFBBBound(sh.rows, sh.rowBytes));
                const int32_t n = XORFBB_BMP_Data_En(out, band.data(), sh.rowBytes, sh.rows, {}, st, 0);
                ASSERT_GT(n, 0);
                out.resize(static_cast<size_t>(n));
                ASSERT_EQ(out, PlainFbbStream(band, st));
            }
        }
    }
}

}  // namespace
