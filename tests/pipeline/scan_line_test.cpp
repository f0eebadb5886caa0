// The scan-line accumulator: span codes as golden words, the split of spans
// that fit no single form, the groups (rows, bands, the 16-bit length) and
// the lengths the command carries.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/frame.h"
#include "output/vector_commands.h"
#include "pipeline/scan_line.h"
#include "tests/common/bytes.h"
#include "tests/common/output_page.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each golden word pins how a span is packed relative to the end of the last one. The long form
// has room for a width of 8191 and a signed start offset of 14 bits, so larger values come out as
// several codes. Width 10000 becomes 0x1FFF + 0x0711 = 8191 + 1809. A start 9000 to the left
// becomes 0x2000 (-8192) with width 0, then 0x3CD8 (-808) with the real width.
TEST(ScanLineCodes, GoldenWords) {
    struct Case {
        const char* name;
        uint32_t width, dy, lastRight, left;
        const char* code;
    } cases[] = {
        {"short: width 10, 5 right of the last end, one row down", 10, 1, 100, 105, "41 4A"},
        {"long: 200 left of the last end, same row, width 40", 40, 0, 300, 100, "BF 38 00 28"},
        {"long: width 64", 64, 0, 0, 0, "80 00 00 40"},
        {"long: three rows down", 5, 3, 10, 10, "80 00 60 05"},
        {"split: width 10000", 10000, 0, 50, 50, "80 00 1F FF 80 00 07 11"},
        // Only the start is out of range: the piece that moves carries width 0.
        {"split: 9000 left of the last end", 10, 0, 9010, 10, "A0 00 00 00 BC D8 00 0A"},
        {"split: 9000 right, width 9000", 9000, 1, 0, 9000, "9F FF 20 00 83 29 1F FF 80 00 03 29"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t out[64] = {};
        // The return value is the number of bytes written, so the comparison covers the code's
        // length as well as its content.
        const uint32_t n = SaveScanData_GEU(out, c.width, c.dy, c.lastRight, c.left);
        EXPECT_EQ(Bytes(out, out + n), Hex(c.code));
    }
}

class ScanLineGroups : public OutputTest {
protected:
    // Band height 128 is what the row 127/128 case relies on. Output written up to this point is
    // thrown away, because Sent() expects the first byte it reads to start a command.
    void SetUp() override {
        OutputTest::SetUp();
        f->ubEmulation = 0;
        f->usBandHeightBase = 128;
        f->ubRopEffective = 0xF0;
        ASSERT_EQ(AllocateScanLine(), 1);
        TakeOutput();
    }
    // The scan-line state is cleared while the fixture's frame is current, and the base class
    // tears down last.
    void TearDown() override {
        lpFrame = f;
        ClearScanLine();
        OutputTest::TearDown();
    }
    void Add(uint16_t row, uint16_t left, uint16_t right) { AddScanLine(SCANSPAN{row, left, right, 1}); }

    // One decoded draw command. The length counts the data bytes including end word and padding,
    // while the words field leaves those out: six short spans give words 12 and length 16.
    struct Command {
        uint16_t x, y, length;
        uint32_t words;
        Bytes data;
    };
    // Flushes the open group, then walks the output command by command. Flushing also leaves
    // nothing pending, so a loop of cases can call it after each one. Header fields are read high
    // byte first.
    std::vector<Command> Sent() {
        FlushScanLine();
        const Bytes out = TakeOutput();
        std::vector<Command> v;
        // There is no step here: the body advances past the fixed header and then past the data,
        // whose size only the header tells.
        for (size_t i = 0; i + kVecDrawScanLineBytes <= out.size();) {
            EXPECT_EQ(out[i], kVecDrawScanLine);
            Command c;
            c.x = uint16_t(out[i + 1] << 8 | out[i + 2]);
            c.y = uint16_t(out[i + 3] << 8 | out[i + 4]);
            c.words = uint32_t(out[i + 5]) << 24 | uint32_t(out[i + 6]) << 16 | uint32_t(out[i + 7]) << 8 | out[i + 8];
            c.length = uint16_t(out[i + 10] << 8 | out[i + 11]);
            i += kVecDrawScanLineBytes;
            c.data.assign(out.begin() + long(i), out.begin() + long(i + c.length));
            i += c.length;
            v.push_back(c);
        }
        return v;
    }
};

TEST_F(ScanLineGroups, GroupsEndAtRowJumpsAndBands) {
    struct Case {
        const char* name;
        std::vector<std::array<uint16_t, 3>> spans;
        size_t commands;
    } cases[] = {
        {"rows 126 and 127 share a group", {{126, 10, 20}, {127, 10, 20}}, 1},
        {"rows 127 and 128 lie in two bands", {{127, 10, 20}, {128, 10, 20}}, 2},
        {"three rows down stays", {{40, 10, 20}, {43, 10, 20}}, 1},
        {"four rows down starts a group", {{40, 10, 20}, {44, 10, 20}}, 2},
        {"a row above starts a group", {{40, 10, 20}, {39, 10, 20}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto s : c.spans) Add(s[0], s[1], s[2]);
        const auto sent = Sent();
        EXPECT_EQ(sent.size(), c.commands);
        // A group's origin is the row and left edge of its first span, also where a later span
        // lies above it.
        EXPECT_EQ(sent.front().y, c.spans[0][0]);
        EXPECT_EQ(sent.front().x, c.spans[0][1]);
    }
}

TEST_F(ScanLineGroups, LengthsCarryAnEndWordAndPadding) {
    // n short spans make 2n bytes of data.
    for (auto [spans, length] : {std::pair{6, 16}, {7, 16}, {5, 12}, {4, 12}, {1, 4}}) {
        SCOPED_TRACE(spans);
        for (int i = 0; i < spans; ++i) Add(uint16_t(50 + i), 10, 20);
        const auto sent = Sent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].length, length);
        EXPECT_EQ(sent[0].words, uint32_t(2 * spans));
        // Everything after the span codes must be zero, end word and padding alike.
        for (size_t b = size_t(2 * spans); b < sent[0].data.size(); ++b) EXPECT_EQ(sent[0].data[b], 0);
    }
}

TEST_F(ScanLineGroups, AFullGroupIsSentBeforeItsLengthOverflows) {
    // Spans of the long form, all on one row: 4 bytes each, 20000 of them.
    for (int i = 0; i < 20000; ++i) Add(60, uint16_t(i % 100), uint16_t(i % 100 + 70));
    const auto sent = Sent();
    // Fatal, since the second group is indexed below. At 4 bytes a span the data comes to 80000
    // bytes, more than one 16-bit length can hold.
    ASSERT_GT(sent.size(), 1u);
    uint32_t words = 0;
    for (const auto& c : sent) {
        EXPECT_LE(size_t(c.length), c.data.size());
        EXPECT_LE(c.length, 0xFFFFu);
        EXPECT_EQ(c.length % 4, 0);
        words += c.words;
    }
    // Summed over all commands, so a span lost or sent twice where groups split would show. The
    // expected share is 6 for each long span, against 2 for each short one in the test above.
    EXPECT_EQ(words, 20000u * 2 * 3);
    // Each group after the first starts at its own first span.
    EXPECT_EQ(sent[1].y, 60);
    EXPECT_EQ(sent[1].data[0] & 0x80, 0x80) << "a long form";
}

}  // namespace
