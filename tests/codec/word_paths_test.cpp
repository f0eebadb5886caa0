// The word-at-a-time paths of the band codes (runs and pairs found 8 bytes
// at a time, 16 x 16 and 8 x 8 transposition blocks and the rows and columns
// left over, run ladders of LZW77, remembered match ends and windows of
// FBB) against the decoders: bands of every small shape, over
// a few byte values so that runs, pairs and triples fall on and across word
// boundaries, and rows that are not a multiple of 8 bytes.
#include <gtest/gtest.h>

#include <random>

#include "codec/band_codes.h"
#include "tests/common/band_harness.h"

namespace {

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

}  // namespace
