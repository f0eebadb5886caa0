// The band decoders against the encoders: every code gives back every band
// bit for bit, on generated bands of many shapes and kinds and on bands cut
// from the real pages; measuring forms return the writing forms' sizes; and
// malformed streams are refused at the right byte, never read past.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "codec/band_codes.h"
#include "tests/common/band_harness.h"
#include "tests/common/corpus.h"
#include "tests/common/fixture.h"
#include "tools/decode/band_decode.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Codes the band, checks the measuring form, decodes the stream and
// compares. Returns the coded length (-1: given up).
int32_t CheckRoundTrip(BandCode code, const Bytes& band, uint16_t rows, uint16_t rowBytes, int search = 5) {
    SCOPED_TRACE(testing::Message() << BandCodeName(code) << " " << rows << "x" << rowBytes);
    CodedBand coded = EncodeBand(code, band, rows, rowBytes, search);
    EXPECT_TRUE(coded.guardIntact) << "wrote past its bound";
    if (code == BandCode::RowRle) {
        EXPECT_EQ(MeasureBand(code, band, rows, rowBytes), coded.length);
    }
    if (code == BandCode::RunMap || code == BandCode::RunMapInverted) {
        const int32_t measured = MeasureBand(code, band, rows, rowBytes);
        if (size_t{rowBytes} * 8 <= 8192) {
            EXPECT_EQ(measured, coded.length);
        } else if (measured < 0) {
            EXPECT_EQ(coded.length, -1) << "the measurer never counts more than the writer";
        } else if (coded.length >= 0) {
            EXPECT_LE(measured, coded.length);
        }
    }
    if (coded.length < 0) {
        EXPECT_TRUE(code == BandCode::RunMap || code == BandCode::RunMapInverted) << "only the run map gives up";
        return -1;
    }
    const bool predictive = code == BandCode::Fbb || code == BandCode::Lzw77 || code == BandCode::Lzw77Plain;
    if (!predictive) {
        EXPECT_EQ(coded.length % 4, 0);
    }
    Bytes decoded;
    BandDecodeResult r = DecodeBand(code, coded.bytes, rows, rowBytes, decoded);
    EXPECT_TRUE(r.ok) << r.error << " at byte " << r.offset;
    EXPECT_TRUE(decoded == band) << "decoded band differs";
    return coded.length;
}

class BandRoundTrip : public PlatformTest {};

TEST_F(BandRoundTrip, GeneratedBands) {
    struct Shape {
        uint16_t rows, rowBytes;
    };
    const Shape shapes[] = {{1, 1},  {1, 4},   {4, 1},   {2, 2},    {3, 5},    {1, 1240}, {256, 1},
                            {7, 13}, {16, 16}, {5, 1024}, {5, 1025}, {8, 1240}, {128, 620}, {256, 308}};
    uint32_t seed = 1;
    for (Shape s : shapes)
        for (BandKind kind : kAllBandKinds) {
            SCOPED_TRACE(BandKindName(kind));
            const Bytes band = MakeBand(kind, s.rows, s.rowBytes, seed++);
            for (BandCode code : kAllBandCodes) CheckRoundTrip(code, band, s.rows, s.rowBytes);
        }
}

TEST_F(BandRoundTrip, FbbEverySearchSetting) {
    // Later bands reuse the list of earlier ones (search 0), whatever it is.
    uint32_t seed = 100;
    for (int search : {5, 0, 10, 0, 50, 0, 1, 99, 100, 0}) {
        SCOPED_TRACE(search);
        for (BandKind kind : {BandKind::Text, BandKind::RepeatedRows, BandKind::Stripes})
            CheckRoundTrip(BandCode::Fbb, MakeBand(kind, 64, 310, seed++), 64, 310, search);
    }
}

