// Output areas smaller than the bound: every band code gives the same bytes
// in an area of exactly the stream's length, and refuses a byte less with
// kBandCodeNoRoom, never writing past the area.
#include <gtest/gtest.h>

#include "codec/band_codes.h"
#include "tests/common/band_harness.h"

namespace {

TEST(BandCodeCapacity, ExactAreaFitsAndOneByteLessDoesNot) {
    struct Shape {
        uint16_t rows, rowBytes;
    };
    for (BandCode code : kAllBandCodes) {
        for (BandKind kind : kAllBandKinds) {
            for (Shape s : {Shape{16, 620}, Shape{5, 13}, Shape{64, 40}}) {
                SCOPED_TRACE(std::string(BandCodeName(code)) + " " + BandKindName(kind) + " " +
                             std::to_string(s.rows) + "x" + std::to_string(s.rowBytes));
                const auto band = MakeBand(kind, s.rows, s.rowBytes, 7);
                const CodedBand full = EncodeBand(code, band, s.rows, s.rowBytes);
                if (full.length < 0) continue;  // the run map gave the band up
                const auto L = static_cast<size_t>(full.length);
                const CodedBand exact = EncodeBand(code, band, s.rows, s.rowBytes, 5, nullptr, L);
                EXPECT_TRUE(exact.guardIntact);
                EXPECT_EQ(exact.length, full.length);
                EXPECT_EQ(exact.bytes, full.bytes);
                if (L == 0) continue;
                const CodedBand tight = EncodeBand(code, band, s.rows, s.rowBytes, 5, nullptr, L - 1);
                EXPECT_TRUE(tight.guardIntact);
                if (tight.length == kBandCodeNoRoom) continue;
                // The predictive codes may fall back to the raw band, which
                // is then the smaller stream; it must decode all the same.
                ASSERT_TRUE(code == BandCode::Fbb || code == BandCode::Lzw77 || code == BandCode::Lzw77Plain)
                    << tight.length;
                ASSERT_GE(tight.length, 0);
                EXPECT_LE(static_cast<size_t>(tight.length), L - 1);
                std::vector<uint8_t> back;
                EXPECT_TRUE(DecodeBand(code, tight.bytes, s.rows, s.rowBytes, back).ok);
                EXPECT_EQ(back, band);
            }
        }
    }
}

TEST(BandCodeCapacity, AreasBelowTheHeaderAndMissingWorkAreas) {
    const auto band = MakeBand(BandKind::Text, 8, 64, 3);
    for (BandCode code : kAllBandCodes) {
        SCOPED_TRACE(BandCodeName(code));
        const CodedBand none = EncodeBand(code, band, 8, 64, 5, nullptr, 0);
        EXPECT_EQ(none.length, kBandCodeNoRoom);
        EXPECT_TRUE(none.guardIntact);
    }
    std::vector<uint8_t> out(BandCodeBound(8, 64)), work(XORLZW77WorkSize(8, 64) - 1);
    FBBSTATE fbb{};
    EXPECT_EQ(XORLZW77_BMP_Data_En(out, band.data(), 64, 8, work, 1), -1) << "work area too small";
    EXPECT_EQ(XORFBB_BMP_Data_En(out, band.data(), 64, 8, std::span<uint8_t>(work.data(), 10), fbb, 5), -1);
    EXPECT_GT(XORFBB_BMP_Data_En(out, band.data(), 64, 8, {}, fbb, 5), 0) << "no work area: coded untransposed";
}

}  // namespace
