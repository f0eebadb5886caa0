// The band decoders against the encoders: every code gives back every band
// bit for bit, on generated bands of many shapes and kinds and on bands cut
// from the real pages; measuring forms return the writing forms' sizes; and
// malformed streams are refused at the right byte, never read past.
#include <gtest/gtest.h>

#include <algorithm>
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
    // The trace puts code name and band size in front of each failure, which the callers' nested
    // loops would otherwise leave unidentified.
    SCOPED_TRACE(testing::Message() << BandCodeName(code) << " " << rows << "x" << rowBytes);
    CodedBand coded = EncodeBand(code, band, rows, rowBytes, search);
    EXPECT_TRUE(coded.guardIntact) << "wrote past its bound";
    if (code == BandCode::RowRle) {
        EXPECT_EQ(MeasureBand(code, band, rows, rowBytes), coded.length);
    }
    // A start difference in the four-byte token is a signed 14-bit number, -8192 to 8191, so in
    // rows of up to 8192 pixels (1024 bytes) every difference fits. Up to that width the measured
    // and written lengths must be equal; in wider rows the measured length may only be the smaller
    // one.
    if (code == BandCode::RunMap || code == BandCode::RunMapInverted) {
        const int32_t measured = MeasureBand(code, band, rows, rowBytes);
        if (size_t{rowBytes} * 8 <= 8192) {
            EXPECT_EQ(measured, coded.length);
        } else if (measured < 0) {
            // A measurer that gives up obliges the writer to give up as well. The reverse is
            // allowed in wide rows: a measured length with a writer that returned -1 passes
            // unchecked.
            EXPECT_EQ(coded.length, -1) << "the measurer never counts more than the writer";
        } else if (coded.length >= 0) {
            EXPECT_LE(measured, coded.length);
        }
    }
    // Giving up is a legal result for the two run map codes, so the check ends here with -1, as
    // there is no stream to decode. From any other code a negative length is a failure.
    if (coded.length < 0) {
        EXPECT_TRUE(code == BandCode::RunMap || code == BandCode::RunMapInverted) << "only the run map gives up";
        return -1;
    }
    // These three codes end on whatever byte their data ends on; the streams of the others are
    // filled up to a multiple of four bytes.
    const bool predictive = code == BandCode::Fbb || code == BandCode::Lzw77 || code == BandCode::Lzw77Plain;
    if (!predictive) {
        EXPECT_EQ(coded.length % 4, 0);
    }
    // The vector starts empty and the comparison below covers its size too, so a decoder that
    // delivers too few or too many bytes fails even if the common part agrees.
    Bytes decoded;
    BandDecodeResult r = DecodeBand(code, coded.bytes, rows, rowBytes, decoded);
    EXPECT_TRUE(r.ok) << r.error << " at byte " << r.offset;
    EXPECT_TRUE(decoded == band) << "decoded band differs";
    return coded.length;
}

// Adds nothing to PlatformTest; it gives the round trips and the damaged-stream test a suite name
// of their own.
class BandRoundTrip : public PlatformTest {};

TEST_F(BandRoundTrip, GeneratedBands) {
    struct Shape {
        uint16_t rows, rowBytes;
    };
    // 1024 and 1025 bytes a row lie on either side of the 8192-pixel limit in CheckRoundTrip.
    // Bands of 1, 15 and 91 bytes do not fill a whole number of four-byte words, and 308, 620 and
    // 1240 are the row widths the page bands below use.
    const Shape shapes[] = {{1, 1},  {1, 4},   {4, 1},   {2, 2},    {3, 5},    {1, 1240}, {256, 1},
                            {7, 13}, {16, 16}, {5, 1024}, {5, 1025}, {8, 1240}, {128, 620}, {256, 308}};
    // The seed goes up with every band, so no two shapes or kinds share one, while a rerun still
    // meets the same bands.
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
    // The order matters. The zeros follow 5, 10, 50 and 100, so a list left by each of those
    // settings is reused. Shuffling the values, or running them as separate tests, would lose
    // that.
    for (int search : {5, 0, 10, 0, 50, 0, 1, 99, 100, 0}) {
        SCOPED_TRACE(search);
        // Stripes comes last in each round, so the Text band of a following search 0 starts from a
        // list made for a different kind of picture and must still decode exactly.
        for (BandKind kind : {BandKind::Text, BandKind::RepeatedRows, BandKind::Stripes})
            CheckRoundTrip(BandCode::Fbb, MakeBand(kind, 64, 310, seed++), 64, 310, search);
    }
}