TEST_F(BandRoundTrip, IncompressibleBandsStayWithinBounds) {
    // Random bytes: the predictive codes go raw, the others expand to near
    // their bounds; the harness checks the guard behind the bound.
    uint32_t seed = 200;
    for (auto [rows, rowBytes] : {std::pair<uint16_t, uint16_t>{1, 1}, {1, 3}, {2, 2}, {3, 3}, {128, 620}, {9, 1240}}) {
        const Bytes band = MakeBand(BandKind::Half, rows, rowBytes, seed++);
        for (BandCode code : kAllBandCodes) CheckRoundTrip(code, band, rows, rowBytes);
        EXPECT_EQ(EncodeBand(BandCode::Fbb, band, rows, rowBytes).length, 8 + rows * rowBytes);
    }
}

// Bands cut from the real pages: TZPL bands (white = 1, rows widened to the
// resolution's fixed width) and OLDGDI bands (ink, the frame's stride).
class CorpusRoundTrip : public PlatformTest {
protected:
    static void SetUpTestSuite() {
        for (const std::string& path : CorpusPagePaths(PELK4_CORPUS_DIR)) {
            CorpusPage page;
            std::string error;
            if (LoadCorpusPage(path, page, &error))
                pages_.push_back(std::move(page));
            else
                ADD_FAILURE() << error;
        }
    }
    static void TearDownTestSuite() { pages_.clear(); }
    static std::vector<CorpusPage> pages_;
};
std::vector<CorpusPage> CorpusRoundTrip::pages_;

TEST_F(CorpusRoundTrip, SampledBandsOfEveryPage) {
    if (pages_.empty()) GTEST_SKIP() << "no corpus pages in " << PELK4_CORPUS_DIR;
    for (const CorpusPage& page : pages_) {
        SCOPED_TRACE(page.name);
        const uint16_t extRow = page.width <= 2550 ? 308 : page.width <= 5100 ? 620 : 1240;
        const uint16_t stride = static_cast<uint16_t>((page.rowBytes + 3) & ~size_t{3});
        const uint16_t rows = 128;
        for (size_t k = 1; k <= 3; ++k) {
            const size_t y = page.height * k / 4;
            const Bytes tzpl = CutBand(page, y, rows, extRow, true);
            const Bytes ink = CutBand(page, y, rows, stride, false);
            for (BandCode code : {BandCode::Fbb, BandCode::Lzw77, BandCode::RowRle, BandCode::RunMapInverted, BandCode::Dict})
                CheckRoundTrip(code, tzpl, rows, extRow, k == 1 ? 5 : 0);
            for (BandCode code : {BandCode::RowRle, BandCode::RunMap, BandCode::Dict, BandCode::Lzw77Plain})
                CheckRoundTrip(code, ink, rows, stride);
        }
    }
}

// ------------------------------------------------------------ malformed data

Bytes FbbHead(const std::string& prefixLength, uint16_t firstDistance = 1) {
    Bytes out = Hex("EF CD AB 09 " + prefixLength);
    out.insert(out.end(), {static_cast<uint8_t>(firstDistance), static_cast<uint8_t>(firstDistance >> 8)});
    for (int d = 2; d <= 64; ++d) out.insert(out.end(), {static_cast<uint8_t>(d), 0});
    return out;
}

struct Malformed {
    std::string name;
    BandCode code;
    uint16_t rows, rowBytes;
    Bytes stream;
    size_t offset;
    std::string says;  // part of the message
};

