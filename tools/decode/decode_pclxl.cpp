// PCL XL (class 2.0, binary, low byte first): the stream header line, then
// attribute values, attribute ids and operators. The operators the raster
// pages use are carried out: the session and data source, pages with their
// media, page origin and scale, clip mode, ROP, the grey palette, the cursor
// and 1-bit images read unencoded or run-length (PackBits) encoded.
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "tools/decode/stream_reader.h"

namespace {

// One attribute value: numbers (one, two for _xy, four for boxes) or an array.
struct XlValue {
    // The low three bits give the element type and the upper five the shape: one number, a pair, a
    // box or an array.
    uint8_t type = 0;
    std::vector<double> numbers;
    std::vector<uint8_t> array;  // ubyte arrays
    // Stream position of the type byte, kept so that an operator can point at the value it refuses
    // long after it was read.
    size_t offset = 0;
};

// What lasts between operators, plus the values and attributes gathered for the next one. The
// session, data source and image flags enforce nesting.
struct XlState {
    bool headerRead = false;
    bool session = false;
    bool dataSource = false;
    uint32_t unitsPerInch = 0;
    std::vector<uint8_t> palette{0, 255};  // grey level of each index
    int64_t cursorX = 0;
    int64_t cursorY = 0;
    double scaleX = 1, scaleY = 1;
    uint32_t rop = 0xCC;
    // The image being read.
    bool image = false;
    uint32_t width = 0, height = 0, rowsRead = 0;
    // Values read but not yet named: in this stream a value comes before its attribute id, so it
    // waits here until the id arrives.
    std::vector<XlValue> pending;
    std::map<uint8_t, XlValue> attributes;
};

// Returns 0 for the type codes 6 and 7, which is how ReadValue recognises a type it must refuse;
// 0xC6, for instance, fails there.
size_t ElementSize(uint8_t type) {
    switch (type & 0x07) {
        case 0: return 1;  // ubyte
        case 1: return 2;  // uint16
        case 2: return 4;  // uint32
        case 3: return 2;  // sint16
        case 4: return 4;  // sint32
        case 5: return 4;  // real32
        default: return 0;
    }
}

// Widens each type to double, which holds any 32-bit integer exactly, so the range checks in Whole
// lose nothing.
double ReadElement(StreamCursor& cur, uint8_t type) {
    switch (type & 0x07) {
        case 0: return cur.U8();
        case 1: return cur.LE16();
        case 2: return cur.LE32();
        // The cast restores the sign: the bytes FF FF read as 65535 and become -1.
        case 3: return static_cast<int16_t>(cur.LE16());
        case 4: return static_cast<int32_t>(cur.LE32());
        case 5: {
            uint32_t bits = cur.LE32();
            float f;
            std::memcpy(&f, &bits, 4);
            return f;
        }
    }
    return 0;
}

// Reads one value from its type byte on. The caller has only peeked at that byte, so the cursor
// must still stand on it.
XlValue ReadValue(StreamCursor& cur) {
    XlValue v;
    v.offset = cur.Pos();
    v.type = cur.U8();
    const uint8_t kind = v.type & 0xF8;
    if (ElementSize(v.type) == 0) FailAt(v.offset, "unknown PCL XL data type " + Hex(v.type));
    if (kind == 0xC0) {
        v.numbers.push_back(ReadElement(cur, v.type));
    } else if (kind == 0xD0) {
        v.numbers.push_back(ReadElement(cur, v.type));
        v.numbers.push_back(ReadElement(cur, v.type));
    } else if (kind == 0xE0) {
        for (int i = 0; i < 4; ++i) v.numbers.push_back(ReadElement(cur, v.type));
    } else {  // 0xC8..0xCD arrays: a length value, then the elements
        const size_t lengthAt = cur.Pos();
        uint8_t lengthType = cur.U8();
        uint32_t length;
        if (lengthType == 0xC0)
            length = cur.U8();
        else if (lengthType == 0xC1)
            length = cur.LE16();
        else
            FailAt(lengthAt, "bad PCL XL array length type " + Hex(lengthType));
        // Only ubyte arrays go to the array field, as the palette needs raw bytes; arrays of wider
        // elements land in numbers and are read by index like a pair or box.
        if ((v.type & 0x07) == 0) {
            auto bytes = cur.Take(length, "a PCL XL array");
            v.array.assign(bytes.begin(), bytes.end());
        } else {
            for (uint32_t i = 0; i < length; ++i) v.numbers.push_back(ReadElement(cur, v.type));
        }
    }
    return v;
}

// The null result marks an operator as unsupported, so a new one needs a name here, its ids in
// AllowedAttributes and a case in Operator.
const char* OperatorName(uint8_t op) {
    switch (op) {
        case 0x41: return "BeginSession";
        case 0x42: return "EndSession";
        case 0x43: return "BeginPage";
        case 0x44: return "EndPage";
        case 0x48: return "OpenDataSource";
        case 0x49: return "CloseDataSource";
        case 0x6A: return "SetColorSpace";
        case 0x6B: return "SetCursor";
        case 0x75: return "SetPageOrigin";
        case 0x77: return "SetPageScale";
        case 0x7B: return "SetROP";
        case 0x7F: return "SetClipMode";
        case 0xB0: return "BeginImage";
        case 0xB1: return "ReadImage";
        case 0xB2: return "EndImage";
        default: return nullptr;
    }
}

// The attributes each operator takes; any other is refused, as a PCL XL
// interpreter refuses it.
const char* AllowedAttributes(uint8_t op) {
    switch (op) {
        case 0x41: return "\x89\x86\x8F";
        case 0x43: return "\x28\x25\x26\x2F\x30\x27\x34\x35\x36";
        case 0x44: return "\x31";
        case 0x48: return "\x88\x82";
        case 0x6A: return "\x03\x02\x06";
        case 0x6B: return "\x4C";
        case 0x75: return "\x2A";
        case 0x77: return "\x2B";
        case 0x7B: return "\x2C";
        case 0x7F: return "\x54";
        case 0xB0: return "\x64\x62\x6C\x6B\x67";
        case 0xB1: return "\x6D\x63\x65";
        // An operator without an entry takes no attributes, so one sent with EndSession or
        // EndImage is refused.
        default: return "";
    }
}

// The reference points into the attribute map and holds only until Operator clears it. A missing
// attribute has no offset of its own, so the operator's position is reported.
const XlValue& Need(XlState& s, uint8_t attr, const char* name, size_t at) {
    auto it = s.attributes.find(attr);
    if (it == s.attributes.end()) FailAt(at, std::string("missing attribute ") + name);
    return it->second;
}

// Asking for an element the value lacks counts as a wrong type: a ubyte array has no numbers at
// all, and a single number has no element 1.
double Number(XlState& s, uint8_t attr, const char* name, size_t at, size_t i = 0) {
    const XlValue& v = Need(s, attr, name, at);
    if (v.numbers.size() <= i) FailAt(v.offset, std::string("attribute ") + name + " has the wrong type");
    return v.numbers[i];
}

// An attribute as a whole number in [lo, hi].
int64_t Whole(XlState& s, uint8_t attr, const char* name, size_t at, size_t i, double lo, double hi) {
    const double v = Number(s, attr, name, at, i);
    // The negated range test also catches NaN, and it must come first, because converting a double
    // beyond the int64_t range is undefined. The second test refuses fractions: 2.5 converts to 2,
    // which differs.
    if (!(v >= lo && v <= hi) || v != static_cast<double>(static_cast<int64_t>(v)))
        FailAt(Need(s, attr, name, at).offset, std::string("attribute ") + name + " out of range");
    return static_cast<int64_t>(v);
}
uint32_t Unsigned(XlState& s, uint8_t attr, const char* name, size_t at, size_t i = 0) {
    return static_cast<uint32_t>(Whole(s, attr, name, at, i, 0, 4294967295.0));
}
int64_t Signed(XlState& s, uint8_t attr, const char* name, size_t at, size_t i = 0) {
    return Whole(s, attr, name, at, i, -2147483648.0, 2147483647.0);
}

// Lists the attributes in order of id, not in the order sent. The %g format keeps six significant
// digits, so 1234567 is shown as 1.23457e+06.
std::string AttributeList(const XlState& s) {
    std::string text;
    for (const auto& [id, v] : s.attributes) {
        text += " " + Hex(id) + "=";
        if (!v.array.empty()) {
            text += "{";
            for (size_t i = 0; i < v.array.size(); ++i) text += (i ? "," : "") + std::to_string(v.array[i]);
            text += "}";
        } else {
            for (size_t i = 0; i < v.numbers.size(); ++i) {
                char num[32];
                std::snprintf(num, sizeof num, "%s%g", i ? "," : "", v.numbers[i]);
                text += num;
            }
        }
    }
    return text;
}

// Image rows as they are sent: each row padded to a multiple of 4 bytes.
void ReadImageData(DecodeContext& ctx, XlState& s, size_t at) {
    StreamCursor& cur = ctx.cur;
    const uint32_t start = Unsigned(s, 0x6D, "StartLine", at);
    const uint32_t block = Unsigned(s, 0x63, "BlockHeight", at);
    const uint32_t mode = Unsigned(s, 0x65, "CompressMode", at);
    // Blocks must follow one another without gap or overlap, which lets rowsRead alone prove at
    // EndImage that the image is complete.
    if (start != s.rowsRead) FailAt(at, "ReadImage StartLine " + std::to_string(start) + " after " + std::to_string(s.rowsRead) + " rows");
    // The sum is taken in 64 bits, since two large 32-bit numbers could wrap round and pass as a
    // small height.
    if (start + static_cast<uint64_t>(block) > s.height) FailAt(at, "ReadImage past the image's height");
    const size_t tagAt = cur.Pos();
    const uint8_t tag = cur.U8();
    uint32_t length;
    // The tag only selects the width of the length field: 0xFA is followed by four bytes, 0xFB by
    // one.
    if (tag == 0xFA)
        length = cur.LE32();
    else if (tag == 0xFB)
        length = cur.U8();
    else
        FailAt(tagAt, "ReadImage without its embedded data");
    const size_t dataAt = cur.Pos();
    auto data = cur.Take(length, "PCL XL image data");
    // A width of 33 pixels gives (33 + 31) / 32 = 2 words, so 8 bytes a row, of which only the
    // first 5 carry pixels.
    const size_t rowBytes = ((static_cast<size_t>(s.width) + 31) / 32) * 4;
    // PackBits grows at most 64-fold: refuse a block its data cannot fill
    // before taking memory for it.
    const uint64_t blockBytes = uint64_t{rowBytes} * block;
    // Two PackBits bytes yield at most 128, hence the factor of 64; the 128 is slack. Ten bytes of
    // data may thus claim a block of up to 768 bytes.
    if ((mode == 0 && blockBytes != data.size()) || (mode == 1 && blockBytes > 64 * uint64_t{data.size()} + 128))
        FailAt(dataAt, "image data of " + std::to_string(data.size()) + " bytes for a block of " +
                           std::to_string(blockBytes));
    std::vector<uint8_t> rows(static_cast<size_t>(blockBytes), 0);
    if (mode == 0) {
        if (data.size() != rows.size())
            FailAt(dataAt, "unencoded image data of " + std::to_string(data.size()) + " bytes for " +
                               std::to_string(rows.size()));
        std::memcpy(rows.data(), data.data(), rows.size());
    } else if (mode == 1) {
        size_t o = 0;
        for (size_t i = 0; i < data.size();) {
            int c = static_cast<int8_t>(data[i++]);
            // A count byte of 0x02 copies the next 3 bytes, 0xFE (-2) repeats the next byte 3
            // times, and 0x80 (-128) produces nothing and takes no further byte.
            size_t n = c >= 0 ? static_cast<size_t>(c) + 1 : c == -128 ? 0 : static_cast<size_t>(1 - c);
            // Checked before either copy, so neither branch can write beyond the block. A run may
            // cross from one row into the next; only the block's end limits it.
            if (o + n > rows.size()) FailAt(dataAt + i - 1, "run-length image data past the block");
            if (c >= 0) {
                if (i + n > data.size()) FailAt(dataAt + i - 1, "run-length literal past the data");
                std::memcpy(rows.data() + o, data.data() + i, n);
                i += n;
            } else if (n > 0) {
                if (i >= data.size()) FailAt(dataAt + i - 1, "run-length repeat without its byte");
                std::memset(rows.data() + o, data[i++], n);
            }
            o += n;
        }
        // Both ends must meet: data that runs out early would otherwise leave the remaining rows
        // at their initial zeros.
        if (o != rows.size())
            FailAt(dataAt, "run-length image data gives " + std::to_string(o) + " bytes for " + std::to_string(rows.size()));
    } else {
        FailAt(at, "CompressMode " + std::to_string(mode) + " is not supported");
    }
    // Indexed 1-bit pixels through the palette: an index whose grey is dark is black.
    const bool zeroBlack = s.palette.size() > 0 && s.palette[0] < 128;
    // An index without a palette entry counts as not black, so a short or empty palette leaves its
    // pixels white.
    const bool oneBlack = s.palette.size() > 1 && s.palette[1] < 128;
    const size_t pixelBytes = (s.width + 7) / 8;
    std::vector<uint8_t> ink(pixelBytes);
    for (uint32_t r = 0; r < block; ++r) {
        const uint8_t* src = rows.data() + r * rowBytes;
        for (size_t i = 0; i < pixelBytes; ++i) {
            uint8_t b = src[i];
            // Turns palette indexes into ink, where a set bit is black. With the initial palette,
            // index 0 is black and 1 white, so 0xF0 becomes 0x0F.
            ink[i] = static_cast<uint8_t>((oneBlack ? b : 0) | (zeroBlack ? ~b : 0));
        }
        // Clears the bits past the image's width, which the inversion above can turn black. For a
        // width of 12 the shift gives 0x0FF0, whose low byte 0xF0 keeps the last four pixels.
        if (s.width % 8 != 0) ink[pixelBytes - 1] &= static_cast<uint8_t>(0xFF00 >> (s.width % 8));
        const int64_t y = s.cursorY + start + r;
        // Rows are handed on as whole bytes without any shifting, so the image must start at a
        // multiple of 8 pixels. SetCursor accepts other positions; they are refused only here,
        // when a row is placed.
        if (y < 0 || s.cursorX < 0 || s.cursorX % 8 != 0) FailAt(at, "an image outside the page");
        ctx.page.PutRow(at, static_cast<uint64_t>(y), static_cast<uint64_t>(s.cursorX), ink.data(), pixelBytes, true);
    }
    s.rowsRead += block;
}

// Carries out one operator with the attributes gathered since the last. It is listed before any
// check, so the listing also shows the one that fails.
void Operator(DecodeContext& ctx, XlState& s, uint8_t op, size_t at) {
    const char* name = OperatorName(op);
    if (name == nullptr) FailAt(at, "unsupported PCL XL operator " + Hex(op));
    ctx.List(at, std::string("PCL XL ") + name + AttributeList(s));
    if (!s.pending.empty()) FailAt(s.pending.front().offset, std::string("a value without an attribute id before ") + name);
    const std::string allowed = AllowedAttributes(op);
    for (const auto& [id, v] : s.attributes)
        if (allowed.find(static_cast<char>(id)) == std::string::npos)
            FailAt(v.offset, std::string(name) + " does not take attribute " + Hex(id));
    auto requirePage = [&]() {
        if (!ctx.page.Open()) FailAt(at, std::string(name) + " outside a page");
    };
    switch (op) {
        case 0x41:
            if (s.session) FailAt(at, "BeginSession inside a session");
            s.session = true;
            s.unitsPerInch = Unsigned(s, 0x89, "UnitsPerMeasure", at);
            if (Number(s, 0x86, "Measure", at) != 0) FailAt(at, "only inch measures are supported");
            break;
        case 0x42:
            if (!s.session || ctx.page.Open()) FailAt(at, "EndSession outside a session or inside a page");
            s.session = false;
            break;
        case 0x48:
            if (!s.session) FailAt(at, "OpenDataSource outside a session");
            if (Number(s, 0x82, "DataOrg", at) != 1) FailAt(at, "only low-byte-first data is supported");
            s.dataSource = true;
            break;
        case 0x49:
            s.dataSource = false;
            break;
        case 0x43: {
            if (!s.dataSource || ctx.page.Open()) FailAt(at, "BeginPage outside a data source or inside a page");
            PaperArea area;
            // A custom size wins over a media code when both are sent, and is used as the page
            // area unchanged; with neither, paper code 1 is taken.
            if (s.attributes.count(0x2F)) {
                area = {Unsigned(s, 0x2F, "CustomMediaSize", at, 0),
                        Unsigned(s, 0x2F, "CustomMediaSize", at, 1)};
            } else if (s.attributes.count(0x25)) {
                area = PrintableArea(PaperCodeOfMediaValue(Unsigned(s, 0x25, "MediaSize", at)),
                                     s.unitsPerInch);
            } else {
                area = PrintableArea(1, s.unitsPerInch);
            }
            ctx.page.Begin("PCL XL", s.unitsPerInch, 1, area.width, area.height);
            // The cursor and scale start afresh on each page, so a position left by the previous
            // page cannot shift this page's first image.
            s.cursorX = s.cursorY = 0;
            s.scaleX = s.scaleY = 1;
            break;
        }
        case 0x44:
            requirePage();
            if (s.image) FailAt(at, "EndPage inside an image");
            // The page was begun with one copy; a count sent here must be set before the page is
            // closed on the next line.
            if (s.attributes.count(0x31)) ctx.page.SetCopies(Unsigned(s, 0x31, "PageCopies", at));
            ctx.EndPage();
            break;
        case 0x75:
            requirePage();
            Number(s, 0x2A, "PageOrigin", at, 1);
            break;
        case 0x77:
            requirePage();
            s.scaleX = Number(s, 0x2B, "PageScale", at, 0);
            s.scaleY = Number(s, 0x2B, "PageScale", at, 1);
            if (s.scaleX != 1 || s.scaleY != 1) FailAt(at, "only a page scale of 1 is supported");
            break;
        case 0x7F:
            requirePage();
            break;
        case 0x7B:
            requirePage();
            s.rop = Unsigned(s, 0x2C, "ROP3", at);
            if (s.rop != 0xCC) FailAt(at, "only the source-copy ROP is supported");
            break;
        case 0x6A: {
            requirePage();
            if (Number(s, 0x03, "ColorSpace", at) != 1) FailAt(at, "only the grey colour space is supported");
            auto it = s.attributes.find(0x06);
            // Without this attribute the palette in force stays.
            if (it != s.attributes.end()) s.palette = it->second.array;
            break;
        }
        case 0x6B:
            requirePage();
            s.cursorX = Signed(s, 0x4C, "Point", at, 0);
            s.cursorY = Signed(s, 0x4C, "Point", at, 1);
            break;
        case 0xB0:
            requirePage();
            if (s.image) FailAt(at, "BeginImage inside an image");
            if (Number(s, 0x64, "ColorMapping", at) != 1) FailAt(at, "only indexed pixels are supported");
            if (Number(s, 0x62, "ColorDepth", at) != 0) FailAt(at, "only 1-bit images are supported");
            s.width = Unsigned(s, 0x6C, "SourceWidth", at);
            s.height = Unsigned(s, 0x6B, "SourceHeight", at);
            // The destination must equal the source in both directions, because ReadImageData
            // places pixels one for one.
            if (Number(s, 0x67, "DestinationSize", at, 0) != s.width ||
                Number(s, 0x67, "DestinationSize", at, 1) != s.height)
                FailAt(at, "only unscaled images are supported");
            if (s.width == 0 || s.height == 0) FailAt(at, "an empty image");
            s.image = true;
            s.rowsRead = 0;
            break;
        case 0xB1:
            requirePage();
            if (!s.image) FailAt(at, "ReadImage outside an image");
            ReadImageData(ctx, s, at);
            break;
        case 0xB2:
            // No page check is needed: an image can begin only on an open page, and EndPage
            // refuses to close one around an open image.
            if (!s.image) FailAt(at, "EndImage outside an image");
            if (s.rowsRead != s.height) FailAt(at, "EndImage after " + std::to_string(s.rowsRead) + " of " + std::to_string(s.height) + " rows");
            s.image = false;
            break;
    }
    // Each operator uses up its attributes; left in place, they would be refused by the next
    // operator or silently serve it as its own.
    s.attributes.clear();
    s.pending.clear();
}

}  // namespace