TEST_F(BandRoundTrip, IncompressibleBandsStayWithinBounds) {
    // Random bytes: the predictive codes go raw, the others expand to near
    // their bounds; the harness checks the guard behind the bound.
    uint32_t seed = 200;
    // The sizes run from a single byte to 79360 bytes, so both the fixed overhead of a code and
    // its growth per byte are held against the bound.
    for (auto [rows, rowBytes] : {std::pair<uint16_t, uint16_t>{1, 1}, {1, 3}, {2, 2}, {3, 3}, {128, 620}, {9, 1240}}) {
        const Bytes band = MakeBand(BandKind::Half, rows, rowBytes, seed++);
        for (BandCode code : kAllBandCodes) CheckRoundTrip(code, band, rows, rowBytes);
        // A raw FBB stream is four magic bytes, four bytes of FF where the prefix length would be,
        // and then the band itself. A 3 x 3 band therefore takes 8 + 9 = 17 bytes, against 136
        // bytes for the header of a coded stream alone.
        EXPECT_EQ(EncodeBand(BandCode::Fbb, band, rows, rowBytes).length, 8 + rows * rowBytes);
    }
}

// Bands cut from the real pages: TZPL bands (white = 1, rows widened to the
// resolution's fixed width) and OLDGDI bands (ink, the frame's stride).
class CorpusRoundTrip : public PlatformTest {
protected:
    // The pages are loaded once for the whole suite. One that cannot be read is reported as a
    // failure, but the rest are still kept and tested.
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
    // Shared by the tests of the suite, which only read it; it is filled before the first of them
    // and emptied after the last.
    static std::vector<CorpusPage> pages_;
};
std::vector<CorpusPage> CorpusRoundTrip::pages_;

TEST_F(CorpusRoundTrip, SampledBandsOfEveryPage) {
    if (pages_.empty()) GTEST_SKIP() << "no corpus pages in " << PELK4_CORPUS_DIR;
    for (const CorpusPage& page : pages_) {
        SCOPED_TRACE(page.name);
        // The limits are page widths and the results are bytes per row: a page 4960 wide falls in
        // the middle step and gets 620 bytes, which is 4960 pixels.
        const uint16_t extRow = page.width <= 2550 ? 308 : page.width <= 5100 ? 620 : 1240;
        // Rounds up to a multiple of four: 309 bytes become 312, and 308 stay 308.
        const uint16_t stride = static_cast<uint16_t>((page.rowBytes + 3) & ~size_t{3});
        const uint16_t rows = 128;
        for (size_t k = 1; k <= 3; ++k) {
            // The bands start at a quarter, half and three quarters of the page. On pages of 512
            // rows or more the third one, with its 128 rows, still ends on the page.
            const size_t y = page.height * k / 4;
            const Bytes tzpl = CutBand(page, y, rows, extRow, true);
            const Bytes ink = CutBand(page, y, rows, stride, false);
            // White is 1 in these bands, so the run map is the inverted one, whose runs clear bits
            // in a band of ones. The first band of a page is coded with search 5 and the next two
            // with 0, so FBB goes on with the list from the same page.
            for (BandCode code : {BandCode::Fbb, BandCode::Lzw77, BandCode::RowRle, BandCode::RunMapInverted, BandCode::Dict})
                CheckRoundTrip(code, tzpl, rows, extRow, k == 1 ? 5 : 0);
            // Here ink is 1, so the plain run map applies, with runs that set bits in a band of
            // zeros.
            for (BandCode code : {BandCode::RowRle, BandCode::RunMap, BandCode::Dict, BandCode::Lzw77Plain})
                CheckRoundTrip(code, ink, rows, stride);
        }
    }
}

// ------------------------------------------------------------ malformed data

Bytes FbbHead(const std::string& prefixLength, uint16_t firstDistance = 1) {
    // Builds a complete FBB header: four magic bytes, the four-byte prefix length with its low
    // byte first, and 64 distances of two bytes each. That makes 8 + 128 = 136 bytes, so the cases
    // below expect faults in the first token at 136, or at 137 after a prefix of one byte.
    Bytes out = Hex("EF CD AB 09 " + prefixLength);
    out.insert(out.end(), {static_cast<uint8_t>(firstDistance), static_cast<uint8_t>(firstDistance >> 8)});
    // The other 63 distances are the valid values 2 to 64, so only the first entry can make the
    // list faulty.
    for (int d = 2; d <= 64; ++d) out.insert(out.end(), {static_cast<uint8_t>(d), 0});
    return out;
}

// One faulty stream with the band size it is decoded for. The name becomes part of the test's
// name, so it must be unique and made of letters, digits and underscores only.
struct Malformed {
    std::string name;
    BandCode code;
    uint16_t rows, rowBytes;
    Bytes stream;
    size_t offset;
    std::string says;  // part of the message
};