std::vector<Malformed> MalformedStreams() {
    return {
        {"RowRleLiteralPastRow", BandCode::RowRle, 1, 4, Hex("04 01 02 03 04 05 00 00"), 0, "passes the end of row 0"},
        {"RowRleRepeatPastRow", BandCode::RowRle, 2, 4, Hex("7D 00 79 AA"), 2, "passes the end of row 1"},
        {"RowRleTruncatedLiteral", BandCode::RowRle, 1, 4, Hex("03 01 02"), 0, "cut short"},
        {"RowRleTruncatedCount", BandCode::RowRle, 1, 300, Hex("80"), 0, "cut short"},
        {"RowRleStreamEndsInRow", BandCode::RowRle, 2, 2, Hex("7F 00"), 2, "ends inside row 1"},
        {"RowRleNonzeroPadding", BandCode::RowRle, 1, 2, Hex("7F 00 00 01"), 3, "padding"},
        {"RowRleTrailingData", BandCode::RowRle, 1, 2, Hex("7F 00 00 00 00"), 4, "after the end"},
        {"RunMapRunPastBand", BandCode::RunMap, 2, 2, Hex("01 00 41 00 41 00 00 00"), 4, "past the band"},
        {"RunMapRunPastRowEnd", BandCode::RunMap, 2, 2, Hex("08 0C 00 00"), 0, "passes the end of row 0"},
        {"RunMapStartBeforeRow", BandCode::RunMap, 2, 2, Hex("01 FF 00 00"), 0, "outside its row"},
        {"RunMapBeforeBandStart", BandCode::RunMap, 2, 2, Hex("E0 00 00 00 C0 01 00 00"), 0, "before the start"},
        {"RunMapNoEndMarker", BandCode::RunMap, 2, 2, Hex("01 00"), 2, "before the end marker"},
        {"RunMapTruncatedToken", BandCode::RunMap, 2, 2, Hex("80 00 80"), 0, "cut short"},
        {"RunMapBadFourByteToken", BandCode::RunMap, 2, 2, Hex("80 00 C0 01 00 00 00 00"), 2, "bits 10"},
        {"RunMapEmptyRun", BandCode::RunMap, 2, 2, Hex("40 00 00 00"), 0, "no pixels"},
        {"DictCodePastTable", BandCode::Dict, 1, 8, Hex("00 FD FF 00"), 1, "past the 253-word table"},
        {"DictTooManyWords", BandCode::Dict, 1, 4, Hex("00 00 FF 00"), 1, "more than the band"},
        {"DictTooFewWords", BandCode::Dict, 1, 8, Hex("00 FF 00 00"), 1, "after 1 of 2 words"},
        {"DictTruncatedWord", BandCode::Dict, 1, 4, Hex("FE 01 02"), 0, "cut short"},
        {"DictNoEndByte", BandCode::Dict, 1, 4, Hex("00"), 1, "before the end byte"},
        {"FbbShortHeader", BandCode::Fbb, 1, 4, Hex("EF CD AB"), 3, "header"},
        {"FbbBadMagic", BandCode::Fbb, 1, 4, Hex("EF CD AB 19 FF FF FF FF 00 00 00 00"), 0, "not an FBB stream"},
        {"FbbPrefixOver128", BandCode::Fbb, 16, 16, FbbHead("81 00 00 00"), 4, "more than 128"},
        {"FbbPrefixPastBand", BandCode::Fbb, 1, 4, FbbHead("05 00 00 00"), 4, "longer than the band"},
        {"FbbZeroDistance", BandCode::Fbb, 16, 16, FbbHead("00 00 00 00", 0), 8, "outside 1 to 2048"},
        {"FbbFarDistance", BandCode::Fbb, 16, 16, FbbHead("00 00 00 00", 2049), 8, "outside 1 to 2048"},
        {"FbbMatchBeforeStart", BandCode::Fbb, 1, 8, Cat({FbbHead("00 00 00 00"), Hex("80 00")}), 136, "before the start"},
        {"FbbMatchPastBand", BandCode::Fbb, 1, 4, Cat({FbbHead("01 00 00 00"), Hex("07 81 00")}), 137, "passes the end"},
        {"FbbLiteralPastBand", BandCode::Fbb, 1, 4, Cat({FbbHead("00 00 00 00"), Hex("04 01 02 03 04 05")}), 136, "passes the end"},
        {"FbbTruncatedLiteral", BandCode::Fbb, 1, 4, Cat({FbbHead("00 00 00 00"), Hex("03 01 02")}), 136, "cut short"},
        {"FbbTruncatedList", BandCode::Fbb, 1, 4, Hex("EF CD AB 09 00 00 00 00 01 00"), 10, "distance list"},
        {"FbbStreamEnds", BandCode::Fbb, 1, 4, Cat({FbbHead("00 00 00 00"), Hex("01 01 02")}), 139, "after 2 of 4 bytes"},
        {"FbbTrailingData", BandCode::Fbb, 1, 1, Cat({FbbHead("01 00 00 00"), Hex("AA BB")}), 137, "after the end"},
        {"FbbRawCutShort", BandCode::Fbb, 1, 4, Hex("EF CD AB 09 FF FF FF FF 01 02"), 10, "raw band is cut short"},
        {"Lzw77BadMagic", BandCode::Lzw77, 1, 4, Hex("EF CD AB 09 00 00 00 00"), 0, "not an LZW77 stream"},
        {"Lzw77CodePastDictionary", BandCode::Lzw77, 1, 4, Hex("EF CD AB 19 03 00 00 00 04 11 01"), 9, "past the dictionary"},
        {"Lzw77FirstCodeNotByte", BandCode::Lzw77, 1, 4, Hex("EF CD AB 19 03 00 00 00 10 00 00"), 8, "not a byte"},
        {"Lzw77CodesEndEarly", BandCode::Lzw77, 1, 4, Hex("EF CD AB 19 03 00 00 00 04 10 00"), 11, "codes end after"},
        {"Lzw77CodePastBand", BandCode::Lzw77, 1, 2, Hex("EF CD AB 19 03 00 00 00 04 11 00"), 9, "passes the end"},
        {"Lzw77LengthPastStream", BandCode::Lzw77, 1, 4, Hex("EF CD AB 19 09 00 00 00 04 11 00"), 11, "cut short"},
        {"Lzw77DataAfterCodes", BandCode::Lzw77, 1, 1, Hex("EF CD AB 19 06 00 00 00 04 10 00 00 00 00"), 11, "after the last code"},
        {"Lzw77NonzeroPadding", BandCode::Lzw77, 1, 1, Hex("EF CD AB 19 03 00 00 00 04 10 01"), 9, "not zero"},
        {"Lzw77RawTooLong", BandCode::Lzw77, 1, 1, Hex("EF CD AB 29 FF FF FF FF 01 02"), 9, "after the raw band"},
    };
}

