// The vector commands of a TZPL page executed on a page image.
#include "tools/decode/vector_printer.h"

#include <algorithm>
#include <string>

#include "tools/decode/band_decode.h"

namespace {

// Executes a page's vector commands on a bitmap of its own, in which a set bit is ink. Command
// reads one command from the shared cursor: definitions are stored by id, selections choose the
// operands, and rectangles and scan lines draw through Paint, which combines pattern, source and
// page bits by a ROP3 code. Band also supplies a source. A source serves one drawing command,
// while a pattern stays selected until another is chosen or a page begins. BeginPage has to come
// before drawing, and EndPage merges the ink into the page canvas.
constexpr uint32_t kPatternSide = 96;
constexpr uint32_t kPatternBytes = kPatternSide * kPatternSide / 8;

// The high nibble holds the results for a white pattern, the low one those for a black pattern, so
// the pattern matters when they differ: 0xF0 uses it, 0xCC does not.
bool UsesPattern(uint8_t rop) { return (rop >> 4) != (rop & 0x0F); }
// Compares the results for a black source (bits 0, 1, 4, 5) with those for a white one (bits 2, 3,
// 6, 7). 0xCC gives 0 against 0x33 and uses the source; 0xF0 gives 0x30 twice and does not.
bool UsesSource(uint8_t rop) { return (rop & 0x33) != ((rop >> 2) & 0x33); }

// A ROP3 code in the Windows sense (0 = black) applied to ink bits.
bool ApplyRop(uint8_t rop, bool p, bool s, bool d) {
    // White operands set index bits, and a 0 in the code means black. With 0xCC and a black source
    // the index is 0, 1, 4 or 5, where the code has zeros, so the result is ink whatever p and d
    // are.
    const unsigned index = (p ? 0 : 4) + (s ? 0 : 2) + (d ? 0 : 1);
    return ((rop >> index) & 1) == 0;
}

std::string Num(uint64_t v) { return std::to_string(v); }

}  // namespace

// Definitions in patterns_ and glyphs_ outlive the page; only the selected pattern and the armed
// source are dropped.
void VectorPrinter::BeginPage(uint32_t width, uint32_t height) {
    // The page image covers the paper's printable area, within the limits
    // any paper keeps to; it is allocated when the page first draws.
    constexpr uint32_t kMaxSide = 1u << 17;
    constexpr uint64_t kMaxBytes = uint64_t{1} << 28;
    page_ = Bits{};
    // Rounded up to whole bytes, 100 pixels to 104, so that width / 8 is the exact row length
    // everywhere below.
    page_.width = (std::min(width, kMaxSide) + 7) / 8 * 8;
    page_.rows = std::min(height, kMaxSide);
    if (page_.width != 0 && uint64_t(page_.width / 8) * page_.rows > kMaxBytes)
        page_.rows = uint32_t(kMaxBytes / (page_.width / 8));
    pattern_ = nullptr;
    sourceArmed_ = false;
    drawn_ = false;
}

// The pattern is tiled from the page's origin, not from the shape's corner, so neighbouring shapes
// join without a seam: x = 100 reads pattern column 4. pattern_ must be set.
bool VectorPrinter::PatternBit(uint32_t x, uint32_t y) const {
    const uint32_t px = x % kPatternSide, py = y % kPatternSide;
    return ((*pattern_)[py * (kPatternSide / 8) + px / 8] & (0x80 >> (px % 8))) != 0;
}

void VectorPrinter::Paint(uint32_t y, int64_t left, int64_t right, uint8_t rop, const Bits* source, uint32_t sy,
                          int64_t sx) {
    if (y >= page_.rows) return;
    if (page_.ink.empty()) page_.ink.assign(size_t(page_.width / 8) * page_.rows, 0);
    const int64_t l = std::max<int64_t>(left, 0), r = std::min<int64_t>(right, page_.width);
    uint8_t* row = page_.ink.data() + size_t(y) * (page_.width / 8);
    for (int64_t x = l; x < r; ++x) {
        const bool p = pattern_ != nullptr && PatternBit(uint32_t(x), y);
        // Counted from the unclipped left edge, so clipping does not shift the source: with left =
        // -3 and sx = 0, page pixel 0 takes source column 3.
        const int64_t b = sx + (x - left);
        const bool s = source != nullptr && b >= 0 && source->Bit(uint32_t(b), sy);
        const uint8_t mask = uint8_t(0x80 >> (x % 8));
        const bool d = (row[x / 8] & mask) != 0;
        if (ApplyRop(rop, p, s, d)) row[x / 8] |= mask;
        else row[x / 8] &= uint8_t(~mask);
        // Set for any pixel touched on the page, even one that turned white; a shape wholly
        // outside leaves it alone.
        drawn_ = true;
    }
}