// The offset expected for a bad token is that token's first byte, not the byte where decoding
// stopped. In RunMapRunPastBand the tokens 01 00, 41 00 and 41 00 put runs in rows 0, 1 and 2 of a
// two-row band, so the third token, at 4, is at fault. A stream that ends between tokens is
// refused at its length, as RowRleStreamEndsInRow is at 2, and bad padding at the first nonzero
// byte. RunMapBadFourByteToken points at the token's second half, byte 2.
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

// PlatformTest is already a test fixture, so only the parameter interface is added;
// testing::TestWithParam would bring in a second testing::Test base.
class BandDecodeMalformed : public PlatformTest, public testing::WithParamInterface<Malformed> {};

TEST_P(BandDecodeMalformed, IsRefusedAtItsOffset) {
    const Malformed& m = GetParam();
    Bytes band;
    BandDecodeResult r = DecodeBand(m.code, m.stream, m.rows, m.rowBytes, band);
    // Stops here if the stream was accepted, since the offset and message are only meaningful for
    // a refusal.
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.offset, m.offset) << r.error;
    // Only a part of the message is compared, so its remaining wording can change without touching
    // the table.
    EXPECT_NE(r.error.find(m.says), std::string::npos) << r.error;
}

// The table is built when the tests are registered, before any fixture is set up, so
// MalformedStreams must not depend on what PlatformTest prepares.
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
        // A code that gave up on this band would leave no valid stream to cut or change, so the
        // test stops instead of going on with nothing.
        ASSERT_GE(coded.length, 0);
        Bytes out;
        // Starts with the empty stream and ends one byte short of the whole. Even a cut that
        // removes nothing but padding has to be refused.
        for (size_t cut = 0; cut < coded.bytes.size(); ++cut) {
            Bytes part(coded.bytes.begin(), coded.bytes.begin() + static_cast<ptrdiff_t>(cut));
            BandDecodeResult r = DecodeBand(code, part, rows, rowBytes, out);
            EXPECT_FALSE(r.ok) << "cut at " << cut;
            EXPECT_LE(r.offset, cut);
        }
        for (int i = 0; i < 500; ++i) {
            Bytes changed = coded.bytes;
            // The XOR value lies between 1 and 255, so each step does change its byte. Two steps
            // may hit the same byte and cancel out, and a changed literal can still be a valid
            // one, so a successful decode is accepted below.
            for (int k = 0; k < 3; ++k) changed[rng() % changed.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
            BandDecodeResult r = DecodeBand(code, changed, rows, rowBytes, out);
            if (!r.ok) {
                EXPECT_LE(r.offset, changed.size());
                EXPECT_FALSE(r.error.empty());
            }
        }
    }
}