// Starts with fresh state on each call and stops at the universal exit sequence, which it leaves
// unread. The first byte of each item decides whether it is white space, a value, an attribute id
// or an operator.
void DecodePclXlStream(DecodeContext& ctx) {
    StreamCursor& cur = ctx.cur;
    XlState s;
    while (!cur.AtEnd() && !cur.StartsWith(kUEL)) {
        const size_t at = cur.Pos();
        if (!s.headerRead) {
            if (!cur.StartsWith(") HP-PCL XL;")) FailAt(at, "expected the PCL XL stream header \") HP-PCL XL;\"");
            std::string line = cur.Line("the PCL XL stream header");
            // The listing stops at the first zero byte; without one, find returns npos and the
            // whole line is kept.
            ctx.List(at, "PCL XL stream header " + line.substr(0, line.find('\0')));
            s.headerRead = true;
            continue;
        }
        const uint8_t b = cur.Peek();
        if (b == 0x00 || (b >= 0x09 && b <= 0x0D) || b == 0x20) {
            cur.Skip(1, "white space");
        } else if (b >= 0xC0 && b <= 0xEF) {
            s.pending.push_back(ReadValue(cur));
        } else if (b == 0xF8 || b == 0xF9) {
            cur.Skip(1, "an attribute id");
            uint32_t id = b == 0xF8 ? cur.U8() : cur.LE16();
            if (s.pending.empty()) FailAt(at, "attribute " + Hex(id) + " without a value");
            if (id > 0xFF) FailAt(at, "unknown attribute " + Hex(id, 4));
            // The id names the value read last. If the same id comes twice before an operator, the
            // later value replaces the earlier.
            s.attributes[static_cast<uint8_t>(id)] = std::move(s.pending.back());
            s.pending.pop_back();
        } else if (b == 0xFA || b == 0xFB) {
            // ReadImageData takes the data tag and its bytes itself, so a tag met here follows no
            // ReadImage.
            FailAt(at, "embedded data outside ReadImage");
        } else {
            cur.Skip(1, "an operator");
            Operator(ctx, s, b, at);
        }
    }
}