void VectorPrinter::Rect(size_t, uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t skip,
                         uint8_t rop) {
    const bool armed = sourceArmed_;
    // Disarmed ahead of the early returns, so a rectangle that draws nothing still uses up its
    // source.
    sourceArmed_ = false;
    // Without the operands its ROP3 reads, a rectangle draws nothing.
    if ((UsesPattern(rop) && pattern_ == nullptr) || (UsesSource(rop) && !armed)) return;
    if (skip >= width) return;
    for (uint32_t r = 0; r < height; ++r)
        Paint(y + r, int64_t(x) + skip, int64_t(x) + width, rop, armed ? &source_ : nullptr, r, skip);
}

void VectorPrinter::ScanLine(size_t at, uint32_t x, uint32_t y, uint8_t rop, std::span<const uint8_t> data,
                             size_t dataAt) {
    sourceArmed_ = false;
    // Scan lines have no source to offer, so a ROP that reads one draws nothing. The data is still
    // walked to its end, so malformed words fail either way.
    const bool draws = !(UsesPattern(rop) && pattern_ == nullptr) && !UsesSource(rop);
    uint64_t row = y;
    int64_t lastRight = x;
    size_t i = 0;
    auto word = [&](size_t k) { return uint16_t(data[k] << 8 | data[k + 1]); };
    // An even length is what lets word() read two bytes at any i inside the data.
    if (data.size() % 2 != 0) FailAt(at, "scan-line data of an odd length " + Num(data.size()));
    while (i < data.size()) {
        const uint16_t w0 = word(i);
        uint32_t dy, width;
        int32_t delta;
        if ((w0 & 0x8000) == 0) {
            // Short form: bit 14 is the row step, bits 13 to 6 a signed distance from the last
            // right edge, bits 5 to 0 the width. 0x7F45 goes down one row, starts 3 pixels left of
            // that edge and is 5 wide.
            dy = (w0 >> 14) & 1;
            delta = int8_t(uint8_t(w0 >> 6));
            width = w0 & 0x3F;
            i += 2;
        } else {
            if (w0 & 0x4000) FailAt(dataAt + i, "scan-line word " + Hex(w0, 4) + " is no span form");
            if (i + 4 > data.size()) FailAt(dataAt + i, "a long span form is cut short by the end of its data");
            const uint16_t w1 = word(i + 2);
            if (w1 & 0x8000) FailAt(dataAt + i + 2, "second word " + Hex(w1, 4) + " of a long span form");
            delta = int32_t(w0 & 0x3FFF);
            // Sign extension of a 14-bit number: 0x3FFE becomes -2.
            if (delta & 0x2000) delta -= 0x4000;
            dy = (w1 >> 13) & 3;
            width = w1 & 0x1FFF;
            i += 4;
        }
        row += dy;
        const int64_t left = lastRight + delta;
        if (draws && width != 0 && row < page_.rows) Paint(uint32_t(row), left, left + width, rop, nullptr, 0, 0);
        // Updated even for spans that are not painted, since the next one is placed relative to
        // this edge.
        lastRight = left + width;
    }
}

void VectorPrinter::Band(DecodeContext& ctx, size_t at, uint8_t code, std::span<const uint8_t> data, size_t dataAt,
                         uint32_t rows, uint32_t width) {
    const size_t rowBytes = width / 8;
    if (rowBytes * rows > kMaxBandBytes) FailAt(at, "a band of more than " + Num(kMaxBandBytes) + " bytes");
    Bits b;
    b.width = width;
    b.rows = rows;
    b.ink.resize(rowBytes * rows);
    // Raw data must fill the band exactly; any other code is decoded as DRLE.
    if (code == 0) {
        if (data.size() != b.ink.size())
            FailAt(at, "an uncoded bitmap band of " + Num(data.size()) + " bytes for " + Num(b.ink.size()));
        std::copy(data.begin(), data.end(), b.ink.begin());
    } else {
        const BandDecodeResult r = DecodeDrle(data, BandShape{rows, rowBytes}, b.ink);
        // The decoder counts from the start of the band data, so dataAt turns its offset into one
        // of the stream.
        if (!r.ok) FailAt(dataAt + r.offset, r.error);
    }
    for (uint8_t& v : b.ink) v = uint8_t(~v);  // printer polarity: 1 = white
    (void)ctx;
    // The band is not painted here; it waits as the source of the next drawing command.
    source_ = std::move(b);
    sourceArmed_ = true;
}