// The run map decoder against a plain reading of its tokens, pixel by pixel:
// streams of every token form (runs of every length at every bit of a word,
// in the band's last 16 bytes, across rows; starts before and past the row,
// runs past the row's end or the band's rows, runs of no pixels, bad second
// halves) in bands whose rows are narrower and wider than a word, each
// polarity. The verdict and its offset, and for a decoded stream every
// pixel, must agree.
struct PlainRunMap {
    // Success is the starting state; the offset has a meaning only when ok is false.
    bool ok = true;
    size_t offset = 0;
};
// Each token places its run relative to the start of the previous run, not its end, beginning from
// row 0, pixel 0. The first byte selects the form: below 80 hex two bytes, below C0 four,
// otherwise six.
PlainRunMap ReadRunMapPlainly(const Bytes& in, size_t rows, size_t rowBytes, bool inverted, Bytes& band) {
    band.assign(rows * rowBytes, inverted ? 0xFF : 0x00);
    const int64_t W = static_cast<int64_t>(rowBytes) * 8;
    int64_t row = 0, start = 0;
    size_t pos = 0;
    auto fail = [](size_t at) { return PlainRunMap{false, at}; };
    for (;;) {
        // Every branch checks its full length before pos moves on, so pos never passes the end and
        // this unsigned subtraction cannot wrap.
        if (in.size() - pos < 2) return fail(pos);
        const uint8_t b0 = in[pos], b1 = in[pos + 1];
        int64_t newRow, newStart, count;
        size_t len = 2;
        if (b0 < 0x80) {
            // Only two zero bytes end the stream. A token such as 40 00, which steps down a row
            // with a count of 0, goes on to be refused as an empty run.
            if (b0 == 0 && b1 == 0) break;
            // Example: 45 FE is a run of 5 pixels, one row down, starting 2 pixels left of the
            // previous start.
            count = b0 & 0x3F;
            newRow = row + (b0 >> 6);
            newStart = start + static_cast<int8_t>(b1);
        } else if (b0 < 0xC0) {
            len = 4;
            if (in.size() - pos < 4) return fail(pos);
            // A wrong second half is reported where it stands, two bytes into the token, unlike
            // the other faults of a token.
            if ((in[pos + 2] & 0xC0) != 0x80) return fail(pos + 2);
            // The difference is a signed 14-bit number: BF FF gives 3FFF hex, which becomes -1.
            // The count below has 12 bits and the row step two, so this form goes down three rows
            // at most.
            int64_t d = (int64_t{b0 & 0x3F} << 8) | b1;
            if (d >= 0x2000) d -= 0x4000;
            count = (int64_t{in[pos + 2] & 0x0F} << 8) | in[pos + 3];
            newRow = row + ((in[pos + 2] >> 4) & 3);
            newStart = start + d;
        } else {
            len = 6;
            if (in.size() - pos < 6) return fail(pos);
            if ((in[pos + 4] & 0xC0) != 0xC0) return fail(pos + 4);
            // A signed 30-bit distance in pixels, with the 20 hex bit of the first byte as its
            // sign: FF FF FF FF gives 2^29 - 1 - 2^29 = -1.
            int64_t P = ((int64_t{b0 & 0x1F} << 24) | (int64_t{b1} << 16) | (int64_t{in[pos + 2]} << 8) | in[pos + 3]);
            if (b0 & 0x20) P -= int64_t{1} << 29;
            count = (int64_t{in[pos + 4] & 0x3F} << 8) | in[pos + 5];
            // The distance runs on across rows, so this form can also go back to an earlier one.
            // With 16 pixels a row, a previous start at row 1, pixel 2 and a distance of -4 give
            // 16 + 2 - 4 = 14, which is row 0, pixel 14.
            const int64_t abs = row * W + start + P;
            // Must come before the division: -16 in rows of 16 pixels would give row -1 and start
            // 0, which the range check below lets through, and the write would land before the
            // band.
            if (abs < 0) return fail(pos);
            newRow = abs / W;
            newStart = abs % W;
        }
        // The row needs no check against zero: the shorter forms never go up, and the long one has
        // refused negative positions. A run has to end within its row, so it never continues on
        // the next.
        if (count == 0 || newStart < 0 || newStart >= W || newRow >= static_cast<int64_t>(rows) ||
            newStart + count > W)
            return fail(pos);
        for (int64_t x = newStart; x < newStart + count; ++x) {
            uint8_t& b = band[static_cast<size_t>(newRow) * rowBytes + static_cast<size_t>(x / 8)];
            // The leftmost pixel of a byte is its highest bit: pixel 10 is bit 20 hex of byte 1.
            const auto bit = static_cast<uint8_t>(0x80 >> (x % 8));
            b = inverted ? b & ~bit : b | bit;
        }
        row = newRow;
        start = newStart;
        pos += len;
    }
    // Rounds the end of the marker up to a multiple of four: a marker at 4 ends at 6 and the
    // stream at 8, while a marker at 2 ends at 4 and needs no padding.
    const size_t end = (pos + 2 + 3) / 4 * 4;  // past the end marker and its padding
    for (size_t i = pos + 2; i < std::min(end, in.size()); ++i)
        if (in[i] != 0) return fail(i);
    // A stream that is too short is refused at its own end and one that is too long at the first
    // surplus byte. Nonzero padding has been reported before this, so it takes precedence.
    if (in.size() != end) return fail(std::min(end, in.size()));
    return {};
}