class BandDecodeMalformed : public PlatformTest, public testing::WithParamInterface<Malformed> {};

TEST_P(BandDecodeMalformed, IsRefusedAtItsOffset) {
    const Malformed& m = GetParam();
    Bytes band;
    BandDecodeResult r = DecodeBand(m.code, m.stream, m.rows, m.rowBytes, band);
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.offset, m.offset) << r.error;
    EXPECT_NE(r.error.find(m.says), std::string::npos) << r.error;
}

INSTANTIATE_TEST_SUITE_P(Streams, BandDecodeMalformed, testing::ValuesIn(MalformedStreams()),
                         [](const testing::TestParamInfo<Malformed>& info) { return info.param.name; });

TEST_F(BandRoundTrip, DamagedStreamsAreRefusedOrDecodedInBounds) {
    // Every strict prefix of a valid stream is refused at a byte no further
    // than its end, and randomly changed streams are decoded or refused;
    // each decoder reads through an exact-size buffer, so a read past it
    // shows under the sanitizers.
    std::mt19937 rng(9);
    const uint16_t rows = 12, rowBytes = 20;
    const Bytes band = MakeBand(BandKind::Text, rows, rowBytes, 77);
    for (BandCode code : kAllBandCodes) {
        SCOPED_TRACE(BandCodeName(code));
        CodedBand coded = EncodeBand(code, band, rows, rowBytes);
        ASSERT_GE(coded.length, 0);
        Bytes out;
        for (size_t cut = 0; cut < coded.bytes.size(); ++cut) {
            Bytes part(coded.bytes.begin(), coded.bytes.begin() + static_cast<ptrdiff_t>(cut));
            BandDecodeResult r = DecodeBand(code, part, rows, rowBytes, out);
            EXPECT_FALSE(r.ok) << "cut at " << cut;
            EXPECT_LE(r.offset, cut);
        }
        for (int i = 0; i < 500; ++i) {
            Bytes changed = coded.bytes;
            for (int k = 0; k < 3; ++k) changed[rng() % changed.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
            BandDecodeResult r = DecodeBand(code, changed, rows, rowBytes, out);
            if (!r.ok) {
                EXPECT_LE(r.offset, changed.size());
                EXPECT_FALSE(r.error.empty());
            }
        }
    }
}

}  // namespace
