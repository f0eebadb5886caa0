// PCL row compression: PackBits and delta-row encodings byte for byte, their
// give-up limits, and the per-row method choice with the seed-row rules.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "output/pcl_writer.h"
#include "tools/decode/stream_decode.h"

namespace {

using Row = std::vector<uint8_t>;

Row Rep(uint8_t b, size_t n) { return Row(n, b); }
Row Cat(std::initializer_list<Row> parts) {
    Row r;
    for (const Row& p : parts) r.insert(r.end(), p.begin(), p.end());
    return r;
}

// Returns the encoded row, or an empty row when the encoder gave up. For a non-empty input the two
// cannot be confused, because even a single byte encodes to two. The 8 bytes past the bound are
// slack; the bound itself is checked in RoundTripsAndStaysInsideItsBound.
Row PackBits(const Row& in) {
    Row out(iPCL_CompTIFFBound(static_cast<uint32_t>(in.size())) + 8, 0xEE);
    int32_t n = iPCL_CompTIFF(in.data(), static_cast<uint32_t>(in.size()), out);
    if (n == kPCL_GaveUp) return {};
    out.resize(static_cast<size_t>(n));
    return out;
}

// A PackBits reader of the test's own.
Row UnpackBits(const Row& in) {
    Row out;
    for (size_t i = 0; i < in.size();) {
        // The control byte is signed. From 0 up it announces c + 1 literal bytes; from -1 down to
        // -127 the next byte is repeated 1 - c times, so 0xF7 (-9) gives ten; -128 carries no data
        // and is skipped.
        int c = static_cast<int8_t>(in[i++]);
        if (c >= 0) {
            out.insert(out.end(), in.begin() + static_cast<long>(i), in.begin() + static_cast<long>(i) + c + 1);
            i += static_cast<size_t>(c) + 1;
        } else if (c != -128) {
            out.insert(out.end(), static_cast<size_t>(1 - c), in[i++]);
        }
    }
    return out;
}

// In the third case the pairs and the triple stay inside the literal, and so does the first of the
// 20 zeros: 0x0A announces 11 bytes and 0xEE (-18) the 19 zeros left. With no literal open, two
// equal bytes do become a repeat (0xFF 0x01). Runs are cut at 128, so 200 sevens are 0x81 (128)
// and 0xB9 (72).
TEST(PackBits, WorkedExamples) {
    struct Case {
        const char* name;
        Row in, out;
    } cases[] = {
        {"ten zeros", Rep(0, 10), {0xF7, 0x00}},
        {"repeat then literal", Cat({Rep(0, 8), {1, 2}}), {0xF9, 0x00, 0x01, 0x01, 0x02}},
        {"first byte of a run stays in the literal",
         Cat({{1, 2, 3, 3, 4, 5, 6, 6, 6, 7}, Rep(0, 20)}),
         {0x0A, 1, 2, 3, 3, 4, 5, 6, 6, 6, 7, 0, 0xEE, 0}},
        {"short repeat with no literal pending", Cat({Rep(0, 20), {1, 1}, Rep(0, 20)}),
         {0xED, 0x00, 0xFF, 0x01, 0xED, 0x00}},
        {"repeats of 128", Cat({Rep(7, 200), Rep(0, 300)}),
         {0x81, 7, 0xB9, 7, 0x81, 0, 0x81, 0, 0xD5, 0}},
        {"single byte", {0x42}, {0x00, 0x42}},
    };
    for (const Case& c : cases) EXPECT_EQ(PackBits(c.in), c.out) << c.name;
}

TEST(PackBits, LongLiteralsAreCutAt126) {
    Row in;
    // Neighbouring bytes differ by 7 or 8, so these 300 bytes hold no repeat and must go out as
    // literals.
    for (int i = 0; i < 300; ++i) in.push_back(static_cast<uint8_t>(i * 7 + (i >> 3)));
    in = Cat({in, Rep(0, 700)});  // keeps the output under three fifths
    Row out = PackBits(in);
    ASSERT_FALSE(out.empty());
    // 0x7D is 125, announcing 126 bytes. They fill out[1] to out[126], which puts the next control
    // byte at out[127].
    EXPECT_EQ(out[0], 0x7D);
    EXPECT_EQ(out[127], 0x7D);
    EXPECT_EQ(UnpackBits(out), in);
}

TEST(PackBits, GivesUpPastThreeFifths) {
    Row noise;
    std::mt19937 rng(7);
    for (int i = 0; i < 1000; ++i) noise.push_back(static_cast<uint8_t>(rng()));
    // The area has the full bound, so the result must come from the give-up limit and not from a
    // lack of room, which has its own code, kPCL_NoRoom.
    Row out(iPCL_CompTIFFBound(1000));
    EXPECT_EQ(iPCL_CompTIFF(noise.data(), 1000, out), kPCL_GaveUp);
}

TEST(PackBits, RoundTripsAndStaysInsideItsBound) {
    std::mt19937 rng(11);
    for (int trial = 0; trial < 2000; ++trial) {
        size_t n = 1 + rng() % 700;
        Row in;
        while (in.size() < n) {
            // One run in four may be up to 300 bytes long, past the 128 of a single repeat; the
            // others have 1 to 3 bytes, around the point where a run is worth coding. Values
            // mostly from 0 to 2 let neighbouring runs merge.
            size_t run = 1 + (rng() % 4 == 0 ? rng() % 300 : rng() % 3);
            uint8_t b = static_cast<uint8_t>(rng() % 4 == 0 ? rng() : rng() % 3);
            for (size_t k = 0; k < run && in.size() < n; ++k) in.push_back(b);
        }
        const uint32_t bound = iPCL_CompTIFFBound(static_cast<uint32_t>(n));
        // The encoder is told only of the first bound bytes; the 64 after them are guards. They
        // are checked before the give-up case is skipped, so an encoder that writes too far and
        // then gives up is caught as well.
        Row out(bound + 64, 0xA5);
        int32_t len = iPCL_CompTIFF(in.data(), static_cast<uint32_t>(n), {out.data(), bound});
        for (size_t i = bound; i < out.size(); ++i) ASSERT_EQ(out[i], 0xA5) << "wrote past its bound";
        if (len == kPCL_GaveUp) continue;
        out.resize(static_cast<size_t>(len));
        ASSERT_EQ(UnpackBits(out), in) << "trial " << trial;
    }
}

// An unchanged row encodes to nothing, so an empty result cannot stand for giving up. 0xDE 0xAD
// can: as a delta group, 0xDE would need seven data bytes after it.
Row Delta(const Row& seed, const Row& row) {
    Row out(row.size() + 16);
    int32_t n = iPCL_CompDeltaRow(seed.data(), row.data(), static_cast<uint32_t>(row.size()), out);
    if (n == kPCL_GaveUp) return {0xDE, 0xAD};
    out.resize(static_cast<size_t>(n));
    return out;
}

// A group's first byte holds the number of changed bytes less one in its top three bits and the
// offset in the low five. 0x25 is two bytes at offset 5; 0xEA is eight bytes at offset 10. Offsets
// count from the end of the previous group, so the last two of the ten bytes follow with offset 0
// (0x20). Forty changes have 80 bytes of room here, so that refusal is the encoder's limit.
TEST(DeltaRow, WorkedExamples) {
    const Row zero(64, 0);
    auto with = [&](std::initializer_list<std::pair<int, uint8_t>> changes) {
        Row r = zero;
        for (auto [i, v] : changes) r[static_cast<size_t>(i)] = v;
        return r;
    };
    Row ten = zero;
    for (int i = 10; i < 20; ++i) ten[static_cast<size_t>(i)] = 0xFF;
    Row forty = zero;
    for (int i = 0; i < 40; ++i) forty[static_cast<size_t>(i)] = 1;
    struct Case {
        const char* name;
        Row row, out;
    } cases[] = {
        {"first byte", with({{0, 1}}), {0x00, 0x01}},
        {"two bytes at offset 5", with({{5, 1}, {6, 2}}), {0x25, 0x01, 0x02}},
        {"offset 40 takes an extension byte", with({{40, 9}}), {0x1F, 0x09, 0x09}},
        {"ten bytes split into 8 and 2", ten,
         {0xEA, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x20, 0xFF, 0xFF}},
        {"unchanged row", zero, {}},
        {"forty changes give up", forty, {0xDE, 0xAD}},
    };
    for (const Case& c : cases) EXPECT_EQ(Delta(zero, c.row), c.out) << c.name;
}

// An offset field of 31 means that extension bytes follow and are added, up to and including the
// first one that is not 0xFF. So 31 needs a closing 0x00, 285 is 31 + 254, and 286 is 31 + 255 +
// 0, one byte longer.
TEST(DeltaRow, OffsetExtensionBytes) {
    struct Case {
        uint32_t offset;
        Row head;
    } cases[] = {
        {30, {0x1E}},
        {31, {0x1F, 0x00}},
        {285, {0x1F, 0xFE}},
        {286, {0x1F, 0xFF, 0x00}},
        {541, {0x1F, 0xFF, 0xFF, 0x00}},
    };
    for (const Case& c : cases) {
        Row seed(2000, 0), row(2000, 0);
        row[c.offset] = 0x5A;
        Row want = c.head;
        want.push_back(0x5A);
        EXPECT_EQ(Delta(seed, row), want) << c.offset;
    }
}

// Captures what the PCL writer writes.
std::string g_written;
// Appends rather than replaces, because one row can reach the callback in several pieces. The
// first argument, the context given to PCL_Comp_Initialize, is not used.
void Capture(uintptr_t, const void* p, uint32_t n) { g_written.append(static_cast<const char*>(p), n); }

// Feeds single rows to the compressor and compares the exact escape sequences. The writer's
// callback is state shared by the whole process, so it is reset before and after each test. The
// raster keeps the seed row and the announced method between calls of Send, which makes the order
// of rows within a test matter.
class RowCompressor : public ::testing::Test {
protected:
    static constexpr uint32_t kRow = 64;
    void SetUp() override {
        PCL_Comp_ResetState();
        g_written.clear();
        PCL_Comp_Initialize(Capture, 0);
        PCL_Raster_Begin(raster, kRow, PclRowChoice::kDesigned);
    }
    void TearDown() override { PCL_Comp_ResetState(); }
    std::string Send(const Row& row) {
        // Dropping the earlier output leaves only what this row caused, including any method
        // announcement.
        g_written.clear();
        PCL_CompOneRow(raster, row.data());
        return g_written;
    }
    PCLRASTER raster;
};

// The method is announced only when it changes: the first zero row sends b0M, the second just an
// empty transfer. In the delta group at the end, 0x03 means one byte at offset 3.
TEST_F(RowCompressor, ZeroRowsAreEmptyTransfersAndClearTheSeed) {
    Row zero(kRow, 0);
    EXPECT_EQ(Send(zero), "\x1B*b0M\x1B*b0W");
    EXPECT_EQ(Send(zero), "\x1B*b0W");
    Row row(kRow, 0);
    row[3] = 0x11;
    // Against the cleared seed row: one delta group.
    EXPECT_EQ(Send(row), std::string("\x1B*b3M\x1B*b2W") + std::string("\x03\x11", 2));
}

TEST_F(RowCompressor, MethodChoice) {
    Row first(kRow, 0);
    first[0] = 0x80;
    EXPECT_EQ(Send(first), std::string("\x1B*b0M\x1B*b1W\x80")) << "one byte long, unencoded";

    // Starts a new page, because the expectation below holds only for a first row, which has no
    // row above it to be a delta against.
    SetUp();
    Row runs = Cat({Rep(0xFF, 40), Rep(0, 20), {1, 2, 3, 4}});
    // 0xD9 (-39) repeats 0xFF 40 times, 0xED (-19) repeats zero 20 times, and 0x03 announces four
    // literals. The explicit length 9 is needed since the data contains a zero byte, where a plain
    // string literal would end.
    EXPECT_EQ(Send(runs), std::string("\x1B*b2M\x1B*b9W") +
                              std::string("\xD9\xFF\xED\x00\x03\x01\x02\x03\x04", 9))
        << "the first row of a page tries PackBits";
    EXPECT_EQ(Send(runs), "\x1B*b3M\x1B*b0W") << "the same row again is an empty delta";
}

TEST_F(RowCompressor, FallsBackToUnencodedWhenDeltaIsNotShorter) {
    Row zero(kRow, 0);
    Send(zero);
    Row noisy(kRow, 0);
    // None of these 40 values is zero, so all of them differ from the cleared seed. As delta
    // groups of at most eight they would take 40 + 5 bytes, against 40 unencoded with the trailing
    // zeros cut off.
    for (uint32_t i = 0; i < 40; ++i) noisy[i] = static_cast<uint8_t>(i * 37 + 1);
    std::string s = Send(noisy);
    EXPECT_EQ(s.substr(0, 6), "\x1B*b40W") << "method 0 was announced by the zero row";
    EXPECT_EQ(s.size(), 6u + 40u);
}

TEST_F(RowCompressor, RestartAfterLeavingRasterGraphics) {
    Row row(kRow, 0);
    row[1] = 0x42;
    row[20] = 0x43;
    EXPECT_EQ(Send(row).substr(0, 5), "\x1B*b2M");
    EXPECT_EQ(Send(row), "\x1B*b3M\x1B*b0W");
    // The second offset byte is 0x12 because 18 bytes lie between the first change at 1 and the
    // next at 20.
    PCL_Comp_RasterRestarted(raster);
    // The printer now holds a zero seed row: the same row is a delta against
    // zeros, and the method is announced again.
    EXPECT_EQ(Send(row), std::string("\x1B*b3M\x1B*b4W") + std::string("\x01\x42\x12\x43", 4));
}

class CompactRows : public RowCompressor {
protected:
    void SetUp() override {
        RowCompressor::SetUp();
        // Begins the raster a second time, on top of the base set-up, to replace kDesigned by
        // kCompact; the callback installed there stays in place.
        PCL_Raster_Begin(raster, kRow, PclRowChoice::kCompact);
    }
};

TEST_F(CompactRows, BlankRowsBecomeOneVerticalMoveAndTrailingOnesAreDropped) {
    Row zero(kRow, 0), row(kRow, 0);
    row[3] = 0x11;
    // A blank row writes nothing when it is sent. It is only counted, together with skipped rows,
    // until a row with ink needs the position: 2 + 128 = 130 below.
    EXPECT_EQ(Send(zero), "");
    EXPECT_EQ(Send(zero), "");
    PCL_Raster_SkipRows(raster, 128);  // a band without drawing
    // 130 rows down, then the row against the zero seed row: one delta group
    // (5 + 2 + 5 bytes) beats unencoded (5 + 6 + 4) and PackBits.
    EXPECT_EQ(Send(row), std::string("\x1B*b130Y\x1B*b3M\x1B*b2W") + std::string("\x03\x11", 2));
    EXPECT_EQ(Send(zero), "");
    g_written.clear();
    // The blank row sent just before is still pending here, and ending the raster discards it
    // instead of writing a move.
    PCL_Raster_End(raster);
    EXPECT_EQ(g_written, "\x1B*rC") << "nothing is printed below the last row";
}

TEST_F(CompactRows, EachRowTakesItsSmallestMethodCountingTheAnnouncement) {
    Row runs = Cat({Rep(0xFF, 40), Rep(0, 20), {1, 2, 3, 4}});
    EXPECT_EQ(Send(runs), std::string("\x1B*b2M\x1B*b9W") + std::string("\xD9\xFF\xED\x00\x03\x01\x02\x03\x04", 9));
    Row next = runs;
    // Offset 62 is 31 in the group byte plus 31 in one extension byte, hence 0x1F 0x1F before the
    // new value.
    next[62] = 9;
    // Delta row: 3 bytes; with its announcement 5 + 5 + 3 = 13 against
    // PackBits under the method held, 5 + 9 = 14.
    EXPECT_EQ(Send(next), std::string("\x1B*b3M\x1B*b3W") + std::string("\x1F\x1F\x09", 3));
    Row other = Cat({Rep(0xAA, 60), {5, 6, 7, 8}});
    // PackBits (7 bytes) beats delta row (61 changed bytes) and unencoded.
    EXPECT_EQ(Send(other).substr(0, 10), "\x1B*b2M\x1B*b7W");
    // No byte repeats, so PackBits needs one control byte and 64 literals: 6 + 65 = 71 bytes with
    // the transfer command, against 5 + 6 + 64 = 75 for announcing method 0 and sending the row
    // unencoded.
    Row noise(kRow);
    for (uint32_t i = 0; i < kRow; ++i) noise[i] = static_cast<uint8_t>(i * 37 + 1);
    // PackBits' one byte more than the row costs less than announcing
    // method 0.
    EXPECT_EQ(Send(noise).substr(0, 6), "\x1B*b65W");
}

// Pages of random rows sent both ways read back the same through the stream
// decoder; the compact stream is never the larger.
TEST(PclRowChoices, RoundTripThroughTheDecoder) {
    // A job opening up to the start of raster graphics, so that the decoder can read the rows as a
    // page. The literal is split after \x1B because the E behind it would otherwise be taken as
    // another hex digit.
    const std::string start =
        "\x1B%-12345X@PJL ENTER LANGUAGE = PCL\r\n\x1B" "E\x1B&l2A\x1B&u600D\x1B*t600R\x1B&l0E\x1B*p0Y\x1B*r1A";
    std::mt19937 rng(5);
    for (uint32_t rowSize : {1u, 7u, 64u, 620u}) {
        std::vector<Row> page;
        Row row(rowSize, 0);
        std::vector<int> skips;  // rows before which 16 rows are skipped
        // The row is carried from one step to the next: case 2 alters a single byte of the row
        // above, and cases 4 and 5 repeat it, which exercises small and empty deltas. The others
        // blank or refill it.
        for (int y = 0; y < 200; ++y) {
            switch (rng() % 6) {
                case 0: std::fill(row.begin(), row.end(), 0); break;
                case 1: for (uint8_t& b : row) b = static_cast<uint8_t>(rng()); break;
                case 2: row[rng() % rowSize] ^= static_cast<uint8_t>(1 + rng() % 255); break;
                case 3: for (uint8_t& b : row) b = rng() % 3 ? 0xFF : 0; break;
                case 4: if (rng() % 4 == 0) skips.push_back(y); break;
                default: break;
            }
            page.push_back(row);
        }
        size_t sizes[2] = {};
        for (PclRowChoice choice : {PclRowChoice::kDesigned, PclRowChoice::kCompact}) {
            SCOPED_TRACE(std::to_string(rowSize) + (choice == PclRowChoice::kCompact ? " compact" : " designed"));
            // Both choices get the same page from a fresh writer state, so neither inherits a
            // callback or method from the run before.
            PCL_Comp_ResetState();
            g_written = start;
            PCL_Comp_Initialize(Capture, 0);
            PCLRASTER raster;
            PCL_Raster_Begin(raster, rowSize, choice);
            std::vector<Row> expected;
            size_t k = 0;
            for (int y = 0; y < 200; ++y) {
                if (k < skips.size() && skips[k] == y) {
                    ++k;
                    PCL_Raster_SkipRows(raster, 16);
                    // Skipped rows must decode as blank rows at this very place; a lost or doubled
                    // move would shift everything after it.
                    for (int i = 0; i < 16; ++i) expected.emplace_back(rowSize, 0);
                }
                PCL_CompOneRow(raster, page[static_cast<size_t>(y)].data());
                expected.push_back(page[static_cast<size_t>(y)]);
            }
            PCL_Raster_End(raster);
            g_written += "\x0C";
            // The comparison serves as the index: 0 for designed, 1 for compact. Both streams
            // share the same opening and form feed, so their sizes differ by the raster data
            // alone.
            sizes[choice == PclRowChoice::kCompact] = g_written.size();
            std::vector<uint8_t> stream(g_written.begin(), g_written.end());
            StreamDecodeResult r = DecodePrinterStream(stream, false);
            ASSERT_TRUE(r.ok) << r.offset << ": " << r.error;
            ASSERT_EQ(r.pages.size(), 1u);
            for (size_t y = 0; y < expected.size(); ++y)
                for (uint32_t x = 0; x < rowSize * 8; ++x)
                    ASSERT_EQ(r.pages[0].Pixel(x, static_cast<uint32_t>(y)), ((expected[y][x / 8] >> (7 - x % 8)) & 1) != 0)
                        << "row " << y << " pixel " << x << " of " << expected.size();
        }
        EXPECT_LE(sizes[1], sizes[0]) << rowSize;
    }
    PCL_Comp_ResetState();
}

// Areas of exactly the encoded size succeed, 9 bytes for PackBits and 3 for the delta row (0x25,
// 1, 2). One byte less must report kPCL_NoRoom, distinct from giving up.
TEST(PclRowCodes, OutputAreasSmallerThanTheStream) {
    Row runs = Cat({Rep(0xFF, 40), Rep(0, 20), {1, 2, 3, 4}});
    Row out(9);
    EXPECT_EQ(iPCL_CompTIFF(runs.data(), 64, out), 9);
    EXPECT_EQ(iPCL_CompTIFF(runs.data(), 64, std::span<uint8_t>(out.data(), 8)), kPCL_NoRoom);
    Row seed(64, 0), row(64, 0);
    row[5] = 1;
    row[6] = 2;
    EXPECT_EQ(iPCL_CompDeltaRow(seed.data(), row.data(), 64, std::span<uint8_t>(out.data(), 3)), 3);
    EXPECT_EQ(iPCL_CompDeltaRow(seed.data(), row.data(), 64, std::span<uint8_t>(out.data(), 2)), kPCL_NoRoom);
}

TEST(PclWriter, XLTransferAndNumbers) {
    PCL_Comp_ResetState();
    g_written.clear();
    PCL_Comp_Initialize(Capture, 0);
    const uint8_t data[3] = {1, 2, 3};
    iPCL_TransferPCLXLBWData(data, 3);
    iPCL_WriteU16Data(0x12345);
    // The image data sits behind 0xFA and a little-endian 32-bit length of 3. Of 0x12345 only the
    // low 16 bits are written, low byte first: 0x45 0x23.
    EXPECT_EQ(g_written, std::string("\xB1\xFA\x03\x00\x00\x00\x01\x02\x03\xB2\x45\x23", 12));
    PCL_Comp_ResetState();
    g_written.clear();
    // The reset removed the callback, so the string has nowhere to go and must be dropped without
    // a call.
    iPCL_WriteString("nothing without a callback");
    EXPECT_TRUE(g_written.empty());
}

}  // namespace