TEST(RunMapDecode, MatchesThePlainReading) {
    std::mt19937 rng(41);
    struct Shape {
        size_t rows, rowBytes;
    };
    // 3 bytes a row is too narrow for many of the longer runs, while 620 bytes, 4960 pixels, gives
    // differences that no longer fit the two-byte form.
    for (Shape sh : {Shape{6, 3}, Shape{5, 8}, Shape{4, 16}, Shape{3, 41}, Shape{9, 620}}) {
        const int64_t W = static_cast<int64_t>(sh.rowBytes) * 8;
        for (int trial = 0; trial < 300; ++trial) {
            // Tokens walking forward through the band, mostly valid; the
            // last one may be anything.
            Bytes s;
            // Row and start follow the position a decoder would have after each token, as the
            // differences written below are counted from it.
            int64_t row = 0, start = 0;
            const int tokens = 1 + static_cast<int>(rng() % 40);
            for (int t = 0; t < tokens; ++t) {
                // Only the last token of every third trial is wild, so the faulty token comes
                // after a valid beginning.
                const bool wild = t == tokens - 1 && trial % 3 == 0;
                // 0 to 5 asks for the two-byte form, 6 to 8 for the four-byte form and 9 for the
                // six-byte form. A token that does not fit the form asked for falls through to a
                // longer one.
                const int form = static_cast<int>(rng() % 10);
                const int64_t advance = rng() % 4 == 0 ? 1 : 0;
                int64_t count = 1 + static_cast<int64_t>(rng() % (form < 6 ? 63 : 300));
                int64_t to = static_cast<int64_t>(rng() % static_cast<uint64_t>(W));
                // Ends the run 0 to 2 pixels before the row's end. In narrow rows this can be
                // negative, and the token is then dropped below.
                if (rng() % 3 == 0) to = W - count - static_cast<int64_t>(rng() % 3);  // at the row's end
                if (wild) {
                    // May give a count of 0 and a start from -20 to 19 pixels past the row, which
                    // covers each way a run can miss its row.
                    count = static_cast<int64_t>(rng() % 70);
                    to = static_cast<int64_t>(rng() % static_cast<uint64_t>(W + 40)) - 20;
                }
                // A dropped token leaves row and start alone, so they still match the bytes
                // written so far.
                if (!wild && (to < 0 || to + count > W || row + advance >= static_cast<int64_t>(sh.rows))) continue;
                int64_t d = to - start;
                // A wild token with count 0, no difference and no row step comes out as 00 00
                // here, which is an early end marker; both readers then have to judge the rest
                // alike.
                if (form < 6 && d >= -128 && d < 128 && count < 64) {
                    s.push_back(static_cast<uint8_t>((advance << 6) | count));
                    s.push_back(static_cast<uint8_t>(d));
                } else if (form < 9 && d >= -8192 && d < 8192 && count < 4096) {
                    // The sum can reach 4, which sets bit 40 hex in the third byte and so turns
                    // the mark of the second half from 10 into 11, another way to a bad half.
                    const int64_t adv = advance + (wild ? static_cast<int64_t>(rng() % 4) : 0);
                    s.push_back(static_cast<uint8_t>(0x80 | ((d >> 8) & 0x3F)));
                    s.push_back(static_cast<uint8_t>(d));
                    s.push_back(static_cast<uint8_t>((wild && rng() % 4 == 0 ? 0xC0 : 0x80) | (adv << 4) | (count >> 8)));
                    s.push_back(static_cast<uint8_t>(count));
                } else {
                    // The new position minus the old one, both counted from the start of the band.
                    // With 24 pixels a row, going from pixel 20 to pixel 3 of the next row is 24 +
                    // 3 - 20 = 7.
                    const int64_t P = (row + advance) * W + to - (row * W + start);
                    // The low 30 bits carry the signed distance and the two top bits mark the
                    // six-byte form; the loop writes the highest byte first, as the reader
                    // expects.
                    const uint32_t v = 0xC0000000u | (static_cast<uint32_t>(P) & 0x3FFFFFFFu);
                    for (int k = 3; k >= 0; --k) s.push_back(static_cast<uint8_t>(v >> (8 * k)));
                    s.push_back(static_cast<uint8_t>(0xC0 | ((count >> 8) & 0x3F)));
                    s.push_back(static_cast<uint8_t>(count));
                }
                row += advance;
                start = to;
            }
            // All tokens have an even length, so after the marker either no padding or two zero
            // bytes are needed.
            s.push_back(0);  // the end marker and the padding
            s.push_back(0);
            while (s.size() % 4 != 0) s.push_back(0);
            for (bool inverted : {false, true}) {
                SCOPED_TRACE(testing::Message() << sh.rows << "x" << sh.rowBytes << " trial " << trial
                                                << (inverted ? " inverted" : ""));
                // The buffer is filled with a value that is neither background, 00 nor FF, so a
                // byte the decoder fails to set shows up in the comparison.
                Bytes want, got(sh.rows * sh.rowBytes, 0x5A);
                const PlainRunMap plain = ReadRunMapPlainly(s, sh.rows, sh.rowBytes, inverted, want);
                const BandDecodeResult r = DecodeRunMap(s, BandShape{sh.rows, sh.rowBytes}, got, inverted);
                ASSERT_EQ(r.ok, plain.ok) << r.error;
                // The pixels are compared only for accepted streams; for a refused one the offset
                // alone has to agree, and what was written to the band is left open.
                if (plain.ok)
                    ASSERT_EQ(got, want);
                else
                    ASSERT_EQ(r.offset, plain.offset) << r.error;
            }
        }
    }
}

}  // namespace
