// PCL5e: the page-setup commands, cursor moves and raster graphics with
// compression methods 0, 2 and 3, under the printer's rules for the seed row
// and the raster mode: start raster graphics while in raster mode is
// ignored; a cursor move ends raster mode implicitly (the seed row is
// cleared, the method kept); end raster graphics also resets the method to 0;
// a transfer outside raster mode starts it implicitly. A form feed prints the
// page.
#include <algorithm>
#include <cstring>
#include <vector>

#include "tools/decode/stream_reader.h"

namespace {

// Runs PCL commands in stream order, each one changing a Pcl5State that later commands build on.
// ParameterizedSequence splits combined sequences into single values for Command, and a transfer
// command takes its data bytes straight from the same cursor before the next value is read.
// Transfer decodes the row into the seed, puts it on the page and moves the cursor down one row.
// The page opens at the first row or form feed, so its paper size and resolution must be set by
// then.
constexpr int64_t kInch = 7200;  // positions are kept in 1/7200 inch
// Repeated moves cannot push a position out of range: 2 to the 40th times 1200 dpi is about
// 1.3e15, so the row computation stays well inside 64 bits.
constexpr int64_t kFarAway = int64_t{1} << 40;  // positions are kept within this distance

int64_t Bounded(int64_t v) { return std::clamp(v, -kFarAway, kFarAway); }

// A form feed keeps the units, paper, copies and method set here; ESC E replaces the whole state
// with these defaults.
struct Pcl5State {
    uint32_t unit = 300;            // PCL units per inch (ESC&u#D)
    uint32_t rasterResolution = 75; // ESC*t#R
    uint32_t paperCode = 1;
    uint32_t copies = 1;
    // Also the origin of absolute vertical moves. The default of 3600 is three lines, or row 300
    // at 600 dpi.
    int64_t topMargin = kInch / 2;  // ESC&l#E, 6 lines an inch
    int64_t y = kInch / 2;          // cursor, from the top of the logical page
    int64_t x = 0;
    bool raster = false;            // in raster graphics mode
    int64_t rasterLeft = 0;         // left raster graphics margin
    uint32_t method = 0;
    // Clearing writes zeros but keeps the length, so the row stays as long as the longest one
    // since the last reset.
    std::vector<uint8_t> seed;
};

// Gives the codes PrintableArea takes: size 26 becomes 5, A4. Command treats 0 as an unknown size
// and fails.
uint32_t PaperCodeOfPclSize(int64_t size) {
    switch (size) {
        case 2: return 1;
        case 3: return 2;
        case 1: return 3;
        case 27: return 4;
        case 26: return 5;
        case 100: return 6;
        case 25: return 7;
        case 81: return 9;
        case 80: return 10;
        case 90: return 11;
        case 91: return 12;
        default: return 0;
    }
}

// Safe to call repeatedly: an open page is left as it is. A form feed with no rows before it also
// comes through here and so prints an empty page.
void EnsurePage(DecodeContext& ctx, Pcl5State& s) {
    if (ctx.page.Open()) return;
    PaperArea area = PrintableArea(s.paperCode, s.rasterResolution);
    ctx.page.Begin("PCL5e", s.rasterResolution, s.copies, area.width, area.height);
}

void EndRaster(Pcl5State& s, bool bExplicit) {
    s.raster = false;
    std::fill(s.seed.begin(), s.seed.end(), 0);
    if (bExplicit) {
        s.method = 0;
        s.rasterLeft = 0;
    }
}

void StartRaster(Pcl5State& s, int64_t mode) {
    if (s.raster) return;  // locked out while in raster mode
    s.raster = true;
    // Mode 1 takes the left margin from the cursor's x; other modes put it at 0.
    s.rasterLeft = mode == 1 ? s.x : 0;
    std::fill(s.seed.begin(), s.seed.end(), 0);
}

// The row a transfer decodes into: methods 0 and 2 replace the seed row
// (bytes past the data are zero), method 3 changes bytes of it.
void DecodeRow(Pcl5State& s, std::span<const uint8_t> data, size_t at) {
    std::vector<uint8_t>& seed = s.seed;
    switch (s.method) {
        case 0:
            std::fill(seed.begin(), seed.end(), 0);
            if (seed.size() < data.size()) seed.resize(data.size(), 0);
            if (!data.empty()) std::memcpy(seed.data(), data.data(), data.size());
            break;
        case 2: {
            std::vector<uint8_t> row;
            for (size_t i = 0; i < data.size();) {
                // Read as signed, 0 to 127 copies c + 1 bytes and -1 to -127 repeats the next byte
                // 1 - c times. For example 0xFD is -3 and gives four copies; -128 does nothing.
                int c = static_cast<int8_t>(data[i++]);
                if (c >= 0) {
                    if (i + static_cast<size_t>(c) + 1 > data.size())
                        FailAt(at + i - 1, "method 2 literal runs past the row data");
                    row.insert(row.end(), data.begin() + static_cast<long>(i), data.begin() + static_cast<long>(i) + c + 1);
                    i += static_cast<size_t>(c) + 1;
                } else if (c != -128) {
                    if (i >= data.size()) FailAt(at + i - 1, "method 2 repeat without its byte");
                    row.insert(row.end(), static_cast<size_t>(1 - c), data[i++]);
                }
            }
            std::fill(seed.begin(), seed.end(), 0);
            if (seed.size() < row.size()) seed.resize(row.size(), 0);
            if (!row.empty()) std::memcpy(seed.data(), row.data(), row.size());
            break;
        }
        // Bytes not named by a command keep their value from the row before, so a transfer of no
        // data repeats that row, where methods 0 and 2 would give a blank one.
        case 3: {
            size_t pos = 0;
            for (size_t i = 0; i < data.size();) {
                const uint8_t cmd = data[i++];
                // The top three bits hold the count less one and the low five the offset: 0x41
                // replaces 3 bytes after skipping 1.
                const size_t count = (cmd >> 5) + 1u;
                size_t offset = cmd & 31u;
                // An offset of 31 goes on in further bytes for as long as they are 255: 31, 255, 4
                // gives 290.
                if (offset == 31) {
                    uint8_t more;
                    do {
                        if (i >= data.size()) FailAt(at + i, "method 3 offset runs past the row data");
                        more = data[i++];
                        offset += more;
                    } while (more == 255);
                }
                if (i + count > data.size()) FailAt(at + i, "method 3 bytes run past the row data");
                // Offsets count from the end of the last replaced run, not from the start of the
                // row.
                pos += offset;
                if (seed.size() < pos + count) seed.resize(pos + count, 0);
                std::memcpy(seed.data() + pos, data.data() + i, count);
                i += count;
                pos += count;
            }
            break;
        }
        default:
            FailAt(at, "compression method " + std::to_string(s.method) + " is not supported");
    }
}

void Transfer(DecodeContext& ctx, Pcl5State& s, std::span<const uint8_t> data, size_t at) {
    EnsurePage(ctx, s);
    // Has to come before DecodeRow, because StartRaster clears the seed and would wipe the decoded
    // row.
    if (!s.raster) StartRaster(s, 0);
    DecodeRow(s, data, at);
    const int64_t row = s.y * s.rasterResolution / kInch;
    const int64_t left = s.rasterLeft * s.rasterResolution / kInch;
    // The left edge must fall on a whole byte: an x of 7200 at 600 dpi is column 600, which is 75
    // bytes.
    if (row < 0 || left < 0 || left % 8 != 0) FailAt(at, "a raster row outside the page");
    ctx.page.PutRow(at, static_cast<uint64_t>(row), static_cast<uint64_t>(left), s.seed.data(), s.seed.size(),
                    false);
    // The accepted resolutions all divide 7200, so the step is exact (12 at 600 dpi) and rows do
    // not drift.
    s.y = Bounded(s.y + kInch / s.rasterResolution);
}

void FormFeed(DecodeContext& ctx, Pcl5State& s) {
    if (s.raster) EndRaster(s, false);
    EnsurePage(ctx, s);
    // Copies may have changed since the page was opened, so the count in force at the form feed is
    // passed on.
    ctx.page.SetCopies(s.copies);
    ctx.EndPage();
    s.y = s.topMargin;
    s.x = 0;
}

// The sign is kept apart from the number because "+30" and "30" have the same value, yet one moves
// relative to the cursor and the other is absolute.
struct Value {
    int64_t number = 0;  // integer part
    bool signed_ = false;
};

// Multiplies before dividing to keep the fraction of an inch: 150 units at 300 per inch give 3600.
// The unit is never 0, since Command accepts only positive values for it.
int64_t UnitsToPosition(const Pcl5State& s, int64_t units) { return units * kInch / s.unit; }

// The parameter character p arrives in uppercase even if the stream had it in lowercase. Each
// handled command returns from its branch; whatever falls through reaches the failure at the end.
void Command(DecodeContext& ctx, Pcl5State& s, char c1, char c2, char p, Value v, size_t at) {
    const std::string name = std::string("ESC") + c1 + c2 + std::to_string(v.number) + p;
    auto list = [&](const std::string& what) { ctx.List(at, "PCL " + name + " " + what); };
    auto unsupported = [&]() { FailAt(at, "unsupported PCL command " + name); };
    auto positive = [&](const char* what) {
        if (v.number <= 0 || v.number > 100000) FailAt(at, std::string(what) + " " + std::to_string(v.number));
    };
    if (c1 == '&' && c2 == 'l') {
        switch (p) {
            case 'A':
                s.paperCode = PaperCodeOfPclSize(v.number);
                if (s.paperCode == 0) FailAt(at, "unknown paper size " + std::to_string(v.number));
                list("paper size");
                return;
            case 'H': list("paper source"); return;
            case 'O': list("orientation"); return;
            case 'G': list("output bin"); return;
            case 'X': positive("copies"); s.copies = static_cast<uint32_t>(v.number); list("copies"); return;
            case 'S': list("duplex"); return;
            case 'E':
                s.topMargin = v.number * kInch / 6;
                s.y = s.topMargin;
                list("top margin");
                return;
        }
    } else if (c1 == '&' && c2 == 'u' && p == 'D') {
        positive("unit of measure");
        s.unit = static_cast<uint32_t>(v.number);
        list("unit of measure");
        return;
    } else if (c1 == '*' && c2 == 't' && p == 'R') {
        if (v.number != 75 && v.number != 100 && v.number != 150 && v.number != 200 && v.number != 300 &&
            v.number != 600 && v.number != 1200)
            FailAt(at, "raster resolution " + std::to_string(v.number));
        // In raster mode the command is listed but changes nothing, so the rows of one block keep
        // the same spacing.
        if (!s.raster) s.rasterResolution = static_cast<uint32_t>(v.number);
        list("raster resolution");
        return;
    } else if (c1 == '*' && c2 == 'r') {
        switch (p) {
            case 'F': list("raster presentation"); return;
            case 'S':
            case 'T': list("raster size"); return;
            case 'A': StartRaster(s, v.number); list("start raster graphics"); return;
            case 'B':
            case 'C': EndRaster(s, true); list("end raster graphics"); return;
        }
    } else if (c1 == '*' && c2 == 'p' && (p == 'X' || p == 'Y')) {
        if (s.raster) EndRaster(s, false);
        int64_t& axis = p == 'Y' ? s.y : s.x;
        const int64_t base = p == 'Y' ? s.topMargin : 0;
        // With the default margin of 3600 and 300 units per inch, Y 150 gives 7200; a following
        // +150 adds to that and gives 10800.
        axis = Bounded(v.signed_ ? axis + UnitsToPosition(s, v.number) : base + UnitsToPosition(s, v.number));
        list(p == 'Y' ? "vertical position" : "horizontal position");
        return;
    } else if (c1 == '*' && c2 == 'b') {
        switch (p) {
            case 'M':
                if (v.number != 0 && v.number != 2 && v.number != 3)
                    FailAt(at, "compression method " + std::to_string(v.number) + " is not supported");
                s.method = static_cast<uint32_t>(v.number);
                list("compression method");
                return;
            case 'Y':
                // Outside raster mode the offset is ignored. Inside it, 10 rows at 300 dpi move y
                // by 240, and clearing the seed makes a following method 3 row start from zeros.
                if (s.raster) {
                    s.y = Bounded(s.y + v.number * kInch / s.rasterResolution);
                    std::fill(s.seed.begin(), s.seed.end(), 0);
                }
                list("raster y offset");
                return;
            case 'W': {
                // The range is checked before the cast, as a negative count would turn into a huge
                // size.
                if (v.number < 0 || v.number > 32767) FailAt(at, "transfer of " + std::to_string(v.number) + " bytes");
                const size_t dataAt = ctx.cur.Pos();
                auto data = ctx.cur.Take(static_cast<size_t>(v.number), "raster data");
                // Listed before Transfer, which moves y on to the next row.
                list("raster row " + std::to_string(s.y * s.rasterResolution / kInch) + ", method " +
                     std::to_string(s.method));
                Transfer(ctx, s, data, dataAt);
                return;
            }
        }
    }
    unsupported();
}

// ESC c1 c2 then values, each closed by a parameter character: lowercase
// combines the next value with the same c1 c2, uppercase ends the sequence.
void ParameterizedSequence(DecodeContext& ctx, Pcl5State& s, size_t at) {
    StreamCursor& cur = ctx.cur;
    cur.Skip(1, "an escape sequence");
    const char c1 = static_cast<char>(cur.U8());
    const char c2 = static_cast<char>(cur.U8());
    if (c2 < 0x60 || c2 > 0x7E) FailAt(at, "unsupported PCL escape sequence ESC" + std::string(1, c1) + Hex(static_cast<uint8_t>(c2)));
    for (bool first = true;; first = false) {
        // Errors and listings of the first value point to the escape byte, those of combined
        // values to where each value starts.
        const size_t partAt = first ? at : cur.Pos();
        Value v;
        bool negative = false;
        uint8_t b = cur.U8();
        if (b == '+' || b == '-') {
            v.signed_ = true;
            negative = b == '-';
            b = cur.U8();
        }
        int digits = 0;
        while (b >= '0' && b <= '9') {
            // Nine digits keep the later products with 7200 far from overflowing.
            if (++digits > 9) FailAt(partAt, "a PCL value of more than 9 digits");
            v.number = v.number * 10 + (b - '0');
            b = cur.U8();
        }
        if (b == '.') {
            b = cur.U8();
            while (b >= '0' && b <= '9') b = cur.U8();  // fractions are not used here
        }
        if (negative) v.number = -v.number;
        // Lowercase means another value follows: in ESC*b3m40W, "m" sets method 3 as "M" would,
        // then "40W" transfers 40 bytes.
        const bool more = b >= 0x60 && b <= 0x7E;
        if (!more && (b < 0x40 || b > 0x5E)) FailAt(cur.Pos() - 1, "bad PCL parameter character " + Hex(b));
        const char p = static_cast<char>(more ? b - 0x20 : b);
        // Runs before the next value is parsed, because a transfer moves the cursor past its data.
        Command(ctx, s, c1, c2, p, v, partAt);
        if (!more) return;
    }
}

}  // namespace