void VectorPrinter::Command(DecodeContext& ctx) {
    StreamCursor& cur = ctx.cur;
    const size_t at = cur.Pos();
    const uint8_t code = cur.U8();
    switch (code) {
    case 0x02: {
        const uint32_t id = cur.BE32();
        const uint16_t a = cur.BE16(), b = cur.BE16(), c = cur.BE16(), d = cur.BE16();
        const uint32_t length = cur.BE32();
        if (a != 0 || b != 0 || c != kPatternSide || d != kPatternSide || length != kPatternBytes)
            FailAt(at, "pattern " + Hex(id, 8) + " of frame " + Num(a) + ", " + Num(b) + ", " + Num(c) + ", " +
                           Num(d) + " and " + Num(length) + " bytes: only 96 x 96 patterns of 1152 bytes exist");
        auto bytes = cur.Take(length, "a pattern definition");
        // Defining an id again overwrites the same entry, so a pattern that is selected at that
        // moment changes with it.
        std::vector<uint8_t>& p = patterns_[id];
        p.resize(length);
        for (size_t i = 0; i < length; ++i) p[i] = uint8_t(~bytes[i]);
        ctx.List(at, "vector define pattern " + Hex(id, 8) + ": " + Num(a) + ", " + Num(b) + ", " + Num(c) + ", " +
                         Num(d) + ", " + Num(length) + " bytes");
        break;
    }
    case 0x03: {
        const uint32_t id = cur.BE32();
        const uint16_t width = cur.BE16(), rows = cur.BE16();
        const uint8_t flag = cur.U8();
        const uint32_t length = cur.BE32();
        // A glyph of 24 x 10 pixels needs exactly 3 x 10 = 30 bytes. The product is formed in 64
        // bits.
        if (width % 8 != 0 || uint64_t(width / 8) * rows != length)
            FailAt(at, "glyph " + Num(id) + " of " + Num(width) + " x " + Num(rows) + " pixels in " + Num(length) +
                           " bytes");
        auto bytes = cur.Take(length, "a glyph definition");
        Bits g;
        g.width = width;
        g.rows = rows;
        g.ink.resize(length);
        for (size_t i = 0; i < length; ++i) g.ink[i] = uint8_t(~bytes[i]);
        glyphs_[id] = std::move(g);
        ctx.List(at, "vector define glyph " + Num(id) + ": " + Num(width) + " x " + Num(rows) + ", flag " +
                         Num(flag) + ", " + Num(length) + " bytes");
        break;
    }
    case 0x05: {
        const uint16_t x = cur.BE16(), y = cur.BE16(), w = cur.BE16(), h = cur.BE16(), skip = cur.BE16();
        const uint16_t zero = cur.BE16();
        const uint8_t rop = cur.U8();
        // The field follows the code byte and five 16-bit numbers, hence offset 11.
        if (zero != 0) FailAt(at + 11, "rectangle field " + Hex(zero, 4) + " where 0 belongs");
        // Listed before Rect runs, because Rect clears sourceArmed_.
        ctx.List(at, "vector rectangle (" + Num(x) + ", " + Num(y) + ") " + Num(w) + " x " + Num(h) + ", skip " +
                         Num(skip) + ", rop " + Hex(rop) + (sourceArmed_ ? ", with source" : ""));
        if (!ctx.page.Open()) FailAt(at, "a vector rectangle outside a page");
        Rect(at, x, y, w, h, skip, rop);
        break;
    }
    case 0x06: {
        const uint16_t x = cur.BE16(), y = cur.BE16();
        // The word count is only listed; the byte length read below decides how much data is
        // taken.
        const uint32_t words = cur.BE32();
        const uint8_t rop = cur.U8();
        const uint16_t length = cur.BE16();
        const size_t dataAt = cur.Pos();
        auto data = cur.Take(length, "scan-line data");
        ctx.List(at, "vector scan lines (" + Num(x) + ", " + Num(y) + "), " + Num(words) + " words, rop " +
                         Hex(rop) + ", " + Num(length) + " bytes");
        if (!ctx.page.Open()) FailAt(at, "vector scan lines outside a page");
        ScanLine(at, x, y, rop, data, dataAt);
        break;
    }
    case 0x0A: {
        const uint32_t id = cur.BE32();
        auto it = patterns_.find(id);
        if (it == patterns_.end()) FailAt(at, "pattern " + Hex(id, 8) + " selected before it is defined");
        // Points into patterns_, so the entry has to stay in place while it is selected.
        pattern_ = &it->second;
        ctx.List(at, "vector select pattern " + Hex(id, 8));
        break;
    }
    case 0x0D: {
        const uint32_t id = cur.BE32();
        auto it = glyphs_.find(id);
        if (it == glyphs_.end()) FailAt(at, "glyph " + Num(id) + " selected before it is defined");
        // A copy, unlike the pattern: defining the glyph again later does not alter the source
        // already armed.
        source_ = it->second;
        sourceArmed_ = true;
        ctx.List(at, "vector select glyph " + Num(id));
        break;
    }
    default:
        // Commands share no common length field, so an unknown one cannot be skipped.
        FailAt(at, "unknown vector command " + Hex(code));
    }
}

// Must run while the canvas page is still open, before it is finished. The rows are added as black
// only, so what the canvas already holds stays, and clearing drawn_ keeps a second call from
// merging again.
void VectorPrinter::EndPage(DecodeContext& ctx) {
    if (!drawn_) return;
    const size_t rowBytes = page_.width / 8;
    for (uint32_t y = 0; y < page_.rows; ++y)
        ctx.page.PutRow(0, y, 0, page_.ink.data() + size_t(y) * rowBytes, rowBytes, false);
    drawn_ = false;
}