void DecodePcl5Commands(DecodeContext& ctx) {
    StreamCursor& cur = ctx.cur;
    Pcl5State s;
    while (!cur.AtEnd() && !cur.StartsWith(kUEL)) {
        const size_t at = cur.Pos();
        const uint8_t b = cur.Peek();
        if (b == 0x0C) {
            cur.Skip(1, "a form feed");
            ctx.List(at, "PCL form feed");
            FormFeed(ctx, s);
        } else if (b == 0x1B && cur.Left() >= 2 && cur.Peek(1) == 'E') {
            cur.Skip(2, "a reset");
            ctx.List(at, "PCL ESCE reset");
            // An open page is printed before the state is replaced, since FormFeed still needs its
            // copies.
            if (ctx.page.Open()) FormFeed(ctx, s);
            s = Pcl5State{};
        } else if (b == 0x1B && cur.Left() >= 2 && cur.Peek(1) >= 0x21 && cur.Peek(1) <= 0x2F) {
            ParameterizedSequence(ctx, s, at);
        } else {
            FailAt(at, "unsupported PCL byte " + Hex(b));
        }
    }
    // Rows without a closing form feed are reported as an error rather than printed or dropped
    // silently.
    if (ctx.page.Open()) FailAt(cur.Pos(), "a PCL page without its form feed");
}
